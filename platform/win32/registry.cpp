#include "platform/win32/registry.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

HKEY__ g_registryClassesRoot{};
HKEY__ g_registryCurrentUser{};
HKEY__ g_registryLocalMachine{};

namespace {

namespace fs = std::filesystem;

using KeyId = sqlite3_int64;
constexpr KeyId kRootKey = 1;
// Stands for a key that does not exist: no row ever has id 0.
constexpr KeyId kNoKey = 0;

// Writers wait this long for another process's transaction before giving up.
constexpr int kBusyTimeoutMs = 30000;

// The statements are fixed text; names and data only ever travel as bound
// parameters.
constexpr const char* kSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER,"
    "  name TEXT NOT NULL COLLATE NOCASE);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_child ON reg_keys(parent, name);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, name));"
    "INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES(1, NULL, '');"
    "COMMIT;";

// Every key below ?1, ?1 included, then its values or its keys (all but ?2).
// UNION keeps a damaged parent chain from looping.
constexpr const char* kDeleteTreeValues =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
    "DELETE FROM reg_values WHERE key IN tree";
constexpr const char* kDeleteTreeKeys =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
    "DELETE FROM reg_keys WHERE id IN tree AND id <> ?2";

// A failed SQLite call; the Reg* function turns it into a Win32 code.
struct SqlFailure {
    int rc;
};
// A Win32 result decided deep inside an operation.
struct RegFailure {
    LONG code;
};

void Check(int rc)
{
    if (rc != SQLITE_OK) throw SqlFailure{rc};
}

LONG FromSqlite(int rc, bool write)
{
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:  // a database of another shape: missing tables or columns
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
    case SQLITE_FORMAT:
        return ERROR_BADDB;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_TOOBIG:
        return ERROR_INVALID_PARAMETER;
    default:  // busy past the timeout, I/O errors, a full disk
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// Percent-escapes a path for a "file:" URI, so no byte of it reads as a
// query or an escape.
std::string FileUri(const std::string& path, const char* query)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?" + query;
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Whether this process may create or change the hive file: the file (or, for
// a missing one, the nearest existing directory above it) and the directory
// that holds its write-ahead log must both be writable.
bool CanWrite(const std::string& path, bool exists)
{
    if (exists) return ::access(path.c_str(), W_OK) == 0 && ::access(DirectoryOf(path).c_str(), W_OK) == 0;
    fs::path at = fs::path(path).parent_path();
    std::error_code ec;
    while (!at.empty() && !fs::exists(at, ec)) at = at.parent_path();
    return !at.empty() && ::access(at.c_str(), W_OK) == 0;
}

// What is wrong with a hive, for the Reg* result and for a program's report.
struct HiveFault {
    int rc;             // the SQLite code that stands for it
    std::string what;   // "is not a registry database (file is not a database)"
};

// One hive file and this process's connection to it.
class Hive {
public:
    explicit Hive(std::string path) : m_path(std::move(path)) {}
    // Only RegistryReleaseAll ends a hive; a forked child leaves its parent's connection alone.
    ~Hive() { Close(); }
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    // Recursive: the operations inside a RegistryTransaction take it again.
    std::recursive_mutex& Lock() { return m_lock; }
    const std::string& Path() const { return m_path; }

    // Call with Lock() held. Opens the file on first use, after a fork (the
    // parent's connection is left untouched, never used or closed), when the
    // file was removed or replaced, so writes never go to an unlinked file, and
    // when a write needs more than the connection it has. A missing hive reads
    // as an empty one and is only created by a write; a hive this process may
    // not write is opened read-only, and writes to it are refused.
    sqlite3* Connection(bool write)
    {
        if (m_batchDepth > 0) {
            if (write && !m_batchWrites) throw SqlFailure{SQLITE_READONLY};
            return m_db;
        }
        struct stat st {};
        const bool present = ::stat(m_path.c_str(), &st) == 0;
        if (m_db && m_pid == ::getpid() && (!write || m_writable) &&
            (m_empty ? !present : present && st.st_dev == m_dev && st.st_ino == m_ino))
            return m_db;
        Close();
        Open(write);
        return m_db;
    }

    // Set up by RegistryTransaction, with Lock() held for its whole life.
    int BatchDepth() const { return m_batchDepth; }
    void EnterBatch(bool write)
    {
        if (m_batchDepth++ == 0) m_batchWrites = write;
    }
    void LeaveBatch() { --m_batchDepth; }

    // Why the hive cannot be read, or with `write` written, in words; empty
    // when it can. Creates nothing. Call with Lock() held.
    std::string Problem(bool write, LONG* code)
    {
        *code = ERROR_SUCCESS;
        try {
            Connection(false);
            struct stat st {};
            if (write && !CanWrite(m_path, ::stat(m_path.c_str(), &st) == 0)) {
                *code = ERROR_ACCESS_DENIED;
                return "is read-only to this user";
            }
            return std::string();
        } catch (const HiveFault& fault) {
            *code = FromSqlite(fault.rc, false);
            return fault.what;
        } catch (const SqlFailure& failure) {
            *code = FromSqlite(failure.rc, false);
            return sqlite3_errstr(failure.rc);
        }
    }

private:
    void Close()
    {
        if (m_db && m_pid == ::getpid()) sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    [[noreturn]] void Fail(int rc, const std::string& what, sqlite3* db)
    {
        sqlite3_close_v2(db);
        throw HiveFault{rc, what};
    }

    void Open(bool write)
    {
        struct stat link {};
        struct stat st {};
        const bool named = ::lstat(m_path.c_str(), &link) == 0;
        const bool present = ::stat(m_path.c_str(), &st) == 0;
        if (named && !present && S_ISLNK(link.st_mode))
            throw HiveFault{SQLITE_CANTOPEN, "is a symbolic link to a file that does not exist"};
        if (present && S_ISDIR(st.st_mode)) throw HiveFault{SQLITE_CANTOPEN, "is a directory, not a file"};
        if (present && !S_ISREG(st.st_mode)) throw HiveFault{SQLITE_CANTOPEN, "is not a regular file"};
        if (present && ::access(m_path.c_str(), R_OK) != 0)
            throw HiveFault{SQLITE_PERM, std::string("cannot be read: ") + std::strerror(errno)};
        const bool writable = CanWrite(m_path, present);
        if (write && !writable) throw SqlFailure{SQLITE_READONLY};

        sqlite3* db = nullptr;
        int rc;
        bool empty = false;
        if (!present && !write) {
            // Nothing stored yet: reads see an empty registry, and no file is made.
            rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            empty = true;
        } else if (!present || writable) {
            if (!present) {
                std::error_code ec;
                fs::create_directories(DirectoryOf(m_path), ec);
                if (ec) throw SqlFailure{ec == std::errc::permission_denied ? SQLITE_PERM : SQLITE_CANTOPEN};
            }
            rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | (present ? 0 : SQLITE_OPEN_CREATE),
                                 nullptr);
        } else {
            // A log that still holds transactions must be read through; without
            // one the file alone is the whole hive, read without the shared-memory
            // file a directory we may not write could not take.
            struct stat wal {};
            const std::string log = m_path + "-wal";
            const bool logged = ::stat(log.c_str(), &wal) == 0 && wal.st_size > 0;
            rc = sqlite3_open_v2(FileUri(m_path, logged ? "mode=ro" : "mode=ro&immutable=1").c_str(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        }
        if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (rc != SQLITE_OK) Fail(rc, sqlite3_errstr(rc), db);
        if (!empty && !Prepare(db, writable)) {
            // A file without tables that may not be written reads as an empty registry.
            sqlite3_close_v2(db);
            db = nullptr;
            rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) Fail(rc, sqlite3_errstr(rc), db);
            empty = true;
        }

        if (present && ::stat(m_path.c_str(), &st) != 0) Fail(SQLITE_CANTOPEN, "was removed while it was opened", db);
        m_db = db;
        m_pid = ::getpid();
        m_writable = writable && !empty;
        m_empty = empty;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }

    // Checks an existing file and sets a new one up; false for a file without
    // tables that may not be written. Switching a fresh file to WAL and
    // creating its schema can meet another process doing the same; SQLite may
    // then answer busy without waiting, so those steps are retried for as long
    // as the busy timeout.
    bool Prepare(sqlite3* db, bool writable)
    {
        for (int waited = 0;; waited += 5) {
            int tables = 0;
            int rc = CountTables(db, &tables);
            if (rc == SQLITE_OK && tables == 0 && writable) {
                // A new file, or one a killed run left before its schema was in.
                rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK) continue;  // and check what is there now
            }
            const int primary = rc & 0xFF;
            if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && waited < kBusyTimeoutMs) {
                ::usleep(5000);
                continue;
            }
            if (primary == SQLITE_NOTADB) Fail(rc, "is not a registry database (file is not a database)", db);
            if (primary == SQLITE_CORRUPT) Fail(rc, "is damaged (database disk image is malformed)", db);
            if (rc != SQLITE_OK) Fail(rc, sqlite3_errstr(rc), db);
            if (tables == 0) return false;
            break;
        }
        if (!Shaped(db)) Fail(SQLITE_SCHEMA, "is not a registry database (it holds other tables)", db);
        char* message = nullptr;
        std::string verdict;
        const int rc = sqlite3_exec(
            db, "PRAGMA quick_check(1)",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &verdict, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK || verdict != "ok")
            Fail(SQLITE_CORRUPT, "is damaged (" + (rc != SQLITE_OK ? std::string(sqlite3_errstr(rc)) : verdict) + ")",
                 db);
        // Only a sound registry is ever changed, even in how it keeps its log.
        if (writable) {
            const int mode = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (mode != SQLITE_OK) Fail(mode, sqlite3_errstr(mode), db);
        }
        return true;
    }

    static int CountTables(sqlite3* db, int* tables)
    {
        return sqlite3_exec(
            db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
                return 0;
            },
            tables, nullptr);
    }

    // Whether both tables are there with the columns the statements use.
    static bool Shaped(sqlite3* db)
    {
        std::string columns;
        const int rc = sqlite3_exec(
            db,
            "SELECT m.name || '.' || p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
            "WHERE m.type = 'table' AND m.name IN ('reg_keys', 'reg_values') ORDER BY 1",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += std::string(values[0] ? values[0] : "") + " ";
                return 0;
            },
            &columns, nullptr);
        return rc == SQLITE_OK && columns == "reg_keys.id reg_keys.name reg_keys.parent reg_values.data "
                                             "reg_values.key reg_values.name reg_values.type ";
    }

    std::string m_path;
    std::recursive_mutex m_lock;
    sqlite3* m_db = nullptr;
    pid_t m_pid = 0;
    bool m_writable = false;
    bool m_empty = false;  // an in-memory stand-in for a hive not made yet
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    int m_batchDepth = 0;
    bool m_batchWrites = false;
};

// Holds the hive's lock for one SQLite transaction; rolls back unless
// committed. Inside a RegistryTransaction it is a savepoint of that one.
class Transaction {
public:
    Transaction(Hive& hive, bool write) : m_guard(hive.Lock()), m_db(hive.Connection(write)), m_nested(hive.BatchDepth() > 0)
    {
        Check(sqlite3_exec(m_db, m_nested ? "SAVEPOINT reg" : write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr,
                           nullptr));
        m_open = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction()
    {
        if (m_open)
            sqlite3_exec(m_db, m_nested ? "ROLLBACK TO reg; RELEASE reg" : "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        Check(sqlite3_exec(m_db, m_nested ? "RELEASE reg" : "COMMIT", nullptr, nullptr, nullptr));
        m_open = false;
    }
    sqlite3* Db() const { return m_db; }

private:
    std::lock_guard<std::recursive_mutex> m_guard;
    sqlite3* m_db;
    bool m_nested;
    bool m_open = false;
};

class Statement {
public:
    Statement(const Transaction& tx, const char* sql)
    {
        Check(sqlite3_prepare_v2(tx.Db(), sql, -1, &m_stmt, nullptr));
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    Statement& Bind(int index, sqlite3_int64 value)
    {
        Check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& Bind(int index, std::string_view text)
    {
        if (text.size() > INT_MAX) throw SqlFailure{SQLITE_TOOBIG};
        // A null pointer would bind SQL NULL rather than an empty name.
        Check(sqlite3_bind_text(m_stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, const BYTE* data, DWORD size)
    {
        if (size > INT_MAX) throw SqlFailure{SQLITE_TOOBIG};
        if (size == 0)
            Check(sqlite3_bind_zeroblob(m_stmt, index, 0));
        else
            Check(sqlite3_bind_blob(m_stmt, index, data, static_cast<int>(size), SQLITE_TRANSIENT));
        return *this;
    }
    // True when a row is ready.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqlFailure{rc};
    }
    sqlite3_int64 Int(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string_view Text(int column)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return text ? std::string_view(text, static_cast<size_t>(size)) : std::string_view();
    }
    std::string_view Blob(int column)
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool KeyExists(const Transaction& tx, KeyId id)
{
    Statement q(tx, "SELECT 1 FROM reg_keys WHERE id = ?1");
    return q.Bind(1, id).Step();
}

KeyId FindChild(const Transaction& tx, KeyId parent, std::string_view name)
{
    Statement q(tx, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2");
    return q.Bind(1, parent).Bind(2, name).Step() ? q.Int(0) : kNoKey;
}

KeyId AddChild(const Transaction& tx, KeyId parent, std::string_view name)
{
    Statement q(tx, "INSERT INTO reg_keys(parent, name) VALUES(?1, ?2)");
    q.Bind(1, parent).Bind(2, name).Step();
    return sqlite3_last_insert_rowid(tx.Db());
}

// ---- hives and handles ----

bool RegistryDirectory(std::string* dir)
{
    if (const char* env = std::getenv("KALEIDOS_REGISTRY_DIR"); env && *env) {
        *dir = env;
        return true;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        *dir = std::string(xdg) + "/kaleidos/registry";
        return true;
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return false;
    *dir = home + "/.config/kaleidos/registry";
    return true;
}

class HiveCache {
public:
    LONG Get(bool machine, std::shared_ptr<Hive>* hive)
    {
        std::string dir;
        if (!RegistryDirectory(&dir)) return ERROR_CANTOPEN;
        std::error_code ec;
        // Absolute, so SQLite never reads the name as a "file:" URI.
        fs::path file = fs::absolute(fs::path(dir) / (machine ? "machine.db" : "user.db"), ec);
        if (ec) return ERROR_CANTOPEN;
        const std::string path = file.lexically_normal().string();

        std::lock_guard<std::mutex> guard(m_lock);
        auto& entry = m_hives[path];
        if (!entry) entry = std::make_shared<Hive>(path);
        *hive = entry;
        return ERROR_SUCCESS;
    }

    void Clear()
    {
        std::unordered_map<std::string, std::shared_ptr<Hive>> gone;
        std::lock_guard<std::mutex> guard(m_lock);
        gone.swap(m_hives);
    }

private:
    std::mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<Hive>> m_hives;
};

struct OpenKey {
    std::shared_ptr<Hive> hive;
    KeyId id = kNoKey;
};

bool IsPredefined(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

class HandleTable {
public:
    HKEY Add(OpenKey key)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        do {
            m_next += 8;
        } while (m_next == 0 || IsPredefined(ToHandle(m_next)) || m_keys.count(m_next) != 0);
        m_keys.emplace(m_next, std::move(key));
        return ToHandle(m_next);
    }
    bool Find(HKEY handle, OpenKey* key)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_keys.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_keys.end()) return false;
        *key = it->second;
        return true;
    }
    bool Remove(HKEY handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_keys.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
    }

    void Clear()
    {
        std::unordered_map<uintptr_t, OpenKey> gone;
        std::lock_guard<std::mutex> guard(m_lock);
        gone.swap(m_keys);
    }

private:
    static HKEY ToHandle(uintptr_t token) { return reinterpret_cast<HKEY>(token); }

    std::mutex m_lock;
    std::unordered_map<uintptr_t, OpenKey> m_keys;
    uintptr_t m_next = 0;
};

// Never destroyed, so a handle closed during static destruction still finds
// its table. They live in static storage rather than on the heap, so a module
// that unloads leaves nothing behind once RegistryReleaseAll has emptied them.
template <class T>
T& StaticInstance()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* instance = new (storage) T;
    return *instance;
}
HiveCache& Hives() { return StaticInstance<HiveCache>(); }
HandleTable& Handles() { return StaticInstance<HandleTable>(); }

// What a handle stands for: an opened key, or a predefined root resolved
// inside each transaction.
struct Target {
    std::shared_ptr<Hive> hive;
    KeyId id = kNoKey;
    bool predefined = false;
    bool classesRoot = false;
};

LONG Resolve(HKEY handle, Target* target)
{
    if (IsPredefined(handle)) {
        target->predefined = true;
        target->classesRoot = handle == HKEY_CLASSES_ROOT;
        target->id = kRootKey;
        return Hives().Get(handle != HKEY_CURRENT_USER, &target->hive);
    }
    OpenKey key;
    if (!handle || !Handles().Find(handle, &key)) return ERROR_INVALID_HANDLE;
    target->hive = std::move(key.hive);
    target->id = key.id;
    return ERROR_SUCCESS;
}

// The target's key inside a transaction. HKEY_CLASSES_ROOT is created when a
// write needs it; a read of a missing one sees an empty key (kNoKey).
KeyId CurrentKey(const Transaction& tx, const Target& target, bool create)
{
    if (!target.predefined) {
        if (!KeyExists(tx, target.id)) throw RegFailure{ERROR_KEY_DELETED};
        return target.id;
    }
    if (!target.classesRoot) return kRootKey;
    KeyId id = kRootKey;
    for (std::string_view name : {std::string_view("SOFTWARE"), std::string_view("Classes")}) {
        KeyId child = FindChild(tx, id, name);
        if (child == kNoKey) {
            if (!create) return kNoKey;
            child = AddChild(tx, id, name);
        }
        id = child;
    }
    return id;
}

// Splits a subkey path into its names. One trailing backslash is allowed.
LONG SplitPath(LPCSTR path, std::vector<std::string_view>* names)
{
    names->clear();
    if (!path || !*path) return ERROR_SUCCESS;
    std::string_view rest(path);
    if (rest.front() == '\\') return ERROR_BAD_PATHNAME;
    if (rest.back() == '\\') rest.remove_suffix(1);
    while (true) {
        const size_t sep = rest.find('\\');
        const std::string_view name = rest.substr(0, sep);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        names->push_back(name);
        if (sep == std::string_view::npos) return ERROR_SUCCESS;
        rest.remove_prefix(sep + 1);
    }
}

// The key at names below id, or kNoKey.
KeyId Walk(const Transaction& tx, KeyId id, const std::vector<std::string_view>& names)
{
    for (std::string_view name : names) {
        if (id == kNoKey) break;
        id = FindChild(tx, id, name);
    }
    return id;
}

std::string_view ValueName(LPCSTR name) { return name ? std::string_view(name) : std::string_view(); }

// Runs one Reg* operation, turning failures raised inside it into Win32 codes.
template <class Body>
LONG Guarded(bool write, Body&& body) noexcept
{
    try {
        return body();
    } catch (const RegFailure& failure) {
        return failure.code;
    } catch (const SqlFailure& failure) {
        return FromSqlite(failure.rc, write);
    } catch (const HiveFault& fault) {
        return FromSqlite(fault.rc, write);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

enum class Access {
    Read,
    Write,
    // Writes that may need HKEY_CLASSES_ROOT's own key made first.
    WriteCreating,
};

// What an operation works on: its transaction, the handle's key (kNoKey for a
// missing HKEY_CLASSES_ROOT) and the names of the subkey path it was given.
struct Scope {
    Transaction& tx;
    KeyId key;
    const std::vector<std::string_view>& names;
    const std::shared_ptr<Hive>& hive;
};

// Runs body(scope) in one transaction on hKey's key.
template <class Body>
LONG WithKey(HKEY hKey, LPCSTR lpSubKey, Access access, Body&& body) noexcept
{
    const bool write = access != Access::Read;
    return Guarded(write, [&]() -> LONG {
        std::vector<std::string_view> names;
        Target target;
        if (LONG rc = SplitPath(lpSubKey, &names)) return rc;
        if (LONG rc = Resolve(hKey, &target)) return rc;
        Transaction tx(*target.hive, write);
        const KeyId key = CurrentKey(tx, target, access == Access::WriteCreating);
        return body(Scope{tx, key, names, target.hive});
    });
}

// Copies a name into a caller's buffer of *size characters; on success *size
// becomes its length without the terminator.
LONG CopyName(std::string_view name, LPSTR buffer, LPDWORD size)
{
    if (name.size() >= *size) return ERROR_MORE_DATA;
    if (!name.empty()) std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Reports a value's type and bytes the way RegQueryValueExA and RegEnumValueA
// do: a null buffer asks for the size, a short one gets ERROR_MORE_DATA.
LONG CopyData(DWORD type, std::string_view data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (data.size() > UINT32_MAX) return ERROR_BADDB;
    const auto size = static_cast<DWORD>(data.size());
    if (lpType) *lpType = type;
    if (!lpcbData) return ERROR_SUCCESS;
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData && size) std::memcpy(lpData, data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions, REGSAM,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (!lpSubKey || dwOptions != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, lpSubKey, Access::WriteCreating, [&](const Scope& s) -> LONG {
        KeyId id = s.key;
        bool created = false;
        for (std::string_view name : s.names) {
            KeyId child = FindChild(s.tx, id, name);
            if (child == kNoKey) {
                child = AddChild(s.tx, id, name);
                created = true;
            }
            id = child;
        }
        s.tx.Commit();
        *phkResult = Handles().Add(OpenKey{s.hive, id});
        if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return WithKey(hKey, lpSubKey, Access::Read, [&](const Scope& s) -> LONG {
        const KeyId id = Walk(s.tx, s.key, s.names);
        if (id == kNoKey) return ERROR_FILE_NOT_FOUND;
        *phkResult = Handles().Add(OpenKey{s.hive, id});
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey)
{
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    return Guarded(false, [&]() -> LONG {
        return hKey && Handles().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, nullptr, Access::Read, [&](const Scope& s) -> LONG {
        Statement q(s.tx, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2");
        if (!q.Bind(1, s.key).Bind(2, ValueName(lpValueName)).Step()) return ERROR_FILE_NOT_FOUND;
        return CopyData(static_cast<DWORD>(q.Int(0)), q.Blob(1), lpType, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, nullptr, Access::WriteCreating, [&](const Scope& s) -> LONG {
        Statement q(s.tx,
                    "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
        q.Bind(1, s.key).Bind(2, ValueName(lpValueName)).Bind(3, sqlite3_int64{dwType}).BindBlob(4, lpData, cbData);
        q.Step();
        s.tx.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    return WithKey(hKey, nullptr, Access::Write, [&](const Scope& s) -> LONG {
        Statement(s.tx, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2")
            .Bind(1, s.key)
            .Bind(2, ValueName(lpValueName))
            .Step();
        if (sqlite3_changes(s.tx.Db()) == 0) return ERROR_FILE_NOT_FOUND;
        s.tx.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, lpSubKey, Access::Write, [&](const Scope& s) -> LONG {
        if (s.names.empty() && IsPredefined(hKey)) return ERROR_ACCESS_DENIED;
        const KeyId id = Walk(s.tx, s.key, s.names);
        if (id == kNoKey) return ERROR_FILE_NOT_FOUND;
        {
            Statement children(s.tx, "SELECT 1 FROM reg_keys WHERE parent = ?1 LIMIT 1");
            if (id == kRootKey || children.Bind(1, id).Step()) return ERROR_ACCESS_DENIED;
        }
        Statement(s.tx, "DELETE FROM reg_values WHERE key = ?1").Bind(1, id).Step();
        Statement(s.tx, "DELETE FROM reg_keys WHERE id = ?1").Bind(1, id).Step();
        s.tx.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey)
{
    return WithKey(hKey, lpSubKey, Access::Write, [&](const Scope& s) -> LONG {
        const KeyId id = Walk(s.tx, s.key, s.names);
        if (id == kNoKey) return s.names.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        // Without a subkey the key itself stays, emptied.
        const KeyId keep = s.names.empty() ? id : kNoKey;
        Statement(s.tx, kDeleteTreeValues).Bind(1, id).Step();
        Statement(s.tx, kDeleteTreeKeys).Bind(1, id).Bind(2, keep).Step();
        s.tx.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, nullptr, Access::Read, [&](const Scope& s) -> LONG {
        Statement q(s.tx, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name, id LIMIT 1 OFFSET ?2");
        if (!q.Bind(1, s.key).Bind(2, sqlite3_int64{dwIndex}).Step()) return ERROR_NO_MORE_ITEMS;
        if (LONG rc = CopyName(q.Text(0), lpName, lpcchName)) return rc;
        if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = '\0';
        if (lpcchClass) *lpcchClass = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, nullptr, Access::Read, [&](const Scope& s) -> LONG {
        Statement q(s.tx, "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
        if (!q.Bind(1, s.key).Bind(2, sqlite3_int64{dwIndex}).Step()) return ERROR_NO_MORE_ITEMS;
        if (LONG rc = CopyName(q.Text(0), lpValueName, lpcchValueName)) return rc;
        return CopyData(static_cast<DWORD>(q.Int(1)), q.Blob(2), lpType, lpData, lpcbData);
    });
}

void RegistryReleaseAll()
{
    Handles().Clear();
    Hives().Clear();
}

namespace {
// The registry belongs to the process's one platform library, shared by the
// module and its host: its connections and handles go when this library
// does, never when one module unloads.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { RegistryReleaseAll(); }
} g_releaseAtUnload;
}  // namespace

struct RegistryTransaction::State {
    std::shared_ptr<Hive> hive;
    std::unique_lock<std::recursive_mutex> lock;
    sqlite3* db = nullptr;
    bool nested = false;
};

RegistryTransaction::RegistryTransaction() = default;

RegistryTransaction::~RegistryTransaction()
{
    if (!m_state) return;
    sqlite3_exec(m_state->db, m_state->nested ? "ROLLBACK TO regtx; RELEASE regtx" : "ROLLBACK", nullptr, nullptr,
                 nullptr);
    m_state->hive->LeaveBatch();
}

LONG RegistryTransaction::Begin(HKEY hKey, bool write)
{
    if (m_state) return ERROR_INVALID_PARAMETER;
    return Guarded(write, [&]() -> LONG {
        Target target;
        if (LONG rc = Resolve(hKey, &target)) return rc;
        auto state = std::make_unique<State>();
        state->hive = target.hive;
        state->lock = std::unique_lock<std::recursive_mutex>(state->hive->Lock());
        state->db = state->hive->Connection(write);
        state->nested = state->hive->BatchDepth() > 0;
        Check(sqlite3_exec(state->db, state->nested ? "SAVEPOINT regtx" : write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr,
                           nullptr, nullptr));
        state->hive->EnterBatch(write);
        m_state = std::move(state);
        return ERROR_SUCCESS;
    });
}

LONG RegistryTransaction::Commit()
{
    if (!m_state) return ERROR_INVALID_PARAMETER;
    const LONG rc = Guarded(true, [&]() -> LONG {
        Check(sqlite3_exec(m_state->db, m_state->nested ? "RELEASE regtx" : "COMMIT", nullptr, nullptr, nullptr));
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;  // the destructor rolls back
    m_state->hive->LeaveBatch();
    m_state.reset();
    return ERROR_SUCCESS;
}

LONG RegCheckHive(HKEY hKey, bool write, std::string* path, std::string* problem)
{
    if (!IsPredefined(hKey) || !path || !problem) return ERROR_INVALID_PARAMETER;
    path->clear();
    problem->clear();
    return Guarded(false, [&]() -> LONG {
        Target target;
        if (LONG rc = Resolve(hKey, &target)) {
            *problem = "has no place: neither KALEIDOS_REGISTRY_DIR, XDG_CONFIG_HOME nor a home directory is set";
            return rc;
        }
        std::lock_guard<std::recursive_mutex> guard(target.hive->Lock());
        *path = target.hive->Path();
        LONG code = ERROR_SUCCESS;
        *problem = target.hive->Problem(write, &code);
        return code;
    });
}
