/*
 * Checks reading and writing of INI files through the Win32 profile functions: the text and count
 * a read returns, and the exact bytes a write leaves behind. Tests lay down a file as raw text,
 * make calls, and compare the result with a literal, line ends included. The fixture's helpers are
 * tied to settings.ini in a temporary directory, and tests that need another path call the
 * functions directly. Throughout, a write may touch only its own entry or section, and a refused
 * write must change nothing.
 */
#include "platform/win32/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // Both are kept because the count can be wrong while the text is right; it leaves out the
    // closing zero.
    struct Read {
        std::string text;
        DWORD count;
    };
    // Reads into a buffer of `size` bytes; text is what a C reader sees.
    Read Get(const char* section, const char* key, const char* fallback, DWORD size = 260)
    {
        // The filler makes a missing terminator visible: the text would then run on into '#'
        // characters.
        std::string buffer(size, '#');
        const DWORD count = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, m_file.c_str());
        return {buffer.c_str(), count};
    }
    // A double-zero-terminated list, with its zeros shown as '|'.
    Read List(const char* section, DWORD size = 260)
    {
        std::string buffer(size, '#');
        // A null key asks for a list of names, and the default must not show up in it.
        const DWORD count = GetPrivateProfileStringA(section, nullptr, "ignored", buffer.data(), size, m_file.c_str());
        std::string shown;
        // An empty list is two zeros; otherwise the count stops before the last zero.
        const DWORD last = count == 0 ? 1 : count;
        // For "Alpha" and "Beta" the count is 11 and index 11 holds the second zero, hence the
        // inclusive bound. The size check keeps a wrong count from reading past the buffer.
        for (DWORD i = 0; i <= last && i < size; ++i) shown += buffer[i] ? buffer[i] : '|';
        return {shown, count};
    }
    BOOL Write(const char* section, const char* key, const char* value)
    {
        return WritePrivateProfileStringA(section, key, value, m_file.c_str());
    }

    TempDir m_dir;
    // Initialised from m_dir, which therefore has to be declared first.
    std::string m_file = m_dir.File("settings.ini");
};

TEST_F(ProfileTest, ReadsValuesWithTheClassicRules)
{
    WriteText(m_file,
              "; comment\n"
              "[Glass Tile]\r\n"
              "  Left = 5  \n"
              "Top=\n"
              "Quoted=\"  spaced  \"\n"
              "Other = a=b\n"
              "not an entry\n"
              "  [ Second ]  trailing\n"
              "Left\t=\t-7\n"
              "Long=" +
                  std::string(300, 'x') + "\n");
    // Section and key names match without regard to case or outer blanks. A line without '=' is no
    // entry, and a value starts after the first '=', so Other reads as a=b.
    const struct {
        const char* section;
        const char* key;
        // Trailing blanks of the default are dropped, and a null default acts as an empty one.
        const char* fallback;
        // The size includes the closing zero: 300 characters read into 260 give 259, and "-7" read
        // into 2 gives "-". A size of 1 has room for the zero alone.
        DWORD size;
        // One pair of quotes is removed and the blanks inside survive, so the quoted value has 2 +
        // 6 + 2 = 10 characters.
        std::string text;
        DWORD count;
    } cases[] = {
        {"GLASS TILE", "left", "d", 260, "5", 1},
        {" Glass Tile ", " LEFT ", "d", 260, "5", 1},
        {"Glass Tile", "Top", "d", 260, "", 0},  // present but empty: not the default
        {"Glass Tile", "Missing", "dflt  ", 260, "dflt", 4},
        {"Glass Tile", "Missing", nullptr, 260, "", 0},
        {"Nope", "Left", "x", 260, "x", 1},
        {"Glass Tile", "Quoted", "", 260, "  spaced  ", 10},
        {"Glass Tile", "Other", "", 260, "a=b", 3},
        {"Glass Tile", "not an entry", "none", 260, "none", 4},
        {"second", "left", "", 260, "-7", 2},
        {"Second", "Long", "", 260, std::string(259, 'x'), 259},
        {"Second", "Left", "", 2, "-", 1},
        {"Nope", "Left", "abcdef", 4, "abc", 3},
        {"Second", "Left", "", 1, "", 0},
    };
    for (const auto& c : cases) {
        const Read read = Get(c.section, c.key, c.fallback, c.size);
        EXPECT_EQ(read.text, c.text) << c.section << "/" << c.key;
        EXPECT_EQ(read.count, c.count) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileTest, NullNamesListSectionsAndKeys)
{
    // [alpha] repeats the first section in another case. It is listed once, in its first spelling,
    // and its key c is not listed with b and A.
    WriteText(m_file, "[Alpha]\nb=1\nA = 2\n[Beta]\n[alpha]\nc=3\n");
    EXPECT_EQ(List(nullptr).text, "Alpha|Beta||");
    EXPECT_EQ(List(nullptr).count, 11u);
    EXPECT_EQ(List("ALPHA").text, "b|A||");
    EXPECT_EQ(List("Beta").text, "||");
    EXPECT_EQ(List("Beta").count, 0u);
    EXPECT_EQ(List("Missing").count, 0u);
    // A list that does not fit is cut and still ends in two zeros.
    const Read cut = List(nullptr, 8);
    // Two of the eight bytes are reserved for the closing zeros, leaving six: "Alpha" and its own
    // zero.
    EXPECT_EQ(cut.count, 6u);
    EXPECT_EQ(cut.text, "Alpha||");

    // A missing file reads like an empty one: lists are empty and defaults apply.
    std::filesystem::remove(m_file);
    EXPECT_EQ(List(nullptr).count, 0u);
    EXPECT_EQ(Get("Alpha", "b", "gone").text, "gone");
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile)
{
    WriteText(m_file, "; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nkeep me\r\n");
    // The new key goes to the end of its section, behind the line that is no entry, and takes the
    // file's CR LF.
    EXPECT_TRUE(Write("b", "Z", "3"));
    EXPECT_TRUE(Write("A", "X", "one"));  // the existing entry is replaced in place
    EXPECT_EQ(ReadText(m_file), "; head\r\n[A]\r\nX=one\r\n\r\n[B]\r\ny=2\r\nkeep me\r\nZ=3\r\n");

    // A null value deletes the entry, and deleting what is not there still succeeds.
    EXPECT_TRUE(Write("A", "x", nullptr));
    EXPECT_TRUE(Write("A", "x", nullptr));  // already gone
    // A null key deletes the whole section, including the line in it that is no entry.
    EXPECT_TRUE(Write("B", nullptr, nullptr));
    EXPECT_EQ(ReadText(m_file), "; head\r\n[A]\r\n\r\n");
    // An empty value is stored as "k=", unlike a null one. The file already ends in a blank line,
    // so no second one is put before the new section.
    EXPECT_TRUE(Write("C", "k", ""));
    EXPECT_EQ(ReadText(m_file), "; head\r\n[A]\r\n\r\n[C]\r\nk=\r\n");
}

// The INI store's save: delete the section, then write each key.
TEST_F(ProfileTest, RewritingASectionLeavesOneLinePerKey)
{
    WriteText(m_file, "[Other]\nLeft=1\n\n[Glass]\nForeign=9\nLeft=0\n");
    // The second pass starts from the first one's output, so duplicate keys or blank lines that
    // pile up would show.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(Write("Glass", nullptr, nullptr));
        EXPECT_TRUE(Write("Glass", "Left", "10"));
        EXPECT_TRUE(Write("Glass", "Top", "20"));
    }
    EXPECT_EQ(ReadText(m_file), "[Other]\nLeft=1\n\n[Glass]\nLeft=10\nTop=20\n");

    const std::string fresh = m_dir.File("new.ini");
    EXPECT_TRUE(WritePrivateProfileStringA("S", nullptr, nullptr, fresh.c_str()));
    EXPECT_FALSE(std::filesystem::exists(fresh));  // nothing to delete, nothing written
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", fresh.c_str()));
    EXPECT_EQ(ReadText(fresh), "[S]\nk=v\n");
}

TEST_F(ProfileTest, EachLineKeepsItsOwnLineEnd)
{
    WriteText(m_file, "[S]\r\na=1\r\nb=2\nc=3\r\nd=4");
    EXPECT_TRUE(Write("S", "a", "X"));
    // The last line needs a break before anything is appended, or d=4 and e=5 would run together.
    EXPECT_TRUE(Write("S", "e", "5"));
    // New lines and the last one, which had none, take the first line's end.
    EXPECT_EQ(ReadText(m_file), "[S]\r\na=X\r\nb=2\nc=3\r\nd=4\r\ne=5\r\n");
    EXPECT_EQ(Get("S", "b", "").text, "2");
    EXPECT_EQ(Get("S", "c", "").text, "3");

    // CRs before the break, or at the very end, are the line's end: its value
    // reads the same before and after a write gives that line a proper break.
    for (const char* text : {"[S]\nk=v\r", "[S]\nk=v\r\r", "[S]\nk=v\r\r\nx=1\n"}) {
        WriteText(m_file, text);
        EXPECT_EQ(Get("S", "k", "").text, "v") << text;
        EXPECT_TRUE(Write("S", "e", "5"));
        EXPECT_EQ(Get("S", "k", "").text, "v") << text;
    }
}

// The INI store's save: one section rewritten in one step.
TEST_F(ProfileTest, SectionWritesReplaceTheWholeSectionInPlace)
{
    WriteText(m_file, "[Glass]\nForeign=9\nLeft=0\n\n[Other]\nLeft=1\n[glass]\nTop=5\n");
    // The literal's own closing zero follows the written one, which gives the double zero that
    // ends the list.
    const char entries[] = "Left=10\0Top = 20\0";
    EXPECT_TRUE(WritePrivateProfileSectionA("Glass", entries, m_file.c_str()));
    // The repeated [glass] is gone as well, the blanks around '=' are dropped, and the blank line
    // before [Other] stays.
    EXPECT_EQ(ReadText(m_file), "[Glass]\nLeft=10\nTop=20\n\n[Other]\nLeft=1\n");
    EXPECT_TRUE(WritePrivateProfileSectionA("New", "k=v\0", m_file.c_str()));
    EXPECT_EQ(ReadText(m_file), "[Glass]\nLeft=10\nTop=20\n\n[Other]\nLeft=1\n\n[New]\nk=v\n");

    // The last list begins with ok=1, which is fine, and ends with an entry that would read as a
    // comment. The good entry must not be written either.
    const std::string before = ReadText(m_file);
    // One entry that would not read back as its key refuses the whole list.
    for (const char* bad : {"k\0", "=v\0", "[k=v\0", "k=v\nx=y\0", "ok=1\0a=b=c\0;c=1\0"})
        EXPECT_FALSE(WritePrivateProfileSectionA("Glass", bad, m_file.c_str())) << bad;
    // The bracket would end the section header early.
    EXPECT_FALSE(WritePrivateProfileSectionA("a]b", "k=v\0", m_file.c_str()));
    EXPECT_EQ(ReadText(m_file), before);
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAlone)
{
    WriteText(m_file, "[S]\nk=v\n");
    chmod(m_file.c_str(), 0640);
    // Each of these would read back as something else: a line break starts a new line, '=' in a
    // key cuts it short, '[' opens a section, ';' makes a comment, and a key of blanks is empty.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"S", "k", "v\n[Injected]"}, {"S", "k", "v\r"},   {"S", "a=b", "v"},     {"S", "[k", "v"},
        {"S", ";k", "v"},            {"S", "  ", "v"},    {"S]x", "k", "v"},     {"S\nT", "k", "v"},
        {nullptr, "k", "v"},
    };
    for (const auto& r : refused) EXPECT_FALSE(Write(r.section, r.key, r.value)) << (r.value ? r.value : "");
    EXPECT_EQ(ReadText(m_file), "[S]\nk=v\n");

    // First a file in a directory that does not exist, then a path that is itself a directory.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", m_dir.File("missing/dir.ini").c_str()));
    std::filesystem::create_directory(m_dir.File("dir.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", m_dir.File("dir.ini").c_str()));

    // A successful write replaces the file: same permissions, no temporary left.
    EXPECT_TRUE(Write("S", "k", "w"));
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir.ini", "settings.ini"}));
}

TEST_F(ProfileTest, BackslashesAndThreads)
{
    // Writes use this spelling and the reads below use m_file, so both have to lead to the same
    // file.
    std::string windowsPath = m_file;
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    std::vector<std::thread> threads;
    // The 80 keys are all different and go into one section of one file. If two writers started
    // from the same old content, one key would be lost and its read below would come back empty.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(WritePrivateProfileStringA("S", key.c_str(), key.c_str(), windowsPath.c_str()));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 20; ++i) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(Get("S", key.c_str(), "").text, key);
        }
}

}  // namespace
