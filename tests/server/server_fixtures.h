// Shared set-up for the module tests: a private registry, a fixed module
// path, captured message boxes, and readers over the registry.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/temp_dir.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "server/Module.h"

// Gives module tests a controlled setting and plain access to the registry. ServerTest points the
// module at a fixed path and turns message boxes into ShownBox records, then undoes both in
// TearDown. The free functions open a key for reading, copy out what is asked for and close it
// again. They return stored bytes as they are, so a string value still carries its terminator.
struct ShownBox {
    std::string text, caption;
    UINT type;
};

class ServerTest : public ::testing::Test {
protected:
    static constexpr const char* kPath = "/opt/kaleidos/lib/libkaleidos.so";

    void SetUp() override
    {
        SetModulePathOverride(std::string(kPath));
        // The sink captures this fixture, so TearDown must remove it before the fixture is
        // destroyed. Returning IDOK at once keeps a test from blocking on a dialog.
        SetMessageBoxSink([this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            EXPECT_EQ(owner, nullptr);
            boxes.push_back({text, caption, type});
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxSink(nullptr);
        SetModulePathOverride(std::nullopt);
    }

    ScopedRegistryDir registry;
    std::vector<ShownBox> boxes;
};

// Value bytes of a key, or nullopt when the key or value is missing.
inline std::optional<std::string> ReadValue(HKEY root, const std::string& path, const char* name, DWORD* type = nullptr)
{
    HKEY key = nullptr;
    // This early return leaves *type as the caller had it; it is written only once the key has
    // been opened.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD t = 0, size = 0;
    std::optional<std::string> out;
    // The first call has no buffer and only asks for the size; the second one reads into a buffer
    // of that size.
    if (RegQueryValueExA(key, name, nullptr, &t, nullptr, &size) == ERROR_SUCCESS) {
        std::string bytes(size, '\0');
        if (RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(bytes.data()), &size) == ERROR_SUCCESS)
            out = bytes.substr(0, size);
    }
    if (type) *type = t;
    RegCloseKey(key);
    return out;
}

inline bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Every key and value below `path`, as "key|value|type|bytes" lines.
inline void DumpTree(HKEY root, const std::string& path, std::map<std::string, std::string>* out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    (*out)[path] = "";
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameLen = sizeof name, type = 0, size = 0;
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::string data(size, '\0');
        // The first call replaced the buffer size with the name's length, without the terminator.
        // Left so, a 7-letter name would offer 7 characters where 8 are needed, and the second
        // call would fail.
        nameLen = sizeof name;
        RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        (*out)[path + "|" + name] = std::to_string(type) + "|" + data;
    }
    // The names are collected first so that the key can be closed before the recursion, which
    // keeps one handle open at a time however deep the tree is.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameLen = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, nameLen);
    }
    RegCloseKey(key);
    // At the root the path is empty, and joining with a backslash would give a path that starts
    // with one.
    for (const std::string& s : subkeys) DumpTree(root, path.empty() ? s : path + "\\" + s, out);
}
