/*
 * Routes message boxes and shell opens into one shared Sinks record, and returns that record and
 * the help path to their defaults before each test. Static initializers register both pieces with
 * GoogleTest; the environment then installs the sinks once, and the listener clears the state
 * ahead of each fixture's SetUp.
 */
#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "platform/win32/registry.h"
#include "tests/platform/registry_reset.h"

namespace {

class SinkEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetMessageBoxSink([](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            TestSinks().boxes.push_back({text, caption, type, owner != nullptr});
            return IDOK;
        });
        SetShellOpenSink([](const ShellRequest& r) -> uintptr_t {
            TestSinks().opened.push_back(r.file);
            bool web = r.file.rfind("https://", 0) == 0;
            return (web ? TestSinks().acceptWeb : TestSinks().acceptFiles) ? SE_ERR_SUCCESS : SE_ERR_NOASSOC;
        });
    }
};

class SinkReset final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        TestSinks().Clear();
        SetHelpPath(nullptr);
    }
};

const bool registryReset = InstallRegistryReset();
// GoogleTest takes ownership of both objects, so nothing here deletes them.
const bool sinks = [] {
    ::testing::AddGlobalTestEnvironment(new SinkEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SinkReset);
    return true;
}();

}  // namespace

Sinks& TestSinks()
{
    static Sinks sinks;
    return sinks;
}

void SetHelpPath(const char* value)
{
    constexpr const char* kKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Help";
    if (!value) {
        // This drops the whole Help key, not just its Path value.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
        return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
}
