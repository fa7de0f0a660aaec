// source -> effect -> sink: a push source decoding on its own streaming
// thread, the effect filter, and a sink that hands frames to the encoder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/video.h"
#include "platform/media/interfaces.h"

namespace kaleidos_host {

// Fills the next bottom-up frame and its timestamp; false at the end. May throw HostError.
using FrameProducer = std::function<bool(int64_t index, uint8_t* frame, int64_t* pts)>;
// Takes each processed frame in order. May throw HostError.
using FrameConsumer = std::function<void(int64_t index, const uint8_t* frame, int64_t pts)>;

struct GraphRun {
    const char* effectTitle = "";
    FrameFormat format;
    int64_t limit = -1;                  // at most this many frames, -1 for all
    std::function<void()> onConnected;   // after the effect's input connects, before streaming
    std::function<void(int64_t done)> onFrame;
};

// Streams every frame through `effect`; returns the number of frames that
// reached the consumer. Throws HostError with the first failure.
int64_t RunGraph(IBaseFilter* effect, const GraphRun& run, const FrameProducer& produce, const FrameConsumer& consume);

// "VFW_E_TYPE_NOT_ACCEPTED (0x8004022A)" and the like.
std::string ResultText(HRESULT hr);

}  // namespace kaleidos_host
