// The commands of kaleidos, each returning its exit code or throwing HostError.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/video.h"

namespace kaleidos_host {

// --area X,Y,W,H: the effect area's corner and size, each in pixels or, with
// '%', in hundredths of the frame's width (X, W) or height (Y, H).
struct AreaSpec {
    bool given = false;
    double value[4] = {};
    bool percent[4] = {};
};
AreaSpec ParseArea(const std::string& text);
// Left, top, right, bottom in pixels for a frame of `width` x `height`.
void AreaEdges(const AreaSpec& area, int width, int height, int32_t edges[4]);

struct ApplyOptions {
    std::string effect;
    InputOptions input;
    OutputOptions output;
    std::vector<std::string> sets;  // NAME=VALUE
    AreaSpec area;
    std::string settingsFile;
    int64_t frames = -1;
    bool save = false;
    bool quiet = false;
};
int Apply(const ApplyOptions& o);

struct DemoOptions {
    std::string dir = "kaleidos-demo";
    int64_t frames = -1;  // the whole clip
    bool quiet = false;
};
int Demo(const DemoOptions& o);

int List(const std::string& effect, bool json);
int Settings(const std::string& effect, const std::string& action, const std::string& file);
int Register(bool unregister);

// "640x480" -> 640, 480; "30", "30000/1001", "29.97" -> a rate.
void ParseSize(const std::string& text, int* width, int* height);
Rational ParseRate(const std::string& text);
// A whole number from `minimum` up, for `option` ("--frames"); usage errors in plain words.
int64_t ParseCount(const std::string& text, const std::string& option, int64_t minimum);

}  // namespace kaleidos_host
