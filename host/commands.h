// The commands of kaleidos, each returning its exit code or throwing HostError.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/video.h"

namespace kaleidos_host {

struct ApplyOptions {
    std::string effect;
    InputOptions input;
    OutputOptions output;
    std::vector<std::string> sets;  // NAME=VALUE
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
