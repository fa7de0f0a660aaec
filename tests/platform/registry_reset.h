// Test programs whose filters write settings to the registry (every effect
// filter does when it is destroyed) install this once: the program gets a
// registry of its own in a fresh directory, and the module's settings tree is
// deleted before every test, so no test sees what another left behind.
#pragma once
#include <optional>

#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "tests/platform/temp_dir.h"

class RegistryResetEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { m_registry.emplace(); }
    void TearDown() override { m_registry.reset(); }

private:
    std::optional<ScopedRegistryDir> m_registry;
};

class RegistryResetListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QUIL Technologies, Inc.");
    }
};

// Call from a namespace-scope initializer in one file of the test program.
inline bool InstallRegistryReset()
{
    ::testing::AddGlobalTestEnvironment(new RegistryResetEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RegistryResetListener);
    return true;
}
