// What a filter writes to the user's registry key when it goes: its settings
// when they changed, and never defaults over stored values it could not read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "effects/Lens.h"
#include "frame/IQMMCommon.h"
#include "tests/platform/temp_dir.h"

namespace {
const char kKey[] = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Lens";

std::string HivePath() { return std::string(std::getenv("KALEIDOS_REGISTRY_DIR")) + "/user.db"; }

// Runs one statement on the hive file beside the registry's own connection.
void OnHive(const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(HivePath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Every row written to the hive from now on, counted by triggers.
void CountWrites()
{
    std::string sql = "CREATE TABLE writes(n INTEGER);";
    for (const char* table : {"reg_keys", "reg_values"})
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            sql += std::string("CREATE TRIGGER count_") + change + "_" + table + " AFTER " + change + " ON " + table +
                   " BEGIN INSERT INTO writes VALUES(1); END;";
    OnHive(sql.c_str());
}

int Writes()
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open(HivePath().c_str(), &db) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT count(*) FROM writes",
            [](void* out, int, char** v, char**) {
                *static_cast<int*>(out) = std::atoi(v[0]);
                return 0;
            },
            &count, nullptr);
    sqlite3_close(db);
    return count;
}

void Store(const std::map<std::string, std::string>& values)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, text] : values)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

std::string Stored(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[32] = {};
    DWORD size = sizeof text - 1;
    const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? text : "<none>";
}

std::map<std::string, std::string> WholeSet()
{
    return {{"Lens_Enabled", "1"}, {"Effect_Area_Enabled", "0"}, {"Keep_Original_Surroundings", "1"},
            {"Left", "0"},         {"Top", "0"},                 {"Right", "100"},
            {"Bottom", "100"},     {"Refraction", "77"}};
}

struct CommitCase {
    const char* what;
    std::optional<std::map<std::string, std::string>> stored;
    bool change;          // a put before the filter goes
    bool explicitCommit;  // CommitSettings before it goes
    bool writes;
    const char* refraction;  // stored afterwards
};

TEST(SettingsCommit, AFilterWritesOnlyWhatChangedAndNeverOverValuesItCouldNotRead)
{
    auto with = [](const char* name, const char* text) {
        auto set = WholeSet();
        if (text)
            set[name] = text;
        else
            set.erase(name);
        return set;
    };
    const CommitCase cases[] = {
        {"nothing stored, nothing changed", std::nullopt, false, false, false, "<no key>"},
        {"nothing stored, changed", std::nullopt, true, false, true, "55"},
        {"the whole set, nothing changed", WholeSet(), false, false, false, "77"},
        {"the whole set, changed", WholeSet(), true, false, true, "55"},
        {"a value that does not parse, changed", with("Right", "ten"), true, false, false, "77"},
        {"an empty value, changed", with("Top", ""), true, false, false, "77"},
        {"a value missing, changed", with("Top", nullptr), true, false, false, "77"},
        {"a value that does not parse, saved on purpose", with("Right", "ten"), true, true, true, "55"},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedRegistryDir registry;
        HKEY other = nullptr;
        // The hive exists, so writes can be counted from the start.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &other, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(other);
        if (c.stored) Store(*c.stored);
        CountWrites();

        HRESULT hr = S_OK;
        CUnknown* made = CQLensFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        made->NonDelegatingAddRef();
        auto* lens = dynamic_cast<CQLensFilter*>(made);
        if (c.change) lens->put_Refraction(55);
        if (c.explicitCommit) {
            EXPECT_EQ(static_cast<IQMMCommon*>(lens)->CommitSettings(), S_OK);
        }
        made->NonDelegatingRelease();

        EXPECT_EQ(Writes() > 0, c.writes) << Writes();
        EXPECT_EQ(Stored("Refraction"), c.refraction);
    }
}

TEST(SettingsCommit, ADamagedRegistryIsNeverWrittenOver)
{
    ScopedRegistryDir registry;
    const std::string damaged(8192, 'k');
    WriteText(HivePath(), damaged);
    HRESULT hr = S_OK;
    CUnknown* made = CQLensFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    made->NonDelegatingAddRef();
    auto* lens = dynamic_cast<CQLensFilter*>(made);
    EXPECT_EQ(static_cast<IQMMCommon*>(lens)->LoadSettings(), E_FAIL);
    lens->put_Refraction(55);
    EXPECT_EQ(static_cast<IQMMCommon*>(lens)->CommitSettings(), E_FAIL);
    made->NonDelegatingRelease();
    EXPECT_EQ(ReadText(HivePath()), damaged);
}
}  // namespace
