// Benchmarks open filters, and filters write their settings back when they
// go: unless a registry directory was chosen, a benchmark program gets a
// fresh one of its own, removed when it exits, and the user's stored
// settings are never touched.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline bool UsePrivateRegistry()
{
    if (getenv("KALEIDOS_REGISTRY_DIR")) return false;
    static std::string dir = (std::filesystem::temp_directory_path() / "kaleidos-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()) || setenv("KALEIDOS_REGISTRY_DIR", dir.c_str(), 1) != 0) return false;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    return true;
}
