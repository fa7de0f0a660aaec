/*
 * Checks the XML file form of serialized objects: the exact text a save writes, what a load
 * accepts, and how far a value may go. Most tests pass a CThreeKeys object through
 * CQWPersistenceImpl and compare its fields or the file's text. The last one drives
 * CQWXMLFilePersistence value by value: one store writes and commits, then a second store on the
 * same path reads. Files live in temporary directories made by the test itself, so the tests do
 * not depend on each other.
 */
#include "persist/XmlStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "persist/PersistenceImpl.h"
#include "platform/temp_dir.h"
#include "persist/three_keys.h"

namespace {
// Wraps a body in a root element like that of a saved file. PARAMETERS is left to the caller, so a
// case can misplace it or leave it out.
std::string Doc(const std::string& body) { return "<?xml version='1.0'?>\n<doc title='x'>" + body + "</doc>\n"; }

bool IsDirectory(const std::string& path)
{
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

TEST(XmlStore, SaveCreatesDirectoriesAndWritesOneElementPerKey)
{
    TempDir dir;
    // Backslashes and slashes mixed, as a Windows caller may write them.
    const std::string path = dir.Path() + "/a\\b/c/s.xml";
    CThreeKeys obj;
    // The top bit is set, so as a signed LONG this is 0xC0C0C0C0 - 2^32 = -1061109568, and the
    // file must hold that signed form.
    obj.c = static_cast<LONG>(0xC0C0C0C0u);
    ASSERT_EQ(CQWPersistenceImpl().SaveToXml(path.c_str(), "Some Filter", &obj), S_OK);
    // The backslash counts as a separator: b is a directory inside a, not part of a name "a\b".
    EXPECT_TRUE(IsDirectory(dir.File("a/b/c")));
    EXPECT_EQ(ReadText(dir.File("a/b/c/s.xml")),
              "<?xml version=\"1.0\"?>\n"
              "<doc title=\"Some Filter\">\n"
              "\t<PARAMETERS>\n"
              "\t\t<A>10</A>\n"
              "\t\t<B>-20</B>\n"
              "\t\t<C>-1061109568</C>\n"
              "\t</PARAMETERS>\n"
              "</doc>\n");

    // A second save replaces the file rather than adding to it; the title is
    // not checked when reading.
    obj.a = 7;
    ASSERT_EQ(CQWPersistenceImpl().SaveToXml(path.c_str(), "Other", &obj), S_OK);
    CThreeKeys back;
    EXPECT_EQ(CQWPersistenceImpl().LoadFromXml(path.c_str(), "Some Filter", &back), S_OK);
    EXPECT_EQ(back.a, 7);
    EXPECT_EQ(back.b, -20);
    EXPECT_EQ(back.c, -1061109568);
    EXPECT_EQ(ReadText(dir.File("a/b/c/s.xml")).find("<A>10"), std::string::npos);
}

TEST(XmlStore, LoadFindsKeysAndStopsAtTheFirstUnreadable)
{
    // The result and the fields expected after the load. A field at its default of 1, 2 or 3 was
    // not read.
    struct Case {
        const char* name;
        std::string file;
        HRESULT hr;
        LONG a, b, c;
    };
    // Serialize stops at the first key that fails, so with B missing a is already 5, while c stays
    // 3 although the file has a C. Of repeated keys the last one with content counts; an empty one
    // neither hides nor replaces a value. The truncated text ends right after <B>, at 22 + 15 + 12
    // + 8 + 3 = 60 characters: A is complete there, yet nothing is read from an ill-formed
    // document.
    const Case cases[] = {
        {"all keys", Doc("<PARAMETERS><A>5</A><B>-6</B><C>7</C></PARAMETERS>"), S_OK, 5, -6, 7},
        {"letter case", Doc("<PARAMETERS><a>5</a><b>-6</b><c>7</c></PARAMETERS>"), S_OK, 5, -6, 7},
        {"order free, blanks", Doc("<PARAMETERS><C> 7 </C><B>\n-6\n</B><A>5</A></PARAMETERS>"), S_OK, 5, -6, 7},
        {"repeated key: last", Doc("<PARAMETERS><A>4</A><B>-6</B><A>5</A><C>7</C></PARAMETERS>"), S_OK, 5, -6, 7},
        {"empty then value", Doc("<PARAMETERS><A>5</A><B/><B>-6</B><C>7</C><C></C></PARAMETERS>"), S_OK, 5, -6, 7},
        {"nested, first in order",
         Doc("<x><y><PARAMETERS><A>5</A><B>-6</B><C>7</C></PARAMETERS></y></x><PARAMETERS><A>9</A></PARAMETERS>"),
         S_OK, 5, -6, 7},
        {"keys outside PARAMETERS", Doc("<A>5</A><PARAMETERS><B>-6</B></PARAMETERS>"), E_FAIL, 1, 2, 3},
        {"missing PARAMETERS", Doc("<A>5</A><B>6</B><C>7</C>"), E_FAIL, 1, 2, 3},
        {"missing key", Doc("<PARAMETERS><A>5</A><C>7</C></PARAMETERS>"), E_FAIL, 5, 2, 3},
        {"empty key", Doc("<PARAMETERS><A>5</A><B></B><C>7</C></PARAMETERS>"), E_FAIL, 5, 2, 3},
        {"not a number", Doc("<PARAMETERS><A>5</A><B>six</B><C>7</C></PARAMETERS>"), E_FAIL, 5, 2, 3},
        {"truncated", Doc("<PARAMETERS><A>5</A><B>-6</B><C>7</C></PARAMETERS>").substr(0, 60), E_FAIL, 1, 2, 3},
        {"not XML", "[F]\nA=5\n", E_FAIL, 1, 2, 3},
        {"binary junk", std::string("<doc>\0\x01\xff</doc>", 11), E_FAIL, 1, 2, 3},
        {"empty file", "", E_FAIL, 1, 2, 3},
        {"entity", "<!DOCTYPE d [<!ENTITY e '5'>]><doc><PARAMETERS><A>&e;</A></PARAMETERS></doc>", E_FAIL, 1, 2, 3},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("s.xml");
        WriteText(path, c.file);
        CThreeKeys obj;
        EXPECT_EQ(CQWPersistenceImpl().LoadFromXml(path.c_str(), "x", &obj), c.hr) << c.name;
        EXPECT_EQ(obj.a, c.a) << c.name;
        EXPECT_EQ(obj.b, c.b) << c.name;
        EXPECT_EQ(obj.c, c.c) << c.name;
        // Loading never touches the file.
        EXPECT_EQ(ReadText(path), c.file) << c.name;
    }
    TempDir dir;
    CThreeKeys obj;
    // A missing file gives the same E_FAIL as a missing key, and the object still holds its
    // defaults, since they are set before the first exchange.
    EXPECT_EQ(CQWPersistenceImpl().LoadFromXml(dir.File("missing.xml").c_str(), "x", &obj), E_FAIL);
    EXPECT_EQ(obj.a, 1);
}

TEST(XmlStore, IllFormedTitlesWriteNothing)
{
    TempDir dir;
    const std::string path = dir.File("s.xml");
    // With old content in place, the check below can tell an untouched file from one that was
    // emptied or replaced.
    WriteText(path, "old");
    CThreeKeys obj;
    // A title that makes the new document ill-formed fails the first value.
    for (const char* title : {"it's", "a<b", "a&b"}) {
        // Titles are not escaped on the way in, so a caller must pass text that is valid inside an
        // attribute as it stands.
        EXPECT_EQ(CQWPersistenceImpl().SaveToXml(path.c_str(), title, &obj), E_FAIL) << title;
        EXPECT_EQ(ReadText(path), "old") << title;
    }
}

TEST(XmlStore, OneDirectionPerStoreAndBoundedValues)
{
    TempDir dir;
    const std::string path = dir.File("s.xml");
    std::vector<unsigned char> blob(57);
    // The products wrap at 256, ending with 392 - 256 = 136, so the blob holds a zero and bytes
    // above 127.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<unsigned char>(i * 7);
    {
        // The writing store lives in this block only, so it is gone before the second one opens
        // the same path.
        CQWXMLFilePersistence store(path.c_str(), "T");
        LONG v = 5;
        ASSERT_EQ(store.WriteValue(&v, 4, "V", Scalar, kVtI4), S_OK);
        // The first call settles the direction of a store: after a write it refuses to read, and
        // below, after a read, it refuses to write.
        EXPECT_EQ(store.ReadValue(&v, 4, "V", Scalar, kVtI4), E_FAIL);
        ASSERT_EQ(store.WriteValue(blob.data(), static_cast<ULONG>(blob.size()), "Blob", Binary, 0), S_OK);
        ASSERT_EQ(store.WriteValue("hello", 0, "S", String, 0), S_OK);
        ASSERT_EQ(store.WriteValue("", 0, "Empty", String, 0), S_OK);
        ASSERT_EQ(store.Commit(), S_OK);
    }
    // 57 bytes: 72 characters, a line feed, then the last 4 characters.
    const std::string text = ReadText(path);
    // 6 is the length of the opening tag, so the slice is the text between the tags with its line
    // feed.
    const size_t open = text.find("<Blob>") + 6;
    const std::string stored = text.substr(open, text.find("</Blob>") - open);
    EXPECT_EQ(stored.size(), 77u) << stored;
    EXPECT_EQ(stored[72], '\n') << stored;

    CQWXMLFilePersistence store(path.c_str(), "T");
    std::vector<unsigned char> back(57);
    ASSERT_EQ(store.ReadValue(back.data(), 57, "Blob", Binary, 0), S_OK);
    LONG v = 0;
    EXPECT_EQ(store.WriteValue(&v, 4, "V", Scalar, kVtI4), E_FAIL);
    EXPECT_EQ(back, blob);
    // The blob decodes to 57 bytes, and a buffer one byte short is an error, not a shortened
    // result.
    EXPECT_EQ(store.ReadValue(back.data(), 56, "Blob", Binary, 0), E_FAIL);
    char s[6] = {'#', '#', '#', '#', '#', '#'};
    // "hello" needs 5 characters and a terminator. The read fails at 5 without placing even the
    // first character.
    EXPECT_EQ(store.ReadValue(s, 5, "S", String, 0), E_FAIL);
    EXPECT_EQ(std::string(s, 6), "######");
    ASSERT_EQ(store.ReadValue(s, 6, "S", String, 0), S_OK);
    EXPECT_STREQ(s, "hello");
    ASSERT_EQ(store.ReadValue(s, 6, "Empty", String, 0), S_OK);
    EXPECT_STREQ(s, "");
    // The same empty element is a valid string but not a valid number.
    EXPECT_EQ(store.ReadValue(&v, 4, "Empty", Scalar, kVtI4), E_FAIL);
}
