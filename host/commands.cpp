/*
 * Parses the values of command-line options and carries out the commands: running a video through
 * an effect, making the demo, listing effects, handling stored settings, and registering the
 * module. Frames take the same path in Apply and Demo: a bottom-up BGR24 buffer goes through
 * Process into a second buffer and on to a VideoWriter, which must be finished and then committed.
 * Bad input is reported by throwing HostError with an exit code, and calls into the effect module
 * are wrapped in AsExit with the code their failure should give. Listings work from the static
 * descriptions, while settings go through an Effect object backed by the registry.
 */
#include "host/commands.h"

#include <cerrno>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

#include "effects/Descriptions.h"
#include "host/catalog.h"
#include "host/clip.h"
#include "host/errors.h"
#include "host/outfile.h"
#include "host/progress.h"
#include "host/stored.h"
#include "host/values.h"
#include "platform/win32/files.h"

namespace kaleidos_host {

// Both outputs are written after both numbers have passed, so a refused text leaves the caller's
// values alone.
void ParseSize(const std::string& text, int* width, int* height)
{
    // The split is at the first x, so in "640x480x2" the second part is "480x2", which fails the
    // digit test.
    const size_t x = text.find_first_of("xX");
    auto number = [&](const std::string& part) {
        // Six digits at most keeps stoi within int. The digit test also shuts out signs and
        // spaces, which stoi would accept.
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoi(part);
    };
    const int w = x == std::string::npos ? -1 : number(text.substr(0, x));
    const int h = x == std::string::npos ? -1 : number(text.substr(x + 1));
    if (w <= 0 || h <= 0) throw HostError(kExitUsage, "--size: \"" + text + "\" is not WxH (for example 640x480)");
    *width = w;
    *height = h;
}

// Takes either a fraction such as 30000/1001, kept as given and not reduced, or a decimal that is
// turned into a fraction. Both terms of a given fraction must lie between 1 and 1000000.
Rational ParseRate(const std::string& text)
{
    const size_t slash = text.find('/');
    char* end = nullptr;
    if (slash != std::string::npos) {
        const long num = std::strtol(text.c_str(), &end, 10);
        // The first number must end exactly at the slash, so "30x/1" is refused. A missing
        // numerator parses as 0 and falls to the num > 0 test.
        const bool numOk = end == text.c_str() + slash;
        const long den = std::strtol(text.c_str() + slash + 1, &end, 10);
        if (numOk && *end == '\0' && num > 0 && den > 0 && num <= 1000000 && den <= 1000000)
            return Rational{static_cast<int>(num), static_cast<int>(den)};
    } else {
        const double r = std::strtod(text.c_str(), &end);
        // strtod also reads "inf" and "nan", hence the isfinite test. Requiring the end of the
        // text refuses trailing units such as "25fps".
        if (end != text.c_str() && *end == '\0' && std::isfinite(r) && r > 0 && r <= 10000) {
            // Common fractional rates are exact fractions over 1001.
            const double ntsc = r * 1001.0 / 1000.0;
            // 29.97 gives 29.99997, close enough to 30, and becomes 30000/1001; 23.976 likewise
            // becomes 24000/1001. The first test keeps whole rates out of this branch, and 12.5
            // gives 12.5125, too far from a whole number.
            if (std::fabs(r - std::round(r)) > 1e-9 && std::fabs(ntsc - std::round(ntsc)) < 1e-3)
                return Rational{static_cast<int>(std::lround(ntsc)) * 1000, 1001};
            // Other rates keep three decimals: 12.5 becomes 12500/1000, and the common divisor 500
            // reduces it to 25/2.
            const int num = static_cast<int>(std::lround(r * 1000));
            const int g = std::gcd(num, 1000);
            return Rational{num / g, 1000 / g};
        }
    }
    throw HostError(kExitUsage, "--rate: \"" + text + "\" is not a frame rate");
}

// `option` is used for the error text alone, so one parser can serve several options with
// different minimums.
int64_t ParseCount(const std::string& text, const std::string& option, int64_t minimum)
{
    // Eighteen digits always fit in int64_t, so stoll cannot overflow here.
    const bool digits = !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
    const int64_t n = digits ? std::stoll(text) : -1;
    if (!digits || n < minimum)
        throw HostError(kExitUsage, option + ": \"" + text + "\" is not a whole number of " + std::to_string(minimum) +
                                        " or more");
    return n;
}

// Splits the text at its commas into exactly four parts, each with its own percent mark, so pixels
// and percentages can be mixed. Nothing is scaled here because the frame size is not known yet;
// AreaEdges does that.
AreaSpec ParseArea(const std::string& text)
{
    AreaSpec a;
    a.given = true;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', at);
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const bool last = comma == std::string::npos;
        // The percent sign is noted and then cut off so that the rest can be checked as a plain
        // number. A lone "%" leaves an empty part, which is refused.
        a.percent[i] = !part.empty() && part.back() == '%';
        if (a.percent[i]) part.pop_back();
        char* end = nullptr;
        const double v = part.empty() ? -1 : std::strtod(part.c_str(), &end);
        // The character test rules out signs, exponents, hexadecimal and "inf", all of which
        // strtod would take. Text such as "1.2.3" passes that test but stops strtod early, so the
        // end check refuses it.
        const bool number = !part.empty() && end && *end == '\0' && part.find_first_not_of("0123456789.") == std::string::npos;
        // The part without a following comma must be the fourth: "1,2,3" fails at the third part
        // and "1,2,3,4,5" at the fourth. X and Y may be 0, but W and H may not.
        if (!number || last != (i == 3) || v > (a.percent[i] ? 100.0 : 1e6) || (i >= 2 && v <= 0))
            throw HostError(kExitUsage, "--area: \"" + text +
                                            "\" is not X,Y,W,H (pixels, or percent with %; for example 25%,25%,50%,50%)");
        a.value[i] = v;
        // After the last part comma is npos and this wraps to 0, which does no harm because the
        // loop ends there.
        at = comma + 1;
    }
    return a;
}

// Turns position and size into left, top, right and bottom. On a 640x360 frame 25%,25%,50%,50%
// gives 160, 90, 320, 180 and so the edges 160, 90, 480, 270. The result is not limited to the
// frame.
void AreaEdges(const AreaSpec& area, int width, int height, int32_t edges[4])
{
    int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        // Even places (X and W) are measured against the width, odd ones (Y and H) against the
        // height.
        const double extent = i % 2 == 0 ? width : height;
        v[i] = static_cast<int32_t>(std::lround(area.percent[i] ? area.value[i] * extent / 100.0 : area.value[i]));
    }
    // A size that rounds away still covers a pixel.
    edges[0] = v[0];
    edges[1] = v[1];
    // For example, 0.1% of a height of 360 is 0.36, which rounds to 0 and is raised to 1.
    edges[2] = v[0] + std::max(v[2], 1);
    edges[3] = v[1] + std::max(v[3], 1);
}

namespace {

// out.png -> out_%03d.png
std::string SequenceName(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory name: "a.b/out" becomes "a.b/out_%03d",
    // not "a_%03d.b/out".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_%03d";
    return path.substr(0, dot) + "_%03d" + path.substr(dot);
}

// One parameter and the value asked for it. The text is kept beside the number so that
// ReportClamps can quote the user's own words.
struct Assignment {
    // Points at the parameter description and does not own it, so the description must outlive the
    // list.
    const kaleidos::ParamInfo* param;
    std::string text;  // as given
    int32_t value;
};

// Every --set parsed before any work, so a typo fails fast and leaves nothing behind.
std::vector<Assignment> ParseSets(const kaleidos::Effect& effect, const std::vector<std::string>& sets)
{
    std::vector<Assignment> out;
    for (const std::string& s : sets) {
        const size_t eq = s.find('=');
        // The first equals sign splits the text, so a value may itself contain one. An empty name
        // is refused here, while an empty value is left for ParseValue to judge.
        if (eq == std::string::npos || eq == 0) throw HostError(kExitUsage, "--set: \"" + s + "\" is not NAME=VALUE");
        const kaleidos::ParamInfo& p = FindParam(effect, s.substr(0, eq));
        out.push_back({&p, s.substr(eq + 1), ParseValue(p, s.substr(eq + 1))});
    }
    return out;
}

// Once the frame size is known every value has been put as it will stay:
// say which ones the effect clamped, and why. A value put again where it
// stands comes out the same, now with the effect's reason.
void ReportClamps(kaleidos::Effect& effect, const std::vector<Assignment>& sets)
{
    for (const Assignment& a : sets) {
        const int32_t stored = effect.get(a.param->dispid);
        // A flag is stored as 0 or 1, so a request of 5 for a flag compares as 1 and is not
        // reported as clamped.
        const int32_t meant = a.param->kind == kaleidos::ParamKind::Flag ? (a.value != 0) : a.value;
        if (stored == meant) continue;
        // `stored` was read before this call, so the fallback message below still shows the value
        // that was found in the effect.
        const kaleidos::SetResult r = effect.set(a.param->dispid, a.value);
        if (!r.message.empty())
            std::fprintf(stderr, "kaleidos: %s\n", r.message.c_str());
        else
            std::fprintf(stderr, "kaleidos: %s %s is stored as %s\n", a.param->name.c_str(), a.text.c_str(),
                         FormatValue(*a.param, stored).c_str());
    }
}

// Apply uses this to refuse --area together with a --set of an edge, since both would place the
// same rectangle.
bool IsEdge(const kaleidos::ParamInfo& p) { return p.dispid >= 2 && p.dispid <= 5; }

// One bottom-up frame of the command's layout.
kaleidos::FrameView In(const uint8_t* data, const FrameFormat& f)
{
    return {data, f.width, f.height, FrameStride(f.width), kaleidos::PixelFormat::BGR24, true};
}
kaleidos::MutableFrameView Out(uint8_t* data, const FrameFormat& f)
{
    return {data, f.width, f.height, FrameStride(f.width), kaleidos::PixelFormat::BGR24, true};
}

// Runs one frame through the effect. A failure on frame 0 ends with the code for a refused video,
// a later one with the code for a run that broke down.
void Process(kaleidos::Effect& effect, const uint8_t* in, uint8_t* out, const FrameFormat& f, int64_t index)
{
    // Time counts 10,000,000 units to the second and is -1 when there is no rate. Frame 30 at
    // 30000/1001 gets 10,010,000, or 1.001 seconds. Working from the index each time, and
    // multiplying before dividing, keeps rounding errors from adding up.
    const int64_t time = f.rate.num > 0 ? index * 10000000LL * f.rate.den / f.rate.num : -1;
    AsExit(index == 0 ? kExitRefused : kExitFailure, [&] { effect.process(In(in, f), Out(out, f), time); });
}

}  // namespace

// Runs in a deliberate order: cheap refusals first, then settings and options, then the input,
// then the output. The order of the settings matters too: the settings file is loaded before the
// --set values, so --set wins where both name a parameter.
int Apply(const ApplyOptions& o)
{
    const kaleidos::EffectInfo& info = FindEffect(o.effect);
    // Refused before any work: nothing is read, nothing is replaced.
    RefuseSameFile(o.input.path, o.output.path);
    if (o.output.path != "-") RefuseExisting(ResolveLinks(o.output.path), o.output.overwrite);
    // A run that is to store its settings finds out first whether it can; one
    // that is not runs on with the defaults.
    if (o.save) {
        // Storing needs write access, so this is a hard requirement; without --save the same
        // trouble is merely a warning.
        RequireRegistry(HKEY_CURRENT_USER, true, "store the settings");
    } else if (const std::string problem = RegistryProblem(HKEY_CURRENT_USER); !problem.empty()) {
        std::fprintf(stderr, "kaleidos: warning: %s; running with the default settings\n", problem.c_str());
    }
    kaleidos::Effect effect = OpenEffect(info);
    if (!o.settingsFile.empty()) AsExit(kExitInput, [&] { effect.importSettings(o.settingsFile); });
    const std::vector<Assignment> sets = ParseSets(effect, o.sets);
    for (const Assignment& a : sets)
        if (o.area.given && IsEdge(*a.param))
            throw HostError(kExitUsage, "--area and --set " + a.param->name + " both place the effect area; give one of them");
    // Values that depend on the frame size wait in the effect until the first frame.
    for (const Assignment& a : sets) effect.set(a.param->dispid, a.value);

    std::unique_ptr<VideoReader> reader = OpenReader(o.input);
    // A copy, because frameCount is cut down below to what will really be written before the
    // writer and the progress display see it.
    FrameFormat format = reader->Format();
    if (format.width <= 0 || format.height <= 0) throw HostError(kExitInput, "the input has no frame size");
    if (format.width < info.minWidth || format.height < info.minHeight)
        throw HostError(kExitRefused, "the " + info.title + " effect needs frames of at least " +
                                          std::to_string(info.minWidth) + "x" + std::to_string(info.minHeight) +
                                          "; this video is " + std::to_string(format.width) + "x" +
                                          std::to_string(format.height));
    // The edges from --area are added to this copy so that ReportClamps also tells the user when
    // the effect has moved one of them.
    std::vector<Assignment> reported = sets;
    if (o.area.given) {
        // The area in pixels of this video, its edges put in an order that works.
        int32_t edges[4];
        AreaEdges(o.area, format.width, format.height, edges);
        effect.setArea(edges[0], edges[1], edges[2], edges[3]);
        const char* names[4] = {"Left", "Top", "Right", "Bottom"};
        for (int i = 0; i < 4; ++i) reported.push_back({&effect.param(names[i]), std::to_string(edges[i]), edges[i]});
    }
    // A negative limit means no limit, both here and in imageLimit, so the smaller one can be
    // taken only after testing the signs.
    int64_t limit = o.frames;
    const int64_t imageLimit = OutputFrameLimit(o.output);
    if (imageLimit >= 0 && (limit < 0 || imageLimit < limit)) {
        // An input of unknown length also gets the note, since it may hold more than one frame.
        if (format.frameCount != 1 && !o.output.quiet)
            std::fprintf(stderr, "kaleidos: %s holds the first frame only; a name like %s holds every frame\n",
                         o.output.path.c_str(), SequenceName(o.output.path).c_str());
        limit = imageLimit;
    }
    // A limit of 10 turns a count of 150, or an unknown one, into 10. A limit of 200 leaves 150 as
    // it is.
    if (limit >= 0 && (format.frameCount < 0 || limit < format.frameCount)) format.frameCount = limit;
    // The effect takes or refuses the video before any frame is read; the
    // output opens once it has taken it.
    AsExit(kExitRefused, [&] { effect.prepare(format.width, format.height); });
    // Must follow prepare, because values that depend on the frame size are settled there.
    // Earlier, the comparison would be made with values that could still change.
    ReportClamps(effect, reported);
    std::unique_ptr<VideoWriter> writer = OpenWriter(o.output, format, reader.get());
    Progress progress(info.title, format.frameCount, ProgressWanted(o.quiet));
    std::vector<uint8_t> in(FrameBytes(format.width, format.height)), out(in.size());
    int64_t done = 0, pts = 0;
    // The limit is tested before Read, so no frame beyond it is taken from the input.
    while ((limit < 0 || done < limit) && reader->Read(in.data(), &pts)) {
        Process(effect, in.data(), out.data(), format, done);
        // The output keeps the input's own timestamp, while the effect's time comes from the frame
        // number.
        writer->Write(out.data(), pts);
        progress.Update(++done);
    }
    writer->Finish();
    progress.Done();
    // Asked for after the loop, once the reading is over. Damage earns a warning, and the output
    // is still committed.
    const std::string damage = reader->Damage();
    if (!damage.empty()) std::fprintf(stderr, "kaleidos: warning: %s\n", damage.c_str());
    writer->Commit();
    // Comes last, so a run that throws earlier never reaches the point of storing its settings.
    if (o.save) AsExit(kExitFailure, [&] { effect.keepSettings(); });
    return kExitOk;
}

int Demo(const DemoOptions& o)
{
    // An existing entry of that name is accepted. mkdir makes just the last directory of the path,
    // so its parents must already exist.
    if (::mkdir(o.dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw HostError(kExitOutput, "cannot create " + o.dir + ": " + std::strerror(errno));
    // Counts from 1 to 149 are used as given; 0, negative numbers and anything from 150 up mean
    // the whole clip.
    const int64_t frames = o.frames > 0 && o.frames < kClipFrames ? o.frames : kClipFrames;
    // Half of the count is always a valid index: 150 gives 75 and 1 gives 0. That guarantees that
    // the loop below fills each effect's cell.
    const int64_t shown = frames / 2;  // the frame on the contact sheet
    FrameFormat format;
    format.width = kClipWidth;
    format.height = kClipHeight;
    format.rate = Rational{kClipRate, 1};
    // One tick lasts one frame, so the loop can hand the frame index to Write as the timestamp.
    format.timeBase = Rational{1, kClipRate};
    format.frameCount = frames;

    std::vector<SheetCell> cells;
    // The first cell holds the untouched frame, drawn at the same index as the others, so the
    // sheet compares like with like.
    cells.push_back({"Original", std::vector<uint8_t>(FrameBytes(kClipWidth, kClipHeight))});
    DrawClipFrame(shown, cells[0].frame.data());
    std::vector<std::string> written;
    std::vector<uint8_t> frame(FrameBytes(kClipWidth, kClipHeight)), out(frame.size());
    for (const kaleidos::EffectInfo* info : Effects()) {
        // The host's own settings: each effect from its defaults, the user's stored ones untouched.
        kaleidos::Effect effect = OpenEffect(*info);
        const std::string path = o.dir + "/" + info->name + ".mp4";
        OutputOptions output;
        output.path = path;
        output.overwrite = true;  // the demo's own files, made again
        output.quiet = true;
        std::unique_ptr<VideoWriter> writer = OpenWriter(output, format, nullptr);
        SheetCell cell{info->title, std::vector<uint8_t>(frame.size())};
        Progress progress(info->title, frames, ProgressWanted(o.quiet));
        for (int64_t index = 0; index < frames; ++index) {
            DrawClipFrame(index, frame.data());
            Process(effect, frame.data(), out.data(), format, index);
            // Copied, since `out` is overwritten by the next frame.
            if (index == shown) cell.frame = out;
            writer->Write(out.data(), index);
            progress.Update(index + 1);
        }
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
// Quotes a string for JSON. Bytes from 0x80 up pass unchanged, so UTF-8 text stays UTF-8.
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
    // Only the sign of the scale is used. With the extent "width", scale 1 and offset 3 give
    // "width+3", and scale -1 with offset 0 gives "-width".
    std::string text = scale == 0 ? "" : scale < 0 ? std::string("-") + extent : extent;
    // With a negative scale the offset goes in front, so -1 and 1 give "1-width" and not
    // "-width+1".
    if (scale < 0 && offset != 0) text = std::to_string(offset) + text;
    else if (offset != 0 || text.empty()) text += (text.empty() || offset < 0 ? "" : "+") + std::to_string(offset);
    return text;
}

// With `json` set, enumerations and colours stay plain numbers, so PrintJson can print the result
// unquoted. Otherwise they are put in words, and an enumeration value without a name falls back to
// its number.
std::string DefaultText(const Param& p, bool json)
{
    if (p.kind == Kind::Flag) return p.defaultValue ? "true" : "false";
    if (p.kind == Kind::Enumeration && !json)
        for (const auto& v : p.values)
            if (v.value == p.defaultValue) return v.name;
    if (p.kind == Kind::Color && !json) {
        char hex[40];
        // PrintJson cuts the first seven characters out of this text for defaultColor, so it must
        // go on starting with #RRGGBB.
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X (stored 0x%08X)", kaleidos::colorRed(p.defaultValue),
                      kaleidos::colorGreen(p.defaultValue), kaleidos::colorBlue(p.defaultValue),
                      static_cast<unsigned>(p.defaultValue));
        return hex;
    }
    return std::to_string(p.defaultValue);
}

// The description the effect's parameters were made from, for the frame-dependent ranges as formulas.
const kaleidos_desc::Effect& Description(const kaleidos::EffectInfo& info)
{
    // The result is dereferenced directly, so each effect in the catalog needs a description of
    // the same name.
    return *kaleidos_desc::FindEffect(info.name);
}

// Prints one object without a newline after it. `first` decides on the comma before it, and List
// prints the brackets around the whole array.
void PrintJson(const kaleidos::EffectInfo& effect, bool first)
{
    const kaleidos_desc::Effect& e = Description(effect);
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
        if (p.kind == Kind::Color) std::printf(", \"defaultColor\": \"%s\"", DefaultText(p, false).substr(0, 7).c_str());
        std::printf(", \"default\": %s, \"help\": %s}", DefaultText(p, true).c_str(), JsonString(p.help).c_str());
        firstProp = false;
    }
    std::printf("\n  ]}");
}

// Prints a heading and one line per parameter. The column widths are minimums: a longer text
// pushes the rest to the right and is not cut.
void PrintText(const kaleidos::EffectInfo& effect, bool first)
{
    const kaleidos_desc::Effect& e = Description(effect);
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
    // The note on colours is printed once, however many colour parameters the effect has.
    for (const Param& p : e.params)
        if (p.kind == Kind::Color) {
            std::printf("  colours are given as #RRGGBB, R,G,B or the stored number, packed 0x00BBGGRR\n");
            break;
        }
}
}  // namespace

int List(const std::string& effectName, bool json)
{
    std::vector<const kaleidos::EffectInfo*> chosen;
    // An empty name chooses all effects. The choice is made before the opening bracket is printed,
    // so a failed lookup leaves no half-written JSON.
    if (!effectName.empty())
        chosen.push_back(&FindEffect(effectName));
    else
        chosen = Effects();
    if (json) std::printf("[");
    bool first = true;
    for (const kaleidos::EffectInfo* effect : chosen) {
        if (json)
            PrintJson(*effect, first);
        else
            PrintText(*effect, first);
        first = false;
    }
    if (json) std::printf("\n]\n");
    return kExitOk;
}

namespace {

// A file of our own under $TMPDIR that goes when this does.
class ScratchFile {
public:
    ScratchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kaleidos-settings-XXXXXX";
        // mkstemp creates the file and writes the final name over the X's in `pattern`, which is
        // why the string is copied to m_path afterwards. The descriptor is closed at once because
        // the users of this class open the file by name.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw HostError(kExitFailure, std::string("cannot create a temporary file: ") + std::strerror(errno));
        ::close(fd);
        m_path = pattern;
    }
    ~ScratchFile() { ::unlink(m_path.c_str()); }
    // A copy would name the same file, and the first of the two to go would delete it under the
    // other.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// `suffix` must be given in lower case, because only the characters of `s` are converted.
bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// The stored settings in the INI layout the import reads: the filter's
// section, its keys in the order it stores them, each with its value in
// words on the comment line before it.
void ShowSettings(const kaleidos::EffectInfo& info, const kaleidos::Effect& effect)
{
    const kaleidos_desc::Effect& e = Description(info);
    std::printf("; %s settings: kaleidos settings %s import FILE reads this back\n[%s]\n", info.title.c_str(),
                info.name.c_str(), info.displayName.c_str());
    // Each entry is an index into info.params, so the description and the catalog must list the
    // parameters in the same order.
    for (uint8_t row : e.storedOrder) {
        const kaleidos::ParamInfo& p = info.params[row];
        const int32_t value = effect.get(p.dispid);
        std::printf("; %s %s\n%s=%d\n", p.name.c_str(), FormatValue(p, value).c_str(), p.key.c_str(), value);
    }
}

// The module writes to a named file, so for "-" the XML goes to a scratch file first and is then
// copied to standard output.
void ExportSettings(const kaleidos::EffectInfo& info, kaleidos::Effect& effect, const std::string& file)
{
    // The module writes XML only; an INI name would promise what the file is not.
    if (EndsWithNoCase(file, ".ini"))
        throw HostError(kExitUsage, "settings export writes XML, which " + file + " would hold under an INI name; name it " +
                                        file.substr(0, file.size() - 4) + ".xml, or write the INI form with: kaleidos settings " +
                                        info.name + " show > " + file);
    if (file != "-") {
        AsExit(kExitOutput, [&] { effect.exportSettings(file); });
        if (!EndsWithNoCase(file, ".xml")) std::fprintf(stderr, "kaleidos: wrote %s as XML\n", file.c_str());
        return;
    }
    ScratchFile scratch;
    AsExit(kExitOutput, [&] { effect.exportSettings(scratch.Path()); });
    std::string xml;
    if (const int error = ReadFileContents(scratch.Path(), &xml))
        throw HostError(kExitOutput, std::string("cannot write standard output: ") + std::strerror(error));
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush. Both
    // results have to be checked.
    if (std::fwrite(xml.data(), 1, xml.size(), stdout) != xml.size() || std::fflush(stdout) != 0)
        throw HostError(kExitOutput, std::string("cannot write standard output: ") + std::strerror(errno));
}

void ImportSettings(kaleidos::Effect& effect, const std::string& file)
{
    if (file != "-") {
        AsExit(kExitInput, [&] { effect.importSettings(file); });
        return;
    }
    // The module reads a file by its name, and more than once.
    ScratchFile scratch;
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        text.append(buffer, n);
        // Checked after each block, so endless input is stopped at most one buffer past the limit.
        if (text.size() > kMaxSettingsFileBytes)
            throw HostError(kExitInput, "cannot import from standard input: more than a settings file can hold");
    }
    if (const int error = ReplaceFileContents(scratch.Path(), text))
        throw HostError(kExitFailure, std::string("cannot create a temporary file: ") + std::strerror(error));
    try {
        effect.importSettings(scratch.Path());
    } catch (const kaleidos::Error& e) {
        std::string message = e.what();
        // The user never saw the scratch file's name, so each mention of it is replaced. The loop
        // ends because the new text does not contain that path.
        for (size_t at; (at = message.find(scratch.Path())) != std::string::npos;)
            message.replace(at, scratch.Path().size(), "standard input");
        throw HostError(kExitInput, message);
    }
}

}  // namespace

// Show and export need read access to the registry, while import and reset need to write, and this
// is checked before the effect is opened.
int Settings(const std::string& effectName, const std::string& action, const std::string& file)
{
    const kaleidos::EffectInfo& info = FindEffect(effectName);
    const bool stores = action == "import" || action == "reset";
    RequireRegistry(HKEY_CURRENT_USER, stores, stores ? "store the settings" : "read the stored settings");
    // The stored settings, left exactly as they are unless the action changes them.
    kaleidos::Effect effect = OpenEffect(info);
    // OpenEffect starts from the defaults, so without this call show and export would report those
    // instead of the user's values.
    AsExit(kExitFailure, [&] { effect.loadStored(); });
    if (!stores) WarnAboutUnreadableSettings(info);
    if (action == "show") {
        ShowSettings(info, effect);
    } else if (action == "export") {
        ExportSettings(info, effect, file);
    } else if (action == "import") {
        ImportSettings(effect, file);
        // Importing changes just the open effect; this call is what stores the result.
        AsExit(kExitFailure, [&] { effect.keepSettings(); });
    } else if (action == "reset") {
        AsExit(kExitFailure, [&] {
            effect.resetToDefaults();
            effect.keepSettings();
        });
    }
    return kExitOk;
}

// The path is filled in inside the wrapped call, so a failure to find the module ends with the
// same exit code as a failed registration. The closing message is printed after success alone.
int Register(bool unregister)
{
    // Registration lives in the machine's hive; a damaged one is reported, never replaced.
    RequireRegistry(HKEY_LOCAL_MACHINE, true, unregister ? "unregister the module" : "register the module");
    std::string path;
    AsExit(kExitModule, [&] {
        path = kaleidos::modulePath();
        if (unregister)
            kaleidos::unregisterModule(path);
        else
            kaleidos::registerModule(path);
    });
    std::printf("%s %s\n", unregister ? "Unregistered" : "Registered", path.c_str());
    return kExitOk;
}

}  // namespace kaleidos_host
