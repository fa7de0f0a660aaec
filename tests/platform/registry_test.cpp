/*
 * Exercises the registry calls against hives stored as SQLite files, checking return codes, stored
 * bytes and what is left on disk. Tests built on RegistryTest get a registry directory from the
 * fixture, while the RegistryHives tests make their own inside the body, in some of them one for
 * each case. Handles from Create or RegCreateKeyExA go into Set, Query and Names, and the tests
 * close them by hand. The RegistryHives tests that compare or damage the hive file first call
 * RegistryReleaseAll, so that this process no longer holds it open. The remaining tests look at
 * the same hive from several threads or forked processes, where a child reports back through its
 * exit status.
 */
#include "platform/win32/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

// The data is the raw bytes as stored, so a string's terminator is part of it: the text "-1" is
// three bytes. The defaulted comparison needs both the type and these bytes to match.
struct Value {
    DWORD type = 0;
    std::string data;
    bool operator==(const Value&) const = default;
};

class RegistryTest : public ::testing::Test {
protected:
    // Uses EXPECT because an ASSERT cannot return from a function that has a result. After a
    // failure the test goes on with whatever handle the call left, starting from null. The caller
    // closes the handle.
    HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  disposition),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
    // Passes the bytes exactly as given and hands back the return code, so tests can also expect a
    // failure from it.
    static LONG Set(HKEY key, const char* name, DWORD type, const std::string& data)
    {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()));
    }
    static LONG SetString(HKEY key, const char* name, const std::string& text)
    {
        // The length of size() + 1 takes in the null that c_str() guarantees at the end, so "1234"
        // is stored as five bytes.
        return Set(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    }
    // The value through the size query and then the read, as callers do.
    static LONG Query(HKEY key, const char* name, Value* value)
    {
        DWORD size = 0;
        // With a null buffer the call reports the size and type without copying. On failure the
        // caller's data is left as it was.
        LONG rc = RegQueryValueExA(key, name, nullptr, &value->type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return rc;
        // The buffer is made exactly as large as reported, and that same size goes in as the
        // capacity of the second call. Even for zero bytes data() is not null, so the second call
        // still counts as a read and not as another size query.
        value->data.assign(size, '\0');
        rc = RegQueryValueExA(key, name, nullptr, &value->type, reinterpret_cast<BYTE*>(value->data.data()), &size);
        value->data.resize(size);
        return rc;
    }
    // Every name RegEnumKeyExA (or RegEnumValueA) reports, in its order.
    static std::vector<std::string> Names(HKEY key, bool values)
    {
        std::vector<std::string> names;
        // The loop has no upper bound and ends at the first code other than success. A code other
        // than ERROR_NO_MORE_ITEMS fails the test but also ends the loop, so a broken key cannot
        // keep it running.
        for (DWORD i = 0;; ++i) {
            char name[256];
            // Must be set again in each round, because the call replaces the capacity with the
            // length of the name it found.
            DWORD size = sizeof(name);
            const LONG rc = values ? RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                                   : RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (rc != ERROR_SUCCESS) {
                EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
                return names;
            }
            // Name lengths leave out the terminator, unlike the data sizes, which count it.
            EXPECT_EQ(size, std::strlen(name));
            names.emplace_back(name);
        }
    }
    static std::vector<std::string> SubkeyNames(HKEY key) { return Names(key, false); }
    static std::vector<std::string> ValueNames(HKEY key) { return Names(key, true); }

    // Built before a test's body and destroyed after it, so the calls in the body work in this
    // directory.
    ScopedRegistryDir m_registry;
};

TEST_F(RegistryTest, CreateMakesIntermediateKeysAndReportsDisposition)
{
    DWORD disposition = 0;
    HKEY key = Create(HKEY_CURRENT_USER, "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Aging",
                      &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The same path in other letter case and with a trailing separator must find the key made
    // above. A second key here would show as REG_CREATED_NEW_KEY.
    key = Create(HKEY_CURRENT_USER, "software\\quil technologies, inc.\\dshow\\filters\\kaleidos\\AGING\\",
                 &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QUIL Technologies, Inc.\\DShow", 0, KEY_READ, &parent),
              ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{"Filters"});
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"SOFTWARE"});  // case as created
    RegCloseKey(parent);

    // Starts as a non-null handle, so the check for null below proves that a failed open clears
    // the output.
    HKEY missing = HKEY_LOCAL_MACHINE;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    // The current user's hive is the file user.db, which other tests rely on when they damage or
    // replace it.
    EXPECT_TRUE(std::filesystem::exists(m_registry.Dir().File("user.db")));
}

TEST_F(RegistryTest, ValuesKeepTypeAndBytes)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Types");
    // Data with nulls inside is built with an explicit length, since a string made from a plain
    // literal would stop at the first null. The "multi" case is six bytes: a, null, b, c, null,
    // null. The "dword" case is 42 with its lowest byte first.
    const std::vector<std::pair<const char*, Value>> cases = {
        {"sz", {REG_SZ, std::string("-1\0", 3)}},
        {"empty sz", {REG_SZ, std::string("\0", 1)}},
        {"expand", {REG_EXPAND_SZ, std::string("%HOME%\\x\0", 9)}},
        {"binary", {REG_BINARY, std::string("\x00\x01\xff\x00", 4)}},
        {"empty binary", {REG_BINARY, ""}},
        {"dword", {REG_DWORD, std::string("\x2a\x00\x00\x00", 4)}},
        {"multi", {REG_MULTI_SZ, std::string("a\0bc\0\0", 6)}},
        {"none", {REG_NONE, "raw"}},
        {"", {REG_SZ, std::string("default\0", 8)}},
    };
    // Everything is written before anything is read back, so a value that overwrote another one
    // would be noticed.
    for (const auto& [name, value] : cases) ASSERT_EQ(Set(key, name, value.type, value.data), ERROR_SUCCESS) << name;
    for (const auto& [name, value] : cases) {
        Value read;
        EXPECT_EQ(Query(key, name, &read), ERROR_SUCCESS) << name;
        EXPECT_EQ(read, value) << name;
    }
    // Names ignore letter case; the default value answers to null and "".
    Value read;
    EXPECT_EQ(Query(key, "DWORD", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.type, REG_DWORD);
    EXPECT_EQ(Query(key, nullptr, &read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, std::string("default\0", 8));
    EXPECT_EQ(Query(key, "missing", &read), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryBufferRules)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Sizes");
    ASSERT_EQ(SetString(key, "Left", "1234"), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    // A size of zero is no error here, because without a buffer it is purely an output.
    EXPECT_EQ(RegQueryValueExA(key, "left", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u);  // the terminator counts

    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes are one short of the five needed. The call fails but still reports the full size
    // and the type, so a caller can allocate and try again.
    size = sizeof(small);
    // Cleared so that the check below proves that the failing call wrote the type.
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Left", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_SZ);

    // Exactly enough room: the four digits and the terminator, which the string comparison below
    // depends on.
    char exact[5];
    size = sizeof(exact);
    EXPECT_EQ(RegQueryValueExA(key, "Left", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "1234");

    // A buffer without a size is refused, since its capacity would be unknown. With both pointers
    // null the call is a plain test that the value exists.
    EXPECT_EQ(RegQueryValueExA(key, "Left", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Left", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, OverwriteKeepsNameCaseAndEnumerationOrder)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Order");
    // The third write hits the first value, because names ignore case. It replaces the data but
    // keeps the spelling "Zeta" and its first place. Values come in the order they were made, not
    // sorted, or "Alpha" would lead.
    ASSERT_EQ(SetString(key, "Zeta", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Alpha", "2"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "ZETA", "3"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Zeta", "Alpha"}));
    Value read;
    EXPECT_EQ(Query(key, "zeta", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, std::string("3\0", 2));

    char name[4];
    DWORD nameSize = 4;  // "Zeta" needs 5 with its terminator
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    char longName[16];
    nameSize = sizeof(longName);
    DWORD type = 0;
    // The name fits but the data does not: "2" with its terminator is two bytes. The call reports
    // that size although it fails.
    BYTE data[1];
    DWORD dataSize = sizeof(data);
    EXPECT_EQ(RegEnumValueA(key, 1, longName, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 2u);
    nameSize = sizeof(longName);
    // Index 2 is one past the two values, which shows that the write to "ZETA" added no third one.
    EXPECT_EQ(RegEnumValueA(key, 2, longName, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Subkeys, unlike values, come sorted without regard to case. Creation order would give b, A,
    // c, B2, and plain byte order A, B2, b, c.
    for (const char* sub : {"b", "A", "c", "B2"}) RegCloseKey(Create(key, sub));
    EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"A", "b", "B2", "c"}));
    // One byte cannot hold "A" and its terminator.
    char tiny[1];
    DWORD tinySize = 1;
    EXPECT_EQ(RegEnumKeyExA(key, 0, tiny, &tinySize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingValuesKeysAndTrees)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Del\\Sub\\Leaf");
    ASSERT_EQ(SetString(key, "v", "x"), ERROR_SUCCESS);
    // Deletion ignores case as well, so the second call, with the original spelling, finds nothing
    // left.
    EXPECT_EQ(RegDeleteValueA(key, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Del\\Sub"), ERROR_ACCESS_DENIED);  // has a subkey
    // With its one subkey gone, "Del\\Sub" would no longer be refused; a key has to be a leaf for
    // RegDeleteKeyA, while RegDeleteTreeA takes whole branches.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Del\\Sub\\LEAF"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Del\\Sub\\Leaf"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);

    // A tree with values at several levels goes at once; its siblings stay.
    HKEY deep = Create(HKEY_CURRENT_USER, "Tree\\A\\B\\C");
    ASSERT_EQ(SetString(deep, "v", "1"), ERROR_SUCCESS);
    RegCloseKey(deep);
    // Opens the key that came into being as an intermediate step of the path above. The handle
    // stays open while the branch below it is deleted, and is then used to see what remains.
    HKEY tree = Create(HKEY_CURRENT_USER, "Tree");
    ASSERT_EQ(SetString(tree, "top", "1"), ERROR_SUCCESS);
    RegCloseKey(Create(HKEY_CURRENT_USER, "Tree\\Other"));
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Tree\\A"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(tree), std::vector<std::string>{"Other"});
    EXPECT_EQ(ValueNames(tree), std::vector<std::string>{"top"});
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Tree\\A"), ERROR_FILE_NOT_FOUND);

    // Without a subkey the key is emptied and stays usable.
    EXPECT_EQ(RegDeleteTreeA(tree, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(tree).empty());
    EXPECT_TRUE(ValueNames(tree).empty());
    // Writing through the same handle proves that the key itself was kept and only its contents
    // went.
    EXPECT_EQ(SetString(tree, "again", "1"), ERROR_SUCCESS);
    RegCloseKey(tree);
}

TEST_F(RegistryTest, HandleOfDeletedKeyReportsKeyDeleted)
{
    // This handle is kept open on purpose while the key and its parent are deleted below.
    HKEY key = Create(HKEY_CURRENT_USER, "Gone\\Child");
    ASSERT_EQ(SetString(key, "v", "1"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    // Recreated under the same name, it is a different key.
    RegCloseKey(Create(HKEY_CURRENT_USER, "Gone\\Child"));

    Value read;
    // A handle belongs to the key it was opened on, not to the path. If it followed the path,
    // these calls would read and write the new "Gone\\Child".
    EXPECT_EQ(Query(key, "v", &read), ERROR_KEY_DELETED);
    EXPECT_EQ(SetString(key, "v", "2"), ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
    char name[8];
    DWORD size = sizeof(name);
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    // The handle itself is still valid after its key is gone, so it still has to be closed, and
    // closing it succeeds.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClasses)
{
    // What is written through this root must be found under SOFTWARE\\Classes of the machine root,
    // since both lead to the same keys.
    HKEY server = Create(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32");
    ASSERT_EQ(SetString(server, nullptr, "/usr/lib/libkaleidos.so"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(server, "ThreadingModel", "Both"), ERROR_SUCCESS);
    RegCloseKey(server);

    HKEY machine = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32", 0,
                            KEY_READ, &machine),
              ERROR_SUCCESS);
    Value read;
    EXPECT_EQ(Query(machine, "", &read), ERROR_SUCCESS);
    // The path has 23 characters, and the terminator makes it 24 bytes.
    EXPECT_EQ(read.data, std::string("/usr/lib/libkaleidos.so\0", 24));
    RegCloseKey(machine);

    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
    // Nothing may have reached the current user's hive.
    EXPECT_TRUE(SubkeyNames(HKEY_CURRENT_USER).empty());
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}"), ERROR_SUCCESS);
    // The parent of the deleted branch stays, even though it is now empty.
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
}

TEST_F(RegistryTest, BadHandlesAndPaths)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Handles");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is recognised as such, so a second close or a late write gives an error
    // code.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(key, "v", "1"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds and does not end its use: the calls below go on working
    // with it.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    HKEY out = nullptr;
    // A separator at the start, a doubled one or one alone is refused, whereas a single trailing
    // one after a name is accepted by Create in the first test.
    for (const char* path : {"\\Leading", "Double\\\\Separator", "\\"})
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                  ERROR_BAD_PATHNAME)
            << path;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // The refused calls left nothing behind. A path taken apart and created step by step would
    // have left a key named "Double".
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"Handles"});
}

TEST_F(RegistryTest, NamesAreDataNotSql)
{
    // The quotes and statement ends in the names and the data would alter a statement they were
    // pasted into. They have to come back byte for byte, and both tables have to survive.
    const char* hostile = "x'); DROP TABLE reg_keys; --";
    HKEY key = Create(HKEY_CURRENT_USER, hostile);
    ASSERT_EQ(SetString(key, "it's \"quoted\"", "'; DELETE FROM reg_values; --"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, hostile, 0, KEY_READ, &key), ERROR_SUCCESS);
    Value read;
    EXPECT_EQ(Query(key, "IT'S \"QUOTED\"", &read), ERROR_SUCCESS);
    // The text is 29 characters long, 30 bytes with the terminator.
    EXPECT_EQ(read.data, std::string("'; DELETE FROM reg_values; --\0", 30));
    RegCloseKey(key);
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::string>{hostile});
}

TEST_F(RegistryTest, UnusableDatabasesGiveErrorCodes)
{
    // Not a database at all.
    WriteText(m_registry.Dir().File("user.db"), std::string(8192, 'k'));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_NONE, nullptr, 0), ERROR_BADDB);
    // None of the failing calls above may have handed out a handle.
    EXPECT_EQ(key, nullptr);
    // The other hive is a separate file and still works.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "A"));

    // A database whose pages were overwritten after it was written.
    {
        // While this object lives, the calls work in its directory instead of the fixture's.
        ScopedRegistryDir other;
        HKEY filled = Create(HKEY_CURRENT_USER, "Filled");
        // Some 20,000 bytes of data in total (200 values of 101 bytes), enough to fill pages
        // beyond the first, which are the ones overwritten below.
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(SetString(filled, ("value" + std::to_string(i)).c_str(), std::string(100, 'v')), ERROR_SUCCESS);
        RegCloseKey(filled);
        const std::string path = other.Dir().File("user.db");
        // Fold the write-ahead log into the file, then trample every page after the first.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::string damaged = ReadText(path);
        // Makes sure that the loop below has at least 4096 bytes to overwrite.
        if (damaged.size() < 8192) damaged.resize(8192);
        // The first 4096 bytes keep the SQLite header, so the file still looks like a database and
        // the damage shows when its pages are read.
        for (size_t i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(i * 37);
        WriteText(path + ".tmp", damaged);
        std::filesystem::rename(path + ".tmp", path);  // a new file: the cached connection is dropped
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &filled), ERROR_BADDB);
        EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "v", nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
    }

    // A directory where the file should be, and a directory that cannot be made.
    {
        ScopedRegistryDir other;
        std::filesystem::create_directory(other.Dir().File("user.db"));
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_CANTOPEN);
        // A regular file cannot contain a directory, so "plain/registry" cannot be created
        // whatever the permissions are.
        WriteText(other.Dir().File("plain"), "file");
        setenv("KALEIDOS_REGISTRY_DIR", other.Dir().File("plain/registry").c_str(), 1);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_CANTOPEN);
    }
}

// A hive with one value, written and closed as a finished program leaves it.
std::string MakeHive(const ScopedRegistryDir& registry)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Stored", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Five bytes: four letters and the terminator.
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5), ERROR_SUCCESS);
    RegCloseKey(key);
    // Lets go of the hive before its path is handed out, so that callers can copy, damage or
    // replace a file this process no longer has open.
    RegistryReleaseAll();
    return registry.Dir().File("user.db");
}

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order, so two listings can be compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `check` in a process of its own, as another user when `otherUser` and
// this is root (root may write anything); returns its exit status, 0 when
// every check held.
int InChild(const std::function<int()>& check, bool otherUser = false)
{
    // The child starts as a copy of this process, but what it changes in memory does not come
    // back. Failed expectations inside it would be lost too, which is why the check returns a
    // number.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. Status 100 marks a child that could not switch.
        if (otherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        // Ends the child without running destructors or exit handlers, so it neither cleans up the
        // parent's directories nor goes on with the remaining tests.
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and is reported as 101.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(RegistryHives, DamagedHivesAreReportedAndNeverTouched)
{
    // One way to spoil a hive, with the code the registry calls must then return and a phrase that
    // must occur in the explanation from RegCheckHive.
    struct Damage {
        const char* what;
        std::function<void(const std::string& hive)> make;
        LONG code;
        const char* problem;
    };
    auto overwrite = [](size_t from, size_t count) {
        // Captures the range by value, because the outer call has returned by the time the table's
        // entry is run.
        return [=](const std::string& hive) {
            std::string bytes = ReadText(hive);
            // Stops at the end of the file, so the range may reach past it. The pattern depends on
            // the position: byte 0 becomes 11, byte 1 becomes 48.
            for (size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
            WriteText(hive, bytes);
        };
    };
    const Damage damages[] = {
        {"random bytes", [](const std::string& h) { WriteText(h, std::string(8192, 'k')); }, ERROR_BADDB,
         "is not a registry database"},
        {"cut short", [](const std::string& h) { std::filesystem::resize_file(h, 5000); }, ERROR_BADDB, "is damaged"},
        {"a trampled page", overwrite(4096, 4096), ERROR_BADDB, "is damaged"},
        {"a trampled header", overwrite(0, 100), ERROR_BADDB, "is not a registry database"},
        {"a directory in its place",
         [](const std::string& h) {
             std::filesystem::remove(h);
             std::filesystem::create_directory(h);
         },
         ERROR_CANTOPEN, "is a directory"},
        {"a dangling link in its place",
         [](const std::string& h) {
             std::filesystem::remove(h);
             // The link itself exists but its target does not. Creating a hive through it would
             // make the ".gone" file, and the listing compared below would show that.
             std::filesystem::create_symlink(h + ".gone", h);
         },
         ERROR_CANTOPEN, "symbolic link to a file that does not exist"},
        {"another program's database",
         [](const std::string& h) {
             std::filesystem::remove(h);
             sqlite3* db = nullptr;
             sqlite3_open(h.c_str(), &db);
             // A table called reg_keys is not enough to make this a registry hive: its column
             // differs and there is a second, unrelated table.
             sqlite3_exec(db, "CREATE TABLE reg_keys(x); CREATE TABLE notes(y)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         ERROR_BADDB, "holds other tables"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ScopedRegistryDir registry;
        const std::string hive = MakeHive(registry);
        // Enough rows that the file has pages to trample.
        for (int i = 0; i < 40; ++i) {
            HKEY key = nullptr;
            RegCreateKeyExA(HKEY_CURRENT_USER, ("Filler\\k" + std::to_string(i)).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
            // The temporary string lives until the end of the whole call, so the pointer into it
            // stays valid long enough.
            RegSetValueExA(key, "v", 0, REG_BINARY, reinterpret_cast<const BYTE*>(std::string(200, 'x').data()), 200);
            RegCloseKey(key);
        }
        // Releases the hive before it is damaged, so the calls below have to open the spoiled file
        // afresh and do not answer from a connection made earlier.
        RegistryReleaseAll();
        d.make(hive);
        // Taken after the damage, so the comparison at the end shows what the registry calls did
        // and not what the damage did.
        const std::vector<std::string> listing = Listing(registry.Dir().Path());
        // A directory or a dangling link has no bytes to compare; for those the listing alone is
        // checked.
        const std::string bytes = std::filesystem::is_regular_file(hive) ? ReadText(hive) : "";

        std::string path, problem;
        EXPECT_EQ(RegCheckHive(HKEY_CURRENT_USER, false, &path, &problem), d.code);
        EXPECT_EQ(path, hive);
        EXPECT_NE(problem.find(d.problem), std::string::npos) << problem;
        HKEY key = nullptr;
        // Opening, creating and setting must agree on the code, so a caller learns the same cause
        // whichever call comes first.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Stored", 0, KEY_READ, &key), d.code);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  d.code);
        EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_NONE, nullptr, 0), d.code);
        RegistryReleaseAll();
        // An equal listing means that no log, no repaired copy and no fresh hive has appeared.
        EXPECT_EQ(Listing(registry.Dir().Path()), listing);
        EXPECT_TRUE(bytes.empty() || ReadText(hive) == bytes);
    }
}

TEST(RegistryHives, ReadOnlyHivesAreReadAndNeverWritten)
{
    struct ReadOnly {
        const char* what;
        mode_t file, dir;
        bool needsRoot;  // the hive belongs to another user
    };
    // In the second case the file could be written, but no file can be created beside it. In the
    // third the permissions are ordinary, and it is the change of user in the child that takes
    // away the right to write.
    const ReadOnly cases[] = {
        {"a read-only file", 0444, 0755, false},
        {"a read-only directory", 0644, 0555, false},
        {"another user's hive", 0644, 0755, true},
    };
    for (const ReadOnly& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the child keeps the owner's identity and could write the hive, so the case
        // would test nothing.
        if (c.needsRoot && geteuid() != 0) continue;
        ScopedRegistryDir registry;
        const std::string hive = MakeHive(registry);
        const std::string bytes = ReadText(hive);
        ::chmod(hive.c_str(), c.file);
        ::chmod(registry.Dir().Path().c_str(), c.dir);
        const int failed = InChild([&] {
            // Collects one bit for each step, so the exit status tells which failed: 20 is 4 + 16,
            // the open and the write. The six bits reach 63 at most, which stays clear of
            // InChild's 100 and 101.
            int failures = 0;
            std::string path, problem;
            failures |= (RegCheckHive(HKEY_CURRENT_USER, false, &path, &problem) != ERROR_SUCCESS) << 0;
            // The second argument asks whether the hive can be written as well. The same hive
            // passes when it is false and is refused when it is true.
            failures |= (RegCheckHive(HKEY_CURRENT_USER, true, &path, &problem) != ERROR_ACCESS_DENIED) << 1;
            failures |= (problem.find("read-only") == std::string::npos) << 1;
            HKEY key = nullptr;
            failures |= (RegOpenKeyExA(HKEY_CURRENT_USER, "Stored", 0, KEY_READ, &key) != ERROR_SUCCESS) << 2;
            char text[8] = {};
            DWORD size = sizeof text;
            failures |= (RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
                             ERROR_SUCCESS ||
                         std::string(text) != "kept")
                        << 3;
            failures |= (RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2) !=
                         ERROR_ACCESS_DENIED)
                        << 4;
            HKEY created = nullptr;
            failures |= (RegCreateKeyExA(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                         nullptr) != ERROR_ACCESS_DENIED)
                        << 5;
            RegCloseKey(key);
            // Needed by hand because the child ends through _exit, which runs no destructors.
            RegistryReleaseAll();
            return failures;
        }, true);
        ::chmod(registry.Dir().Path().c_str(), 0755);
        EXPECT_EQ(failed, 0);
        // Reading left nothing behind: no log, no shared-memory file.
        EXPECT_EQ(Listing(registry.Dir().Path()), std::vector<std::string>{"user.db"});
        EXPECT_TRUE(ReadText(hive) == bytes);
    }
}

TEST(RegistryHives, AMissingHiveReadsAsEmptyAndIsMadeByTheFirstWrite)
{
    ScopedRegistryDir registry;
    HKEY key = nullptr;
    // Without a hive file the key is simply not found; that is no database error, and the
    // enumeration below sees an empty root.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Any", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    char name[16];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(HKEY_CURRENT_USER, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    std::string path, problem;
    // The hive counts as writable although its file does not exist yet. The check fills in the
    // path it would have, and must not create it, as the next line confirms.
    EXPECT_EQ(RegCheckHive(HKEY_CURRENT_USER, true, &path, &problem), ERROR_SUCCESS) << problem;
    EXPECT_TRUE(std::filesystem::is_empty(registry.Dir().Path()));
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Any", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Any", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegistryHives, ATransactionIsSeenWholeOrNotAtAll)
{
    ScopedRegistryDir registry;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Set", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto value = [&](const char* name) {
        char text[8] = {};
        DWORD size = sizeof text;
        return RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS
                   ? std::string(text)
                   : std::string("<none>");
    };
    auto set = [&](const char* name, const char* text) {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>(std::strlen(text) + 1));
    };
    {
        RegistryTransaction tx;
        // The second argument asks for a transaction that may write; the last block below passes
        // false and has its write refused.
        ASSERT_EQ(tx.Begin(HKEY_CURRENT_USER, true), ERROR_SUCCESS);
        EXPECT_EQ(set("a", "1"), ERROR_SUCCESS);
        EXPECT_EQ(set("b", "2"), ERROR_SUCCESS);
        EXPECT_EQ(value("a"), "1");  // this thread sees its own writes
        // Another process sees nothing until the commit.
        EXPECT_EQ(InChild([] {
                      // The fork copied the parent's open SQLite connection and its transaction,
                      // and SQLite does not allow a connection to be carried across a fork. The
                      // child drops it and opens its own.
                      RegistryReleaseAll();
                      HKEY other = nullptr;
                      // The key was made before the transaction and must be found, while the value
                      // "a" is still uncommitted and must be missing.
                      return RegOpenKeyExA(HKEY_CURRENT_USER, "Set", 0, KEY_READ, &other) == ERROR_SUCCESS &&
                                     RegQueryValueExA(other, "a", nullptr, nullptr, nullptr, nullptr) ==
                                         ERROR_FILE_NOT_FOUND
                                 ? 0
                                 : 1;
                  }),
                  0);
        // A failing call inside rolls back only itself.
        EXPECT_EQ(RegDeleteValueA(key, "missing"), ERROR_FILE_NOT_FOUND);
        // Both writes must still be there to commit, although the deletion before this failed.
        EXPECT_EQ(tx.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(value("a"), "1");
    EXPECT_EQ(value("b"), "2");
    {
        RegistryTransaction tx;
        // Begin also takes an ordinary key handle in place of a root.
        ASSERT_EQ(tx.Begin(key, true), ERROR_SUCCESS);
        EXPECT_EQ(set("a", "9"), ERROR_SUCCESS);
    }  // never committed
    // Leaving the block without Commit discarded the 9, so the value committed earlier is back.
    EXPECT_EQ(value("a"), "1");
    {
        RegistryTransaction tx;
        ASSERT_EQ(tx.Begin(HKEY_CURRENT_USER, false), ERROR_SUCCESS);
        EXPECT_EQ(value("b"), "2");
        EXPECT_EQ(set("b", "3"), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(value("b"), "2");
    RegCloseKey(key);
}

TEST_F(RegistryTest, ThreadsShareHandles)
{
    HKEY shared = Create(HKEY_CURRENT_USER, "Threads");
    constexpr int kThreads = 4;
    constexpr int kValues = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value, because the loop changes it while the threads run. It
        // goes into each name, as in "t2_17", so no two threads write the same value.
        threads.emplace_back([this, shared, t] {
            for (int i = 0; i < kValues; ++i) {
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(SetString(shared, name.c_str(), name), ERROR_SUCCESS);
                // Adds a subkey through a handle of its own while the other threads write through
                // the shared one, so handles are opened and closed during those writes.
                HKEY own = Create(HKEY_CURRENT_USER, ("Threads\\" + name).c_str());
                EXPECT_EQ(RegCloseKey(own), ERROR_SUCCESS);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads with 100 names each make 400 values and 400 subkeys; a smaller count would mean
    // that a write was lost.
    EXPECT_EQ(ValueNames(shared).size(), size_t{kThreads * kValues});
    EXPECT_EQ(SubkeyNames(shared).size(), size_t{kThreads * kValues});
    RegCloseKey(shared);
}

// Two processes write into the same key at once, one through a handle it keeps,
// one opening the key for every value; every value survives. The parent opens
// nothing before the fork, so each child is a process of its own, as two
// programs would be.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kValues = 300;
    // The pipe serves as a starting gate: nothing is ever written to it, and closing its write end
    // releases the children.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);

    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must close its own copy of the write end, or its read below would never
            // see the end of the pipe.
            close(gate[1]);
            char go;
            // Blocks until no process holds the write end any more. The read then returns 0, which
            // counts as the start; a negative result is an error.
            if (read(gate[0], &go, 1) < 0) _exit(2);
            int failures = 0;
            HKEY kept = nullptr;
            if (p == 0)
                failures += RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Concurrent", 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &kept, nullptr) != ERROR_SUCCESS;
            for (int i = 0; i < kValues; ++i) {
                const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (p == 0) {
                    failures += SetString(kept, name.c_str(), name) != ERROR_SUCCESS;
                } else {
                    HKEY key = nullptr;
                    // The other spelling of the path must lead to the same key, or the values
                    // would end up in two places and the count at the end would be 300.
                    failures += RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\CONCURRENT", 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS;
                    failures += SetString(key, name.c_str(), name) != ERROR_SUCCESS;
                    failures += RegCloseKey(key) != ERROR_SUCCESS;
                }
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // both start now
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Concurrent", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Two writers with 300 values each, so 600.
    EXPECT_EQ(ValueNames(key).size(), size_t{2 * kValues});
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            Value read;
            ASSERT_EQ(Query(key, name.c_str(), &read), ERROR_SUCCESS) << name;
            // SetString stored the terminator too, so it belongs to the expected bytes.
            EXPECT_EQ(read.data, name + '\0');
        }
    }
    RegCloseKey(key);
}

}  // namespace
