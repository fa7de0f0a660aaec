#include "host/commands.h"

#include <cerrno>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "host/catalog.h"
#include "host/clip.h"
#include "host/errors.h"
#include "host/pipeline.h"
#include "host/progress.h"
#include "host/session.h"

namespace kaleidos_host {

void ParseSize(const std::string& text, int* width, int* height)
{
    const size_t x = text.find_first_of("xX");
    auto number = [&](const std::string& part) {
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoi(part);
    };
    const int w = x == std::string::npos ? -1 : number(text.substr(0, x));
    const int h = x == std::string::npos ? -1 : number(text.substr(x + 1));
    if (w <= 0 || h <= 0) throw HostError(kExitUsage, "--size: \"" + text + "\" is not WxH (for example 640x480)");
    *width = w;
    *height = h;
}

Rational ParseRate(const std::string& text)
{
    const size_t slash = text.find('/');
    char* end = nullptr;
    if (slash != std::string::npos) {
        const long num = std::strtol(text.c_str(), &end, 10);
        const bool numOk = end == text.c_str() + slash;
        const long den = std::strtol(text.c_str() + slash + 1, &end, 10);
        if (numOk && *end == '\0' && num > 0 && den > 0 && num <= 1000000 && den <= 1000000)
            return Rational{static_cast<int>(num), static_cast<int>(den)};
    } else {
        const double r = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && *end == '\0' && std::isfinite(r) && r > 0 && r <= 10000) {
            // Common fractional rates are exact fractions over 1001.
            const double ntsc = r * 1001.0 / 1000.0;
            if (std::fabs(r - std::round(r)) > 1e-9 && std::fabs(ntsc - std::round(ntsc)) < 1e-3)
                return Rational{static_cast<int>(std::lround(ntsc)) * 1000, 1001};
            const int num = static_cast<int>(std::lround(r * 1000));
            const int g = std::gcd(num, 1000);
            return Rational{num / g, 1000 / g};
        }
    }
    throw HostError(kExitUsage, "--rate: \"" + text + "\" is not a frame rate");
}

namespace {

void ApplySets(FilterSession& session, const std::vector<std::string>& sets, bool report)
{
    for (const std::string& s : sets) {
        const size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0)
            throw HostError(kExitUsage, "--set: \"" + s + "\" is not NAME=VALUE");
        FilterProperties& props = session.Properties();
        const PropertyInfo& p = props.Find(s.substr(0, eq));
        const std::string clamped = props.Set(p, s.substr(eq + 1));
        if (report && !clamped.empty())
            std::fprintf(stderr, "kaleidos: %s %s clamped to %s\n", p.name.c_str(), s.substr(eq + 1).c_str(), clamped.c_str());
    }
}

// Parses every --set before any work, so a typo fails fast and leaves nothing behind.
void CheckSets(FilterSession& session, const std::vector<std::string>& sets)
{
    if (sets.empty()) return;
    std::vector<char> saved;
    IQMMCommon* common = session.Common();
    LONG size = 0;
    if (SUCCEEDED(common->WriteToMemory(nullptr, &size)) && size > 0) {
        saved.resize(static_cast<size_t>(size));
        common->WriteToMemory(saved.data(), &size);
    }
    ApplySets(session, sets, false);
    if (!saved.empty()) common->LoadFromMemory(saved.data());
}

}  // namespace

int Apply(const ApplyOptions& o)
{
    const EffectInfo& effect = FindEffect(o.effect);
    FilterSession session(effect);
    if (!o.settingsFile.empty()) session.ImportSettings(o.settingsFile);
    CheckSets(session, o.sets);

    std::unique_ptr<VideoReader> reader = OpenReader(o.input);
    FrameFormat format = reader->Format();
    if (o.frames >= 0 && (format.frameCount < 0 || o.frames < format.frameCount)) format.frameCount = o.frames;
    std::unique_ptr<VideoWriter> writer;

    Progress progress(effect.title, format.frameCount, ProgressWanted(o.quiet));
    GraphRun run;
    run.effectTitle = effect.title;
    run.format = format;
    run.limit = o.frames;
    run.onConnected = [&] {
        // Puts after the input connects clamp to the real frame size; the
        // output opens once the filter has taken the video.
        ApplySets(session, o.sets, true);
        writer = OpenWriter(o.output, format);
    };
    run.onFrame = [&](int64_t done) { progress.Update(done); };
    RunGraph(
        session.Filter(), run, [&](int64_t, uint8_t* frame, int64_t* pts) { return reader->Read(frame, pts); },
        [&](int64_t, const uint8_t* frame, int64_t pts) { writer->Write(frame, pts); });
    writer->Finish();
    progress.Done();
    writer->Commit();
    if (o.save) session.KeepSettings();
    return kExitOk;
}

int Demo(const DemoOptions& o)
{
    if (::mkdir(o.dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw HostError(kExitOutput, "cannot create " + o.dir + ": " + std::strerror(errno));
    const int64_t frames = o.frames > 0 && o.frames < kClipFrames ? o.frames : kClipFrames;
    const int64_t shown = frames / 2;  // the frame on the contact sheet
    FrameFormat format;
    format.width = kClipWidth;
    format.height = kClipHeight;
    format.rate = Rational{kClipRate, 1};
    format.timeBase = Rational{1, kClipRate};
    format.frameCount = frames;

    std::vector<SheetCell> cells;
    cells.push_back({"Original", std::vector<uint8_t>(FrameBytes(kClipWidth, kClipHeight))});
    DrawClipFrame(shown, cells[0].frame.data());
    std::vector<std::string> written;
    for (const EffectInfo& effect : Effects()) {
        FilterSession session(effect);
        session.ResetToDefaults();
        const std::string path = o.dir + "/" + effect.name + ".mp4";
        std::unique_ptr<VideoWriter> writer = OpenWriter(path, format);
        SheetCell cell{effect.title, std::vector<uint8_t>(FrameBytes(kClipWidth, kClipHeight))};
        Progress progress(effect.title, frames, ProgressWanted(o.quiet));
        GraphRun run;
        run.effectTitle = effect.title;
        run.format = format;
        run.limit = frames;
        run.onFrame = [&](int64_t done) { progress.Update(done); };
        RunGraph(
            session.Filter(), run,
            [&](int64_t index, uint8_t* frame, int64_t* pts) {
                DrawClipFrame(index, frame);
                *pts = index;
                return true;
            },
            [&](int64_t index, const uint8_t* frame, int64_t pts) {
                if (index == shown) std::memcpy(cell.frame.data(), frame, cell.frame.size());
                writer->Write(frame, pts);
            });
        writer->Finish();
        progress.Done();
        writer->Commit();
        written.push_back(path);
        cells.push_back(std::move(cell));
    }
    int sw = 0, sh = 0;
    std::vector<uint8_t> sheet = ContactSheet(cells, kClipWidth, kClipHeight, &sw, &sh);
    const std::string sheetPath = o.dir + "/contact-sheet.png";
    WritePng(sheetPath, sheet.data(), sw, sh);
    written.push_back(sheetPath);
    std::printf("Wrote %lld frames of %dx%d through each effect:\n", static_cast<long long>(frames), kClipWidth, kClipHeight);
    for (const std::string& w : written) std::printf("  %s\n", w.c_str());
    return kExitOk;
}

namespace {
std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

using kaleidos_desc::Kind;
using kaleidos_desc::Param;

const char* TypeName(const Param& p)
{
    switch (p.kind) {
        case Kind::Flag: return "boolean";
        case Kind::Integer: return "integer";
        case Kind::Enumeration: return p.typeName;
        case Kind::Color: return "color";
    }
    return "integer";
}

const char* AxisName(const Param& p) { return p.frame.axis == kaleidos_desc::Axis::Width ? "width" : "height"; }

// A frame-dependent bound as text: "W-1", "1-H", "H", "0".
std::string FrameBound(int scale, LONG offset, const char* extent)
{
    std::string text = scale == 0 ? "" : scale < 0 ? std::string("-") + extent : extent;
    if (scale < 0 && offset != 0) text = std::to_string(offset) + text;
    else if (offset != 0 || text.empty()) text += (text.empty() || offset < 0 ? "" : "+") + std::to_string(offset);
    return text;
}

std::string DefaultText(const Param& p, bool json)
{
    if (p.kind == Kind::Flag) return p.defaultValue ? "true" : "false";
    if (p.kind == Kind::Enumeration && !json)
        for (const auto& v : p.values)
            if (v.value == p.defaultValue) return v.name;
    if (p.kind == Kind::Color && !json) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(p.defaultValue));
        return hex;
    }
    return std::to_string(p.defaultValue);
}

void PrintJson(const EffectInfo& effect, bool first)
{
    const kaleidos_desc::Effect& e = *effect.desc;
    std::printf("%s\n  {\"name\": %s, \"title\": %s, \"displayName\": %s, \"minWidth\": %d, \"minHeight\": %d, "
                "\"properties\": [",
                first ? "" : ",", JsonString(e.name).c_str(), JsonString(e.title).c_str(),
                JsonString(e.displayName).c_str(), e.minWidth, e.minHeight);
    bool firstProp = true;
    for (const Param& p : e.params) {
        std::printf("%s\n    {\"name\": %s, \"dispid\": %d, \"type\": %s, \"key\": %s", firstProp ? "" : ",",
                    JsonString(p.name).c_str(), p.dispid, JsonString(TypeName(p)).c_str(), JsonString(p.key).c_str());
        if (p.clamped) {
            // Frame-dependent ranges are given for the geometry before the first frame.
            std::printf(", \"min\": %d, \"max\": %d, \"frameDependent\": %s", p.minimum, p.maximum,
                        p.FrameDependent() ? "true" : "false");
            if (p.FrameDependent())
                std::printf(", \"follows\": \"%s\", \"range\": %s", AxisName(p),
                            JsonString(FrameBound(p.frame.minScale, p.frame.minOffset, AxisName(p)) + ".." +
                                       FrameBound(p.frame.maxScale, p.frame.maxOffset, AxisName(p)))
                                .c_str());
        }
        if (p.kind == Kind::Enumeration) {
            std::printf(", \"values\": [");
            for (size_t i = 0; i < p.values.size(); ++i)
                std::printf("%s{\"name\": %s, \"value\": %d}", i ? ", " : "", JsonString(p.values[i].name).c_str(),
                            p.values[i].value);
            std::printf("]");
        }
        std::printf(", \"default\": %s, \"help\": %s}", DefaultText(p, true).c_str(), JsonString(p.help).c_str());
        firstProp = false;
    }
    std::printf("\n  ]}");
}

void PrintText(const EffectInfo& effect, bool first)
{
    const kaleidos_desc::Effect& e = *effect.desc;
    std::printf("%s%s (%s), frames from %dx%d\n", first ? "" : "\n", e.name, e.title, e.minWidth, e.minHeight);
    for (const Param& p : e.params) {
        std::string kind = TypeName(p);
        if (p.clamped && p.FrameDependent()) {
            const char* axis = AxisName(p);
            kind += " " + FrameBound(p.frame.minScale, p.frame.minOffset, axis) + ".." +
                    FrameBound(p.frame.maxScale, p.frame.maxOffset, axis);
        } else if (p.clamped) {
            kind += " " + std::to_string(p.minimum) + ".." + std::to_string(p.maximum);
        }
        if (p.kind == Kind::Enumeration) {
            std::string values;
            for (const auto& v : p.values) values += (values.empty() ? "" : " ") + std::string(v.name) + "=" + std::to_string(v.value);
            kind += " {" + values + "}";
        }
        std::printf("  %-28s %3d  %-30s default %-10s %s\n", p.name, p.dispid, kind.c_str(),
                    DefaultText(p, false).c_str(), p.help);
    }
}
}  // namespace

int List(const std::string& effectName, bool json)
{
    std::vector<const EffectInfo*> chosen;
    if (!effectName.empty())
        chosen.push_back(&FindEffect(effectName));
    else
        for (const EffectInfo& e : Effects()) chosen.push_back(&e);
    if (json) std::printf("[");
    bool first = true;
    for (const EffectInfo* effect : chosen) {
        if (json)
            PrintJson(*effect, first);
        else
            PrintText(*effect, first);
        first = false;
    }
    if (json) std::printf("\n]\n");
    return kExitOk;
}

int Settings(const std::string& effectName, const std::string& action, const std::string& file)
{
    const EffectInfo& effect = FindEffect(effectName);
    FilterSession session(effect);
    if (action == "show") {
        FilterProperties& props = session.Properties();
        for (const PropertyInfo& p : props.All())
            if (p.readable) std::printf("%s=%s\n", p.name.c_str(), props.Get(p).c_str());
    } else if (action == "export") {
        session.ExportSettings(file);
    } else if (action == "import") {
        session.ImportSettings(file);
        session.KeepSettings();
    } else if (action == "reset") {
        session.ResetToDefaults();
        session.KeepSettings();
    }
    return kExitOk;
}

int Register(bool unregister)
{
    CallModuleEntry(unregister ? "DllUnregisterServer" : "DllRegisterServer");
    std::printf("%s %s\n", unregister ? "Unregistered" : "Registered", ModulePath().c_str());
    return kExitOk;
}

}  // namespace kaleidos_host
