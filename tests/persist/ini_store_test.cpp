/*
 * Checks the INI store through the persistence front end and, for strings and sizes, directly.
 * Each case works on a file in its own temporary directory, so none sees another's leftovers.
 * Loads must stop at the first bad key with defaults behind it, and saves must replace one section
 * while leaving its neighbours alone.
 */
#include "persist/IniStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "persist/PersistenceImpl.h"
#include "platform/temp_dir.h"
#include "persist/three_keys.h"


TEST(IniStore, LoadStopsAtTheFirstMissingOrEmptyKey)
{
    struct Case {
        const char* file;
        HRESULT hr;
        LONG a, b, c;
    };
    // The last three columns are the fields after the load. With B missing, empty or not a number,
    // A is already 5 while B and C keep the defaults 2 and 3, even though the file has C=7. In the
    // last row section F doesn't exist, so A stays at its default too.
    const Case cases[] = {
        {"[F]\nA=5\nB=-6\nC=7\n", S_OK, 5, -6, 7},
        {"[F]\nA=5\nC=7\n", E_FAIL, 5, 2, 3},
        {"[F]\nA=5\nB=\nC=7\n", E_FAIL, 5, 2, 3},
        {"[F]\nA=5\nB=x\nC=7\n", E_FAIL, 5, 2, 3},
        {"[G]\nA=5\nB=6\nC=7\n", E_FAIL, 1, 2, 3},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("s.ini");
        WriteText(path, c.file);
        CThreeKeys obj;
        CQWPersistenceImpl impl;
        EXPECT_EQ(impl.LoadFromIni(path.c_str(), "F", &obj), c.hr) << c.file;
        EXPECT_EQ(obj.a, c.a) << c.file;
        EXPECT_EQ(obj.b, c.b) << c.file;
        EXPECT_EQ(obj.c, c.c) << c.file;
    }
    TempDir dir;
    CThreeKeys obj;
    EXPECT_EQ(CQWPersistenceImpl().LoadFromIni(dir.File("missing.ini").c_str(), "F", &obj), E_FAIL);
}

TEST(IniStore, SaveRewritesTheSectionAndKeepsOthers)
{
    TempDir dir;
    const std::string path = dir.File("s.ini");
    WriteText(path, "[F]\nOld=1\nA=9\n[Other]\nX=1\n");
    CThreeKeys obj;
    CQWPersistenceImpl impl;
    ASSERT_EQ(impl.SaveToIni(path.c_str(), "F", &obj), S_OK);
    // The second save runs over the first one's output, which would expose keys being appended
    // instead of replaced.
    ASSERT_EQ(impl.SaveToIni(path.c_str(), "F", &obj), S_OK);
    const std::string text = ReadText(path);
    EXPECT_EQ(text.find("Old="), std::string::npos) << text;
    EXPECT_NE(text.find("[Other]\nX=1"), std::string::npos) << text;
    EXPECT_NE(text.find("A=10\nB=-20\nC=30"), std::string::npos) << text;
    EXPECT_EQ(text.find("A="), text.rfind("A=")) << text;  // one line per key

    // A fresh file is created.
    const std::string fresh = dir.File("new.ini");
    ASSERT_EQ(impl.SaveToIni(fresh.c_str(), "F", &obj), S_OK);
    CThreeKeys back;
    EXPECT_EQ(impl.LoadFromIni(fresh.c_str(), "F", &back), S_OK);
    EXPECT_EQ(back.b, -20);
}

TEST(IniStore, StringsAreCutAt259AndBoundedByTheBuffer)
{
    TempDir dir;
    const std::string path = dir.File("s.ini");
    WriteText(path, "[F]\nLong=" + std::string(300, 'x') + "\nShort=abc\n");
    CQWIniFilePersistence store(path.c_str(), "F");
    char big[400];
    ASSERT_EQ(store.ReadValue(big, sizeof big, "Long", String, 0), S_OK);
    EXPECT_EQ(std::string(big), std::string(259, 'x'));
    // The marks reveal any write: "abc" needs four bytes with its terminator, so a size of 3 must
    // fail and touch nothing.
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(store.ReadValue(small, 3, "Short", String, 0), E_FAIL);
    EXPECT_EQ(std::string(small, 4), "####");
    // A missing string succeeds as empty text, whereas a missing number fails the load.
    ASSERT_EQ(store.ReadValue(small, 4, "Missing", String, 0), S_OK);
    EXPECT_STREQ(small, "");
    LONG v = 0;
    EXPECT_EQ(store.ReadValue(&v, 4, "Short", Binary, 0), E_NOTIMPL);
    EXPECT_EQ(store.WriteValue(&v, 4, "Short", Binary, 0), E_NOTIMPL);
}
