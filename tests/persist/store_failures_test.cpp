// Saves that fail part-way, in the serializer or on a full disk, leave what
// the store held before byte for byte and report the failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "persist/PersistenceImpl.h"
#include "persist/three_keys.h"
#include "platform/hive_probe.h"
#include "platform/temp_dir.h"

namespace {

// Writes to regular files beyond `bytes` fail with EFBIG while it lives, as
// they fail with ENOSPC on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A write past the limit also raises SIGXFSZ, whose default action ends the process.
        // Ignoring it turns the event into a plain write error that the store can report.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
    }
    // A copy would restore the limit and the handler a second time, perhaps while another limit is
    // active.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_old {};
    sighandler_t m_handler = SIG_DFL;
};

// Lists bare file names in no particular order, which is enough to compare with a directory of one
// file.
std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

struct FileStore {
    const char* name;
    std::function<HRESULT(const std::string&, IQWSerializable*)> save;
};

// One way for a save to fail: either the serializer gives up or the storage does. The registry
// test also uses a sizeLimit of -3, meaning that a trigger in the hive refuses a value.
struct Failure {
    const char* what;
    int failAfter;        // keys the serializer writes before it fails; -1: none
    long long sizeLimit;  // bytes a file may grow to; -1: no limit, -2: one short of the full file
};

TEST(StoreFailures, FileStoresKeepTheOldFileWhateverFails)
{
    const FileStore stores[] = {
        {"XML", [](const std::string& f, IQWSerializable* o) { return CQWPersistenceImpl().SaveToXml(f.c_str(), "T", o); }},
        {"INI", [](const std::string& f, IQWSerializable* o) { return CQWPersistenceImpl().SaveToIni(f.c_str(), "T", o); }},
    };
    const Failure failures[] = {
        {"the serializer fails before the first value", 0, -1},
        {"the serializer fails after one of three values", 1, -1},
        {"the serializer fails after the last value", 2, -1},
        {"the disk is full from the start", -1, 0},
        {"the disk fills part-way", -1, 10},
        {"the disk fills at the last byte", -1, -2},
    };
    for (const FileStore& store : stores) {
        TempDir dir;
        const std::string path = dir.File("settings");
        CThreeKeys old;
        // 111 marks the old content, so a file overwritten by one of the later objects would
        // differ from it.
        old.a = 111;
        ASSERT_EQ(store.save(path, &old), S_OK);
        const std::string before = ReadText(path);
        // A save of an untouched object measures the full size in bytes, which the limit of one
        // byte less depends on. The probe file is removed so that "settings" is the only name left
        // in the directory.
        CThreeKeys fresh;
        ASSERT_EQ(store.save(dir.File("sized"), &fresh), S_OK);
        const auto full = static_cast<long long>(std::filesystem::file_size(dir.File("sized")));
        std::filesystem::remove(dir.File("sized"));

        for (const Failure& f : failures) {
            SCOPED_TRACE(std::string(store.name) + ": " + f.what);
            CThreeKeys obj;
            obj.failAfter = f.failAfter;
            HRESULT hr;
            if (f.sizeLimit == -1) {
                hr = store.save(path, &obj);
            } else {
                // The limit applies to the whole process, so it lives only in this block and is
                // gone before the checks run.
                FileSizeLimit limit(static_cast<rlim_t>(f.sizeLimit == -2 ? full - 1 : f.sizeLimit));
                hr = store.save(path, &obj);
            }
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(ReadText(path), before);
            // A leftover temporary file from the failed save would show up here as a second name.
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"settings"});
        }
    }
}

// The key's values as (name, type, bytes), in their order.
std::vector<std::string> Values(const char* path)
{
    std::vector<std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char name[64];
        BYTE data[64];
        // The call overwrites both sizes with the lengths it found, so they must be set to the
        // full buffers again on every pass.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        // Any error ends the list, not just the end of the values; a name or value too big for the
        // 64-byte buffers would cut it short.
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        values.push_back(std::string(name) + ":" + std::to_string(type) + ":" +
                         std::string(reinterpret_cast<char*>(data), dataSize));
    }
    RegCloseKey(key);
    return values;
}

TEST(StoreFailures, TheRegistryKeepsTheOldSetWhateverFails)
{
    const Failure failures[] = {
        {"the serializer fails before the first value", 0, -1},
        {"the serializer fails after one of three values", 1, -1},
        {"the serializer fails after the last value", 2, -1},
        {"the disk is full from the start", -1, 0},
        // A trigger stands in for a disk that fills after the first values.
        {"the registry refuses the last value", -1, -3},
    };
    ScopedRegistryDir registry;
    const char path[] = "SOFTWARE\\Kaleidos Tests\\Failures";
    CThreeKeys old;
    old.a = 111;
    ASSERT_EQ(CQWPersistenceImpl().SaveToRegistry(HKEY_CURRENT_USER, path, &old), S_OK);
    const std::vector<std::string> before = Values(path);
    // Without this check, two empty lists would compare equal below and the test would prove
    // nothing.
    ASSERT_EQ(before.size(), 3u);
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        CThreeKeys obj;
        obj.failAfter = f.failAfter;
        HRESULT hr;
        if (f.sizeLimit == -3) {
            // C is the last key the serializer saves, so A and B have already gone through when
            // the abort comes, and they must be undone as well. The trigger fires on updates,
            // which works because the first save has already created the row.
            RunOnHive(registry.Dir().File("user.db"), "CREATE TRIGGER refuse BEFORE UPDATE ON reg_values WHEN NEW.name = 'C' "
                             "BEGIN SELECT RAISE(ABORT, 'full'); END");
            hr = CQWPersistenceImpl().SaveToRegistry(HKEY_CURRENT_USER, path, &obj);
            // The trigger is stored in the hive itself, so it has to go before the final save,
            // which must succeed.
            RunOnHive(registry.Dir().File("user.db"), "DROP TRIGGER refuse");
        } else if (f.sizeLimit < 0) {
            hr = CQWPersistenceImpl().SaveToRegistry(HKEY_CURRENT_USER, path, &obj);
        } else {
            // This branch is reached only with a limit of zero or more; the negative markers are
            // handled above.
            FileSizeLimit limit(static_cast<rlim_t>(f.sizeLimit));
            hr = CQWPersistenceImpl().SaveToRegistry(HKEY_CURRENT_USER, path, &obj);
        }
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(Values(path), before);
    }
    // And the registry still takes a save that succeeds.
    CThreeKeys fresh;
    ASSERT_EQ(CQWPersistenceImpl().SaveToRegistry(HKEY_CURRENT_USER, path, &fresh), S_OK);
    // The new save replaces the 111, so a difference proves that it arrived and that the failed
    // saves left nothing blocking the hive.
    EXPECT_NE(Values(path), before);
}

}  // namespace
