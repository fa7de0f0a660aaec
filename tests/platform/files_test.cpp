/*
 * Checks file attributes, directory creation, bounded reads and the replacing of a file's
 * contents, each against real files in a temporary directory that the test makes for itself.
 * Replacement is driven in two ways: through the single call ReplaceFileContents, and step by step
 * through a FileReplacement that is opened, written and then committed or dropped. After a
 * replacement the tests look at the directory as well as the target, because new content passes
 * through a temporary file beside it.
 */
#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Works on its own copy, so the caller can still pass the original spelling to POSIX calls that
// know only forward slashes.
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
    // Without write bits the result changes from NORMAL to READONLY; the two are not combined.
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
    // The parent x does not exist, and the call must fail rather than create both levels.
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
    // An unusual mode, so finding 0604 again shows that it came from the old file and not from a
    // default.
    chmod(target.c_str(), 0604);
    std::filesystem::create_symlink(target, dir.File("link.xml"));

    // Renaming a new file over the link's own name would turn link.xml into a regular file and
    // leave real.xml old.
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
    // Reads are bounded: a device without end and a file past the limit are refused.
    EXPECT_EQ(ReadFileContents("/dev/zero", &read), EFBIG);
    // The target holds three bytes: a limit of 2 refuses it and a limit of 3 accepts it, so the
    // limit itself is still allowed.
    EXPECT_EQ(ReadFileContents(target, &read, 2), EFBIG);
    EXPECT_EQ(ReadFileContents(target, &read, 3), 0);
    // The two entries are real.xml and link.xml.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 2);  // no temporary left behind
}

TEST(FilesTest, ReplacementModesLinksAndTargetsThatCannotBe)
{
    TempDir dir;
    // A new file gets what the umask gives; it is private only while written.
    const mode_t mask = ::umask(027);
    FileReplacement fresh;
    ASSERT_EQ(fresh.Open(dir.File("new.txt")), 0);
    struct stat st {};
    ASSERT_EQ(stat(fresh.TempPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(fresh.Write("x"), 0);
    ASSERT_EQ(fresh.Commit(), 0);
    ::umask(mask);
    ASSERT_EQ(stat(dir.File("new.txt").c_str(), &st), 0);
    // A new file starts from 0666; taking away the bits of 027 leaves 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A dangling link is written through: the file it names appears.
    std::filesystem::create_symlink("target.txt", dir.File("dangling"));
    // The link's text is relative, so it has to be resolved against the link's directory, not the
    // process's working directory.
    EXPECT_EQ(ReplaceFileContents(dir.File("dangling"), "via link"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling")));
    EXPECT_EQ(ReadText(dir.File("target.txt")), "via link");

    std::filesystem::create_directory(dir.File("sub"));
    EXPECT_EQ(ReplaceFileContents(dir.File("sub"), "x"), EISDIR);
    std::filesystem::create_symlink("loop", dir.File("loop"));
    EXPECT_EQ(ReplaceFileContents(dir.File("loop"), "x"), ELOOP);

    // Abandoned: the temporary file goes, the target stays.
    {
        // There is no Commit, so the destructor at the end of this block has to do the clean-up
        // before the directory is listed.
        FileReplacement abandoned;
        ASSERT_EQ(abandoned.Open(dir.File("new.txt")), 0);
        ASSERT_EQ(abandoned.Write("half"), 0);
    }
    EXPECT_EQ(ReadText(dir.File("new.txt")), "x");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "loop", "new.txt", "sub", "target.txt"}));
}

// A temporary name holds the target's name, the writer's process id and a number. The next write
// to the same target removes those whose process is gone.
TEST(FilesTest, TemporaryFilesOfRunsThatDiedAreRemovedByTheNextWriter)
{
    TempDir dir;
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an exited child still occupies its process id and would look alive.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent process stands in for another writer that is still running.
    const std::string alive = std::to_string(::getppid());
    const std::string stale[] = {".out.xml.partial-" + dead + "-0", ".out.xml.partial-" + dead + "-17"};
    const std::string kept[] = {
        ".out.xml.partial-" + alive + "-0",  // its writer may still be at work
        ".other.xml.partial-" + dead + "-0",  // another target's
        ".out.xml.partial-abc123",            // not a name of this shape
        ".out.xml.partial--0",
    };
    for (const std::string& name : stale) WriteText(dir.File(name), "left by a killed run");
    for (const std::string& name : kept) WriteText(dir.File(name), "kept");
    ASSERT_EQ(ReplaceFileContents(dir.File("out.xml"), "new"), 0);
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
    EXPECT_EQ(ReadText(dir.File("out.xml")), "new");
}

}  // namespace
