/*
 * Checks that the module handle leads to the path of the running binary, and that the path query
 * truncates, terminates and fails as expected. The expected path comes from the /proc/self/exe
 * link, independently of the code under test.
 */
#include "frame/ModuleHandle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {
std::string Executable()
{
    char buf[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

// Linked statically into a test program, the module is the executable.
TEST(ModuleHandle, ThisModuleNamesTheBinaryHoldingTheFilters)
{
    ASSERT_NE(ThisModule(), nullptr);
    char path[PATH_MAX];
    const DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path, n), Executable());
    char exe[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameA(nullptr, exe, sizeof exe), n);
    EXPECT_STREQ(exe, path);
}

TEST(ModuleHandle, ShortBufferIsTruncatedAndTerminated)
{
    const std::string full = Executable();
    ASSERT_GT(full.size(), 4u);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // Four characters and the terminator fill the buffer; truncation is reported as the buffer
    // size, 5.
    EXPECT_EQ(GetModuleFileNameA(ThisModule(), small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), full.substr(0, 4));
    EXPECT_EQ(GetModuleFileNameA(ThisModule(), nullptr, 10), 0u);
    // An address no binary is loaded at.
    char path[64];
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(uintptr_t{16}), path, sizeof path), 0u);
}
