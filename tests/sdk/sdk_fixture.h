// What the host library's tests share: a fresh registry for the program,
// pictures with enough structure for every effect to change them, and the
// same frames run through a real filter graph for comparison.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kaleidos/host.h"

namespace sdk_test {

// A bottom-up BGR24 frame in the module's layout (rows padded to 4 bytes).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    std::vector<uint8_t> bytes;

    kaleidos::FrameView View() const
    {
        return {bytes.data(), width, height, stride, kaleidos::PixelFormat::BGR24, true};
    }
    // Pixel (x, y) with y counted from the top.
    const uint8_t* At(int32_t x, int32_t y) const { return bytes.data() + (height - 1 - y) * stride + x * 3; }
};

ptrdiff_t ModuleStride(int32_t width);
// Frame `index` of a moving test pattern: gradients, edges and noise.
Picture Pattern(int32_t width, int32_t height, int index);
Picture Blank(int32_t width, int32_t height);

// Runs `frames` through the filter of `effect` in a filter graph: push
// source, the filter, sample sink. The effect's own frame link is not used.
std::vector<Picture> RunGraph(kaleidos::Effect& effect, const std::vector<Picture>& frames);

// Frames through the frame call, in the module's layout.
std::vector<Picture> RunCalls(kaleidos::Effect& effect, const std::vector<Picture>& frames);

// The per-user registry value `name` of `key` as text, or "<none>".
std::string StoredValue(const std::string& key, const std::string& name);
bool StoredKeyExists(const std::string& key);

}  // namespace sdk_test
