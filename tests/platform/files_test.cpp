#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

std::string Backslashed(std::string path)
{
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(FilesTest, AttributesOfPaths)
{
    TempDir dir;
    const std::string file = dir.File("f.txt");
    WriteText(file, "x");
    EXPECT_EQ(GetFileAttributesA(dir.Path().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(Backslashed(file).c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(dir.File("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
    chmod(file.c_str(), 0444);
    if (geteuid() != 0) {  // root may write it anyway
        EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_READONLY);
    }
}

TEST(FilesTest, CreateDirectoryMakesOneLevel)
{
    TempDir dir;
    const std::string a = Backslashed(dir.File("a"));
    EXPECT_TRUE(CreateDirectoryA(a.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(a.c_str(), nullptr));  // exists
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a")));
    EXPECT_FALSE(CreateDirectoryA(Backslashed(dir.File("x/y")).c_str(), nullptr));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    EXPECT_TRUE(CreateDirectoryA((a + "\\b").c_str(), &inheritable));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b")));
}

TEST(FilesTest, ReplaceKeepsModeFollowsLinksAndCleansUp)
{
    TempDir dir;
    const std::string target = dir.File("real.xml");
    WriteText(target, "old");
    chmod(target.c_str(), 0604);
    std::filesystem::create_symlink(target, dir.File("link.xml"));

    EXPECT_EQ(ReplaceFileContents(dir.File("link.xml"), "new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.xml")));
    EXPECT_EQ(ReadText(target), "new");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    EXPECT_EQ(ReplaceFileContents(dir.File("none/x.xml"), "data"), ENOENT);
    std::string read;
    EXPECT_EQ(ReadFileContents(target, &read), 0);
    EXPECT_EQ(read, "new");
    EXPECT_EQ(ReadFileContents(dir.File("missing"), &read), ENOENT);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 2);  // no temporary left behind
}

}  // namespace
