// kaleidos: the seven effects of the module applied to video files and pipes.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "host/commands.h"
#include "host/errors.h"

using namespace kaleidos_host;

int main(int argc, char** argv)
{
    CLI::App app{"kaleidos: real-time video effects (Aging, Bump Map, Dizzy, Glass Tile, Lens, Maze, Rain)"};
    app.require_subcommand(0, 1);

    DemoOptions demo;
    CLI::App* demoCmd = app.add_subcommand("demo", "render the built-in clip through all seven effects");
    demoCmd->add_option("DIR", demo.dir, "where to write the videos and the contact sheet")->capture_default_str();
    demoCmd->add_option("--frames", demo.frames, "render only the first N frames of the clip")->check(CLI::PositiveNumber);
    demoCmd->add_flag("-q,--quiet", demo.quiet, "no progress line");

    ApplyOptions apply;
    std::string size, rate = "30";
    CLI::App* applyCmd = app.add_subcommand("apply", "apply one effect to a video");
    applyCmd->add_option("EFFECT", apply.effect, "aging, bumpmap, dizzy, glasstile, lens, maze or rain")->required();
    applyCmd->add_option("-i,--input", apply.input.path, "input video, image or raw BGR24 (- for stdin)")->required();
    applyCmd->add_option("-o,--output", apply.output, "output, encoded by its extension, or raw (- for stdout)")->required();
    applyCmd->add_option("--set", apply.sets, "NAME=VALUE: set an effect property (repeatable)");
    applyCmd->add_option("--settings", apply.settingsFile, "import an XML or INI settings file first");
    applyCmd->add_option("--frames", apply.frames, "process at most N frames")->check(CLI::NonNegativeNumber);
    applyCmd->add_flag("--save", apply.save, "store this run's settings as the effect's defaults");
    applyCmd->add_option("--size", size, "WxH of raw input");
    applyCmd->add_option("--rate", rate, "frame rate of raw input (default 30)");
    applyCmd->add_flag("-q,--quiet", apply.quiet, "no progress line");

    std::string listEffect;
    bool json = false;
    CLI::App* listCmd = app.add_subcommand("list", "the effects and their properties");
    listCmd->add_option("EFFECT", listEffect, "only this effect");
    listCmd->add_flag("--json", json, "as JSON");

    std::string settingsEffect, action, file;
    CLI::App* settingsCmd = app.add_subcommand("settings", "the stored settings of an effect");
    settingsCmd->add_option("EFFECT", settingsEffect)->required();
    settingsCmd->add_option("ACTION", action, "show, export FILE, import FILE or reset")
        ->required()
        ->check(CLI::IsMember({"show", "export", "import", "reset"}));
    settingsCmd->add_option("FILE", file);

    CLI::App* registerCmd = app.add_subcommand("register", "register the module (DllRegisterServer)");
    CLI::App* unregisterCmd = app.add_subcommand("unregister", "unregister the module (DllUnregisterServer)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kaleidos: %s\n", e.what());
        return kExitUsage;
    }

    try {
        if (*demoCmd || app.get_subcommands().empty()) return Demo(demo);
        if (*applyCmd) {
            if (!size.empty()) ParseSize(size, &apply.input.rawWidth, &apply.input.rawHeight);
            apply.input.rawRate = ParseRate(rate);
            return Apply(apply);
        }
        if (*listCmd) return List(listEffect, json);
        if (*settingsCmd) {
            if ((action == "export" || action == "import") && file.empty())
                throw HostError(kExitUsage, "settings " + action + " needs a FILE");
            return Settings(settingsEffect, action, file);
        }
        if (*registerCmd) return Register(false);
        if (*unregisterCmd) return Register(true);
    } catch (const HostError& e) {
        std::fprintf(stderr, "kaleidos: %s\n", e.what());
        return e.Code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kaleidos: %s\n", e.what());
        return kExitFailure;
    }
    return kExitOk;
}
