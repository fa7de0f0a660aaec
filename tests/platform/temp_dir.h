// A fresh directory for one test, removed with everything in it afterwards.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

// Creates a uniquely named directory and deletes the whole tree in its destructor, so paths taken
// from it hold only while the object lives. ScopedRegistryDir owns one and names it in an
// environment variable.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kaleidos-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so the path is stored only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    // A copy would delete the same directory twice.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // Taking an error code keeps the destructor from throwing.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points the registry at a fresh directory while it lives.
class ScopedRegistryDir {
public:
    ScopedRegistryDir()
    {
        if (const char* old = getenv("KALEIDOS_REGISTRY_DIR")) m_old = old;
        setenv("KALEIDOS_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    }
    ScopedRegistryDir(const ScopedRegistryDir&) = delete;
    ScopedRegistryDir& operator=(const ScopedRegistryDir&) = delete;
    ~ScopedRegistryDir()
    {
        // Runs before m_dir is destroyed, so the variable never names a deleted directory.
        if (m_old)
            setenv("KALEIDOS_REGISTRY_DIR", m_old->c_str(), 1);
        else
            unsetenv("KALEIDOS_REGISTRY_DIR");
    }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};
