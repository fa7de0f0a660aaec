// kaleidos: the seven effects of the module applied to video files and pipes.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "kaleidos/host.h"
#include "host/errors.h"

using namespace kaleidos_host;

namespace {

// FFmpeg's spellings (-c:v, -ss, -an, ...) as this command's long options.
// -f names the input's format before -i and the output's after it, as in ffmpeg.
std::vector<std::string> FfmpegSpellings(int argc, char** argv)
{
    // CLI11 reads a single dash as a run of one-letter options, so -crf would be taken for -c with
    // something after it. Spellings of more than one letter are therefore swapped for long options
    // before parsing. -i, -o, -t, -y and -n need no row because they are declared under those
    // letters below.
    static const struct {
        const char* ffmpeg;
        const char* ours;
    } spellings[] = {
        {"-c:v", "--video-codec"}, {"-vcodec", "--video-codec"},   {"-codec:v", "--video-codec"},
        {"-b:v", "--video-bitrate"}, {"-crf", "--crf"},              {"-preset", "--preset"},
        {"-pix_fmt", "--pix-fmt"}, {"-q:v", "--quality"},          {"-qscale:v", "--quality"},
        {"-ss", "--start"},        {"-frames:v", "--frames"},      {"-vframes", "--frames"},
        {"-an", "--no-audio"},     {"-sn", "--no-subtitles"},
    };
    // The result starts after the program name. Values are copied through as separate arguments:
    // "-ss 5 -i a.mp4 -f nut" becomes "--start 5 -i a.mp4 --format nut".
    std::vector<std::string> args;
    bool inputSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // From "--" on, everything is copied untouched, the "--" included, so the parser still
        // sees the marker and later arguments keep their spelling.
        if (a == "--") {
            for (; i < argc; ++i) args.emplace_back(argv[i]);
            break;
        }
        // Tested before -f is resolved and never reset: the first input option divides the line
        // into an input half and an output half.
        if (a == "-i" || a == "--input" || a.rfind("--input=", 0) == 0) inputSeen = true;
        if (a == "-f") a = inputSeen ? "--format" : "--input-format";
        // The loop needs no break, since the replacements start with two dashes and can't match
        // another row.
        for (const auto& s : spellings)
            if (a == s.ffmpeg) a = s.ours;
        args.push_back(a);
    }
    return args;
}

}  // namespace

// Runs in three stages: declare the options, parse the rewritten arguments, then convert the
// remaining text values and hand over to one command, whose result becomes the exit code. Options
// bound to a struct field are filled in by the parse itself; those bound to a local string are
// converted only after it.
int main(int argc, char** argv)
{
    CLI::App app{"kaleidos: real-time video effects (Aging, Bump Map, Dizzy, Glass Tile, Lens, Maze, Rain)"};
    // Zero subcommands must stay legal, or --version alone and the bare command would end as usage
    // errors instead of reaching their branches below.
    app.require_subcommand(0, 1);
    bool version = false;
    app.add_flag("--version", version, "print the version and exit");

    // Kept as text so that ParseCount does the conversion later, and an empty string can stand for
    // "not given".
    std::string demoFrames;
    DemoOptions demo;
    CLI::App* demoCmd = app.add_subcommand("demo", "render the built-in clip through all seven effects");
    demoCmd->add_option("DIR", demo.dir, "where to write the videos and the contact sheet")->capture_default_str();
    demoCmd->add_option("--frames", demoFrames, "render only the first N frames of the clip");
    demoCmd->add_flag("-q,--quiet", demo.quiet, "no progress line");
    // One variable serves both demo and apply, which is sound because at most one subcommand is
    // accepted per run.
    std::string threads;
    const char* threadsHelp = "split each frame across at most N threads (0, the default: every core)";
    demoCmd->add_option("--threads", threads, threadsHelp);

    ApplyOptions apply;
    std::string size, rate, frames, start, duration;
    // Held apart from the overwrite flag so that giving both -y and -n can be detected after
    // parsing. On its own, -n changes nothing.
    bool noOverwrite = false;
    CLI::App* applyCmd = app.add_subcommand("apply", "apply one effect to a video");
    applyCmd->add_option("EFFECT", apply.effect, "aging, bumpmap, dizzy, glasstile, lens, maze or rain")->required();
    applyCmd->add_option("-i,--input", apply.input.path, "input: video, image, image sequence (f%03d.png) or - for stdin")
        ->required();
    applyCmd->add_option("-o,--output", apply.output.path,
                         "output, encoded as its name says (out.mp4, out.png, out_%03d.png), or - for raw BGR24 on stdout")
        ->required();
    std::string area;
    applyCmd->add_option("--set", apply.sets, "NAME=VALUE: set an effect property (repeatable)");
    applyCmd->add_option("--area", area, "X,Y,W,H: apply the effect only there (pixels, or percent: 25%,25%,50%,50%)");
    applyCmd->add_option("--settings", apply.settingsFile, "import an XML or INI settings file first");
    applyCmd->add_flag("--save", apply.save, "store this run's settings as the effect's defaults");
    applyCmd->add_flag("-y", apply.output.overwrite, "replace an existing output");
    applyCmd->add_flag("-n", noOverwrite, "never replace an existing output (the default)");
    // The rewriting above produces this name or --format from the same -f, depending on which side
    // of the input it stands.
    applyCmd->add_option("--input-format", apply.input.format, "-f before -i: the input's format (rawvideo: raw BGR24)");
    applyCmd->add_option("--format", apply.output.format, "-f after -i: the output's format (mp4, matroska, nut, ...)");
    applyCmd->add_option("--video-codec", apply.output.videoCodec, "-c:v: the video encoder (libx264, ffv1, prores_ks, ...)");
    applyCmd->add_option("--crf", apply.output.crf, "-crf: constant quality of encoders that have it");
    applyCmd->add_option("--video-bitrate", apply.output.bitrate, "-b:v: video bit rate (2M, 800k)");
    applyCmd->add_option("--preset", apply.output.preset, "-preset: the encoder's speed preset");
    applyCmd->add_option("--pix-fmt", apply.output.pixelFormat, "-pix_fmt: the output's pixel format");
    applyCmd->add_option("--quality", apply.output.quality, "-q:v: fixed quantizer quality (lower is better)");
    applyCmd->add_flag("--no-audio", apply.output.noAudio, "-an: leave the audio out");
    applyCmd->add_flag("--no-subtitles", apply.output.noSubtitles, "-sn: leave the subtitles out");
    applyCmd->add_option("--start", start, "-ss: start this far into the input (seconds or HH:MM:SS.mmm)");
    applyCmd->add_option("-t,--duration", duration, "process this much of the input (seconds or HH:MM:SS.mmm)");
    applyCmd->add_option("--frames", frames, "-frames:v: process at most N frames");
    applyCmd->add_flag("--strict", apply.input.strict, "fail on a damaged input instead of keeping what decodes");
    applyCmd->add_option("--size", size, "WxH of raw BGR24 input");
    applyCmd->add_option("--rate", rate, "frame rate of raw input (default 30) or of an image sequence");
    applyCmd->add_flag("-q,--quiet", apply.quiet, "no progress line, no notes about streams");
    applyCmd->add_option("--threads", threads, threadsHelp);

    std::string listEffect;
    bool json = false;
    CLI::App* listCmd = app.add_subcommand("list", "the effects and their properties");
    listCmd->add_option("EFFECT", listEffect, "only this effect");
    listCmd->add_flag("--json", json, "as JSON");

    std::string settingsEffect, action, file;
    CLI::App* settingsCmd = app.add_subcommand("settings", "the stored settings of an effect");
    settingsCmd->add_option("EFFECT", settingsEffect)->required();
    // The check limits ACTION to these four words at parse time, so a misspelt one ends with the
    // usage exit code before any settings are touched.
    settingsCmd->add_option("ACTION", action, "show (as INI), export FILE (XML; - for stdout), import FILE (XML or INI; - for stdin) or reset")
        ->required()
        ->check(CLI::IsMember({"show", "export", "import", "reset"}));
    // Optional for the parser, because show and reset work without it; export and import test for
    // it before the call.
    settingsCmd->add_option("FILE", file);

    CLI::App* registerCmd = app.add_subcommand("register", "register the module (DllRegisterServer)");
    CLI::App* unregisterCmd = app.add_subcommand("unregister", "unregister the module (DllUnregisterServer)");

    std::vector<std::string> args = FfmpegSpellings(argc, argv);
    try {
        // For example, {"apply", "lens", "-i", "a.mp4"} is passed as {"a.mp4", "-i", "lens",
        // "apply"}.
        std::reverse(args.begin(), args.end());  // CLI11 takes them last first
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise asking for
        // help would be reported as a usage error. CLI11's exit prints the help text and returns
        // 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kaleidos: %s\n", e.what());
        // Replaces CLI11's own error numbers, so scripts see the same code for a bad command line
        // as for a value rejected later.
        return kExitUsage;
    }

    try {
        // Comes before the subcommands, so --version wins over a command given along with it. The
        // whole line has been parsed by then, and its errors are reported first.
        if (version) {
            std::fputs(VersionText().c_str(), stdout);
            return kExitOk;
        }
        if (app.get_subcommands().empty()) {
            std::fputs(app.help().c_str(), stdout);
            return kExitOk;
        }
        // Set before either command starts work. The count is clamped while still 64 bits wide:
        // 3000000000 becomes 2147483647, where a bare cast to int would not keep the value.
        // Without the option the module's own setting stays.
        if (!threads.empty())
            kaleidos::setMaxThreads(static_cast<int>(std::min<int64_t>(ParseCount(threads, "--threads", 0), INT32_MAX)));
        // A subcommand object converts to true when it was named on the command line.
        if (*demoCmd) {
            if (!demoFrames.empty()) demo.frames = ParseCount(demoFrames, "--frames", 1);
            return Demo(demo);
        }
        if (*applyCmd) {
            if (noOverwrite && apply.output.overwrite) throw HostError(kExitUsage, "-y and -n contradict each other");
            // Each conversion runs only for an option that was given, so the defaults in
            // ApplyOptions survive otherwise. A converter that throws HostError ends the run
            // before Apply opens anything.
            if (!area.empty()) apply.area = ParseArea(area);
            if (!size.empty()) ParseSize(size, &apply.input.rawWidth, &apply.input.rawHeight);
            if (!rate.empty()) apply.input.rate = ParseRate(rate);
            if (!frames.empty()) apply.frames = ParseCount(frames, "--frames", 0);
            // The FFmpeg spelling is passed for the message, so a bad value reads as -ss even if
            // it was typed as --start. The result is in microseconds: "1.5" gives 1500000.
            if (!start.empty()) apply.input.start = ParseTime(start, "-ss");
            if (!duration.empty()) apply.input.duration = ParseTime(duration, "-t");
            // The flag is bound to apply.quiet alone and is known only after parsing, hence the
            // copy for the output side here.
            apply.output.quiet = apply.quiet;
            return Apply(apply);
        }
        if (*listCmd) return List(listEffect, json);
        if (*settingsCmd) {
            // An empty FILE is refused here, so Settings gets a name whenever it has to read or
            // write one.
            if ((action == "export" || action == "import") && file.empty())
                throw HostError(kExitUsage, "settings " + action + " needs a FILE");
            return Settings(settingsEffect, action, file);
        }
        // One function does both jobs; the argument is true for unregistering.
        if (*registerCmd) return Register(false);
        if (*unregisterCmd) return Register(true);
    } catch (const HostError& e) {
        // HostError is itself a std::exception, so this handler must stay ahead of the general
        // one, or its specific exit code would be flattened to 1.
        std::fprintf(stderr, "kaleidos: %s\n", e.what());
        return e.Code();
    } catch (const std::exception& e) {
        // Catches what the libraries and the runtime throw, such as std::bad_alloc, and keeps the
        // one-line message format.
        std::fprintf(stderr, "kaleidos: %s\n", e.what());
        return kExitFailure;
    }
    return kExitOk;
}
