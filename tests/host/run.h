// Running the built kaleidos command, and FFmpeg to make and inspect its
// inputs and outputs, in a scratch directory per test.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "effects/Descriptions.h"

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("kaleidos-host-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Each test's commands share a registry of their own.
    std::string Registry() const { return Path(".registry"); }

    // Runs `command` through the shell in the scratch directory; KALEIDOS is the command under test.
    RunResult Sh(const std::string& command) const
    {
        const std::string out = Path(".stdout"), err = Path(".stderr");
        const std::string full = "cd '" + dir.string() + "' && export KALEIDOS_REGISTRY_DIR='" + Registry() + "' && KALEIDOS='" KALEIDOS_EXE "'; (" + command + ") >'" + out +
                                 "' 2>'" + err + "'";
        const int status = std::system(full.c_str());
        RunResult r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Read(out);
        r.err = Read(err);
        return r;
    }
    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A test clip from FFmpeg's own pattern generator.
    void MakeClip(const std::string& name, int w, int h, int frames, const std::string& extra = "") const
    {
        const RunResult r = Sh("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" +
                               std::to_string(h) + ":rate=10 -frames:v " + std::to_string(frames) + " " + extra + " " +
                               name);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    // One line per frame of the first video stream: its presentation time.
    std::vector<std::string> FrameTimes(const std::string& name) const
    {
        const RunResult r =
            Sh("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + name);
        std::vector<std::string> lines;
        std::stringstream s(r.out);
        for (std::string line; std::getline(s, line);) {
            // Frames with side data end in an empty column.
            while (!line.empty() && line.back() == ',') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }
    std::string Probe(const std::string& name, const std::string& entries) const
    {
        std::string out = Sh("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of csv=p=0 " + name).out;
        while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
        return out;
    }

    std::filesystem::path dir;
};

// FFmpeg's test pattern at 64x48 as raw BGR24 on its standard output.
inline std::string RawClip(int frames)
{
    return "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " + std::to_string(frames) +
           " -f rawvideo -pix_fmt bgr24 -";
}

inline const std::vector<std::string>& EffectNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects) out.push_back(e->name);
        return out;
    }();
    return names;
}
