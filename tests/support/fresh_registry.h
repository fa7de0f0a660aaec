// A fresh, empty registry for the whole test program, made before anything
// opens the registry and removed at the end. Include it in one source file.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

class FreshRegistry : public ::testing::Environment {
public:
    explicit FreshRegistry(const char* prefix) : m_prefix(prefix) {}
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (m_prefix + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        setenv("KALEIDOS_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_prefix;
    std::string m_dir;
};

}  // namespace test_support
