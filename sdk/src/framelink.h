// The effect filter between a private pin pair of the host library: a source
// pin feeding the filter's input and a sink pin taking its output. A frame is
// one synchronous IMemInputPin::Receive on the caller's thread, with samples
// over whichever buffers the caller gives.
#pragma once
#include <cstdint>
#include <string>

#include "kaleidos/host.h"
#include "platform/com/comptr.h"
#include "platform/media/interfaces.h"

namespace kaleidos_sdk {
using namespace kaleidos;

class LinkFilter;

// The video the filter is connected for: bottom-up rows of 24 bits (colour)
// or 8 bits (gray), padded to four bytes.
struct LinkFormat {
    int32_t width = 0;
    int32_t height = 0;
    bool gray = false;
    bool operator==(const LinkFormat&) const = default;
};

// Row size in bytes of a frame of the filter's layout.
ptrdiff_t LinkStride(int32_t width, bool gray);
size_t LinkFrameBytes(const LinkFormat& f);

class FrameLink {
public:
    // `title` names the effect in error messages.
    FrameLink(IBaseFilter* effect, std::string title);
    ~FrameLink();
    FrameLink(const FrameLink&) = delete;
    FrameLink& operator=(const FrameLink&) = delete;

    // Connects both pins of the filter for `format` and starts it streaming;
    // a connection for another format is broken first. Throws Error with
    // the filter's reason when it refuses.
    void Connect(const LinkFormat& format);
    bool Connected() const { return m_connected; }
    const LinkFormat& Format() const { return m_format; }
    // Stops and starts the filter, which restarts its history.
    void Restart();
    // Stops streaming and leaves both pins unconnected.
    void Disconnect();

    // One frame: `in` and `out` hold LinkFrameBytes of the connected format
    // (they must not overlap); `time` in 100 ns units, or -1 for none.
    void Run(const uint8_t* in, uint8_t* out, int64_t time);

private:
    void Start();
    void Stop();

    ComPtr<IBaseFilter> m_effect;
    ComPtr<IPin> m_effectIn;
    ComPtr<IPin> m_effectOut;
    ComPtr<IMemInputPin> m_effectInput;
    std::string m_title;
    LinkFilter* m_pins = nullptr;  // holds one reference
    LinkFormat m_format;
    bool m_connected = false;
};

}  // namespace kaleidos_sdk
