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
#include "platform/temp_dir.h"

namespace {

// Writes to regular files beyond `bytes` fail with EFBIG while it lives, as
// they fail with ENOSPC on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
    }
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
        old.a = 111;
        ASSERT_EQ(store.save(path, &old), S_OK);
        const std::string before = ReadText(path);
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
                FileSizeLimit limit(static_cast<rlim_t>(f.sizeLimit == -2 ? full - 1 : f.sizeLimit));
                hr = store.save(path, &obj);
            }
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(ReadText(path), before);
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"settings"});
        }
    }
}

}  // namespace
