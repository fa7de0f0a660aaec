// Looking into a registry hive's database beside the registry's own
// connection: running a statement on it, and counting every row written to
// it from some moment on, with triggers.
#pragma once
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

inline void RunOnHive(const std::string& hive, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(hive.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

inline void CountHiveWrites(const std::string& hive)
{
    std::string sql = "CREATE TABLE writes(n INTEGER);";
    for (const char* table : {"reg_keys", "reg_values"})
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            sql += std::string("CREATE TRIGGER count_") + change + "_" + table + " AFTER " + change + " ON " + table +
                   " BEGIN INSERT INTO writes VALUES(1); END;";
    RunOnHive(hive, sql);
}

// Rows written since CountHiveWrites; -1 when the hive cannot tell.
inline int HiveWrites(const std::string& hive)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT count(*) FROM writes",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : -1;
                return 0;
            },
            &count, nullptr);
    sqlite3_close(db);
    return count;
}
