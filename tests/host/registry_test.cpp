// The command and the user's registry: read-only commands write nothing,
// damaged and read-only hives are reported before any work, and saves that
// meet each other or a kill -9 leave one whole set.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/registry.h"
#include "run.h"
#include "tests/platform/hive_probe.h"

namespace {

// Opened under HKEY_CURRENT_USER. It has to be the key the command stores Lens under, or StoredSet
// comes back empty and SetNumber is -1.
const char kLensKey[] = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Lens";
// The Lens keys a set is made of, in the order the filter stores them.
const char* const kLensKeys[] = {"Lens_Enabled", "Effect_Area_Enabled", "Keep_Original_Surroundings", "Left", "Top",
                                 "Right",        "Bottom",              "Refraction"};

// The command runs as a child process, while this fixture reads and edits the same registry from
// inside the test process. Tests therefore call RegistryReleaseAll before they damage the hive
// file or change its mode.
class RegistryCommandTest : public HostTest {
protected:
    void SetUp() override
    {
        // The base class goes first because Registry() is built from the directory it creates. Sh
        // exports the same path to the command, so both processes use one registry.
        HostTest::SetUp();
        ::setenv("KALEIDOS_REGISTRY_DIR", Registry().c_str(), 1);
    }
    void TearDown() override
    {
        // Let go of the registry before the base class deletes the directory that holds it.
        RegistryReleaseAll();
        HostTest::TearDown();
    }
    std::string Hive() const { return Registry() + "/user.db"; }

    // A settings file whose every Lens value is derived from `n`, so a stored
    // set shows which file it came from and whether it is whole.
    void WriteSet(const std::string& file, int n) const
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a command reads it. For n = 7 it holds Left=7, Top=7, Right=107,
        // Bottom=107 and Refraction=27.
        std::ofstream(Path(file)) << "[QUIL Video EFX Lens Filter]\nLens_Enabled=1\nEffect_Area_Enabled=1\n"
                                     "Keep_Original_Surroundings=1\nLeft="
                                  << n << "\nTop=" << n << "\nRight=" << n + 100 << "\nBottom=" << n + 100
                                  << "\nRefraction=" << 20 + n << "\n";
    }
    // The stored Lens values, "name=text" in the stored order.
    std::vector<std::string> StoredSet() const
    {
        std::vector<std::string> set;
        HKEY key = nullptr;
        // A key that cannot be opened gives an empty set, not a failure; SetNumber turns that into
        // -1.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kLensKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return set;
        for (const char* name : kLensKeys) {
            char text[32] = {};
            // One byte of the zeroed buffer is held back, so the text ends in a null even if the
            // stored value has none.
            DWORD size = sizeof text - 1;
            // A value that cannot be read is left out, which makes the set shorter than eight.
            if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS)
                set.push_back(std::string(name) + "=" + text);
        }
        RegCloseKey(key);
        return set;
    }
    // The n of a whole set from WriteSet, or -1 for anything else.
    int SetNumber() const
    {
        const std::vector<std::string> set = StoredSet();
        // Also guards set[3] below, which would be out of range in a short set.
        if (set.size() != 8) return -1;
        // n is taken from Left, the fourth name in kLensKeys, and the other values are then
        // checked against it. A mix such as Left=3 with Right=104 gives -1, and so does a Left
        // that is not a number: atoi returns 0, and "Left=0" does not match the stored text.
        const int n = std::atoi(set[3].substr(set[3].find('=') + 1).c_str());
        const std::vector<std::string> whole = {
            "Lens_Enabled=1", "Effect_Area_Enabled=1", "Keep_Original_Surroundings=1",
            "Left=" + std::to_string(n), "Top=" + std::to_string(n), "Right=" + std::to_string(n + 100),
            "Bottom=" + std::to_string(n + 100), "Refraction=" + std::to_string(20 + n)};
        return set == whole ? n : -1;
    }
};

TEST_F(RegistryCommandTest, ReadOnlyCommandsLeaveEveryRowAsItWas)
{
    WriteSet("set.ini", 7);
    MakeClip("in.mkv", 32, 24, 2, "-c:v ffv1");
    ASSERT_EQ(Sh("$KALEIDOS settings lens import set.ini").code, 0);
    RegistryReleaseAll();
    // Counting starts after the import, so the writes that stored the set do not spoil the zeros
    // expected below.
    CountHiveWrites(Hive());
    for (const char* command : {"$KALEIDOS settings lens show", "$KALEIDOS settings lens export out.xml",
                                "$KALEIDOS list lens", "$KALEIDOS list", "$KALEIDOS apply lens -i in.mkv -o out.mkv",
                                "$KALEIDOS apply lens -i in.mkv -o out2.mkv --set Refraction=99",
                                "$KALEIDOS apply lens -i in.mkv -o out3.mkv --settings set.ini"}) {
        const RunResult r = Sh(command);
        EXPECT_EQ(r.code, 0) << command << ": " << r.err;
        EXPECT_EQ(HiveWrites(Hive()), 0) << command;
    }
    EXPECT_EQ(SetNumber(), 7);
    ASSERT_EQ(Sh("$KALEIDOS apply lens -i in.mkv -o out4.mkv --set Refraction=99 --save").code, 0);
    // Shows that the count does see a command's writes; without it the zeros above could come from
    // a counter that never moves.
    EXPECT_GT(HiveWrites(Hive()), 0);
}

TEST_F(RegistryCommandTest, AStoredValueThatDoesNotParseIsNamedAndKept)
{
    WriteSet("set.ini", 7);
    ASSERT_EQ(Sh("$KALEIDOS settings lens import set.ini").code, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kLensKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The size 4 is the three letters and their terminating null.
    ASSERT_EQ(RegSetValueExA(key, "Right", 0, REG_SZ, reinterpret_cast<const BYTE*>("ten"), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    RegistryReleaseAll();
    // Kept as text because SetNumber gives -1 for any damaged set and could not tell one from
    // another.
    const std::vector<std::string> damaged = StoredSet();

    const RunResult show = Sh("$KALEIDOS settings lens show");
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.err.find("warning: the stored Lens setting Right cannot be read (\"ten\""), std::string::npos)
        << show.err;
    // Left was read; Refraction, stored after Right, shows its default.
    EXPECT_NE(show.out.find("Left=7\n"), std::string::npos) << show.out;
    // The file gave Refraction=27, so 20 cannot have come from the stored set.
    EXPECT_NE(show.out.find("Refraction=20\n"), std::string::npos) << show.out;
    MakeClip("in.mkv", 32, 24, 2, "-c:v ffv1");
    EXPECT_EQ(Sh("$KALEIDOS apply lens -i in.mkv -o out.mkv --set Refraction=50").code, 0);
    EXPECT_EQ(StoredSet(), damaged);
    // Saving on purpose replaces the whole set.
    ASSERT_EQ(Sh("$KALEIDOS settings lens import set.ini").code, 0);
    EXPECT_EQ(SetNumber(), 7);
}

// Runs `command` as another user when this is root, so file modes bind it.
std::string AsOtherUser(const std::string& command)
{
    // The double quotes matter: KALEIDOS is a shell variable that is not exported, so the outer
    // shell has to expand it before the inner sh starts. They also put a whole pipeline under the
    // other user. `command` itself must not contain double quotes.
    return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"" + command + "\"" : command;
}

TEST_F(RegistryCommandTest, DamagedAndReadOnlyHivesAreReportedBeforeAnyWork)
{
    // `make` damages a good hive in place, and `problem` is the text expected right after the
    // hive's path in the error.
    struct Damage {
        const char* what;
        std::function<void(const std::string& hive)> make;
        const char* problem;
    };
    // Overwrites everything from `from` to the end with a fixed pattern, keeping the file's size.
    // The bytes are read first because opening the output stream truncates the file.
    auto trample = [](size_t from) {
        return [from](const std::string& hive) {
            std::string bytes = Read(hive);
            for (size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
            std::ofstream(hive, std::ios::binary) << bytes;
        };
    };
    // The row of k's has no SQLite header, so it is not a database at all. The cut and the
    // trampled files keep their first 4096 bytes, header included, and so count as damaged
    // instead.
    const Damage damages[] = {
        {"random bytes", [](const std::string& h) { std::ofstream(h) << std::string(8192, 'k'); },
         "is not a registry database"},
        {"cut short", [](const std::string& h) { std::filesystem::resize_file(h, 5000); }, "is damaged"},
        {"a trampled page", trample(4096), "is damaged"},
        {"a directory in its place",
         [](const std::string& h) {
             std::filesystem::remove(h);
             std::filesystem::create_directory(h);
         },
         "is a directory"},
        {"a dangling link in its place",
         [](const std::string& h) {
             std::filesystem::remove(h);
             // Nothing creates the ".gone" target, so the link stays dangling.
             std::filesystem::create_symlink(h + ".gone", h);
         },
         "is a symbolic link to a file that does not exist"},
        {"another program's database",
         [](const std::string& h) {
             // The replacement is a valid SQLite file, so only the tables in it can give it away.
             std::filesystem::remove(h);
             sqlite3* db = nullptr;
             sqlite3_open(h.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(y)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "is not a registry database (it holds other tables)"},
    };
    WriteSet("set.ini", 7);
    // Two black frames: 32 * 24 * 3 = 2304 bytes each, 4608 together.
    const std::string raw = "head -c 4608 /dev/zero >in.bgr; ";
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Clears whatever the previous row left, be it a directory or a link, so the import below
        // starts from nothing.
        std::filesystem::remove_all(Registry());
        ASSERT_EQ(Sh("$KALEIDOS settings lens import set.ini && $KALEIDOS register").code, 0);
        RegistryReleaseAll();
        d.make(Hive());
        // Empty for the directory and for the dangling link, since is_regular_file follows links.
        // The comparison at the end of the loop is then skipped for those two rows.
        const std::string before = std::filesystem::is_regular_file(Hive()) ? Read(Hive()) : "";
        // Import and reset are here too: even a command that would replace the whole set has to
        // refuse a damaged hive, not overwrite it.
        for (const char* command : {"settings lens show", "settings lens export out.xml", "settings lens import set.ini",
                                    "settings lens reset",
                                    "apply lens -i in.bgr --size 32x24 -o out.bgr --save"}) {
            const RunResult r = Sh(raw + "$KALEIDOS " + command);
            EXPECT_EQ(r.code, 3) << command << ": " << r.err;
            EXPECT_NE(r.err.find("the registry " + Hive() + " " + d.problem), std::string::npos) << command << r.err;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_FALSE(std::filesystem::exists(Path("out.xml")) || std::filesystem::exists(Path("out.bgr")))
                << command;
        }
        // Without --save the run goes on with the defaults.
        const RunResult run = Sh(raw + "$KALEIDOS apply lens -i in.bgr --size 32x24 -o out.bgr");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("warning: the registry " + Hive()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("running with the default settings"), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::exists(Path("out.bgr")));
        // The next row checks that its failing commands create no out.bgr, so this one has to go.
        std::filesystem::remove(Path("out.bgr"));
        // Neither the refused commands nor the run with defaults may repair or change the damaged
        // file.
        EXPECT_TRUE(before.empty() || Read(Hive()) == before);
    }
    // Registration is the machine hive's: damaged, it is reported the same way.
    std::filesystem::remove_all(Registry());
    std::filesystem::create_directories(Registry());
    std::ofstream(Registry() + "/machine.db") << std::string(8192, 'k');
    const RunResult reg = Sh("$KALEIDOS register");
    EXPECT_EQ(reg.code, 3) << reg.err;
    EXPECT_NE(reg.err.find("cannot register the module: the registry " + Registry() + "/machine.db is not"),
              std::string::npos)
        << reg.err;

    struct ReadOnly {
        const char* what;
        const char* file;
        const char* dir;
        bool needsRoot;  // the hive belongs to another user
    };
    // A writable file in a directory that is not writable still counts as read-only, because
    // SQLite creates its journal beside the database. The last row's modes let the owner write, so
    // it needs a second user to mean anything.
    const ReadOnly readOnly[] = {
        {"a read-only file", "444", "755", false},
        {"a read-only directory", "644", "555", false},
        {"another user's hive", "644", "755", true},
    };
    // As root the rows run as another user, who must be able to run the command.
    if (::geteuid() == 0 && Sh(AsOtherUser("test -x $KALEIDOS")).code != 0) {
        // Returns from the test here; the damage rows above have already run.
        GTEST_SKIP() << "the other user cannot run " KALEIDOS_EXE;
    }
    for (const ReadOnly& c : readOnly) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        std::filesystem::remove_all(Registry());
        ASSERT_EQ(Sh("$KALEIDOS settings lens import set.ini").code, 0);
        RegistryReleaseAll();
        // The scratch directory is opened to everyone so that the other user can create out.bgr in
        // it. The modes are set last, after the import has stored its set.
        ASSERT_EQ(Sh(std::string("chmod ") + c.file + " .registry/user.db && chmod " + c.dir + " .registry && "
                     "chmod 1777 .").code,
                  0);
        const std::string before = Read(Hive());
        const RunResult show = Sh(AsOtherUser("$KALEIDOS settings lens show"));
        EXPECT_EQ(show.code, 0) << show.err;
        // 27 is 20 + 7 from set.ini, so the stored set was read and not the default of 20.
        EXPECT_NE(show.out.find("Refraction=27\n"), std::string::npos) << show.out;
        for (const char* command :
             {"$KALEIDOS settings lens import set.ini", "$KALEIDOS settings lens reset",
              "head -c 4608 /dev/zero | $KALEIDOS apply lens -i - --size 32x24 -o out.bgr --save"}) {
            const RunResult r = Sh(AsOtherUser(command));
            EXPECT_EQ(r.code, 3) << command << ": " << r.err;
            EXPECT_NE(r.err.find("cannot store the settings: the registry " + Hive() + " is read-only"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists(Path("out.bgr")));
        const RunResult run = Sh(AsOtherUser("head -c 4608 /dev/zero | $KALEIDOS apply lens -i - --size 32x24 -o out.bgr"));
        EXPECT_EQ(run.code, 0) << run.err;
        // Unlike a damaged hive, a read-only one can still be read, so a run that saves nothing
        // has nothing to warn about.
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        // Without write permission on the directory, a user other than root could not delete the
        // hive in the next round or in TearDown.
        Sh("rm -f out.bgr; chmod 755 .registry");
        EXPECT_EQ(Read(Hive()), before);
        // No journal or temporary file may be left beside the hive.
        EXPECT_EQ(Sh("ls -A .registry").out, "user.db\n");
    }
}

TEST_F(RegistryCommandTest, ConcurrentSavesLeaveOneWritersWholeSet)
{
    constexpr int kWriters = 4;
    for (int n = 1; n <= kWriters; ++n) WriteSet("set" + std::to_string(n) + ".ini", n);
    // Each background job adds its process id to pids, so that every one can be waited for by
    // name.
    std::string all = "pids=; ";
    for (int n = 1; n <= kWriters; ++n)
        all += "(for i in 1 2 3 4 5; do $KALEIDOS settings lens import set" + std::to_string(n) +
               ".ini || exit 1; done) & pids=\"$pids $!\"; ";
    // Readers too: a show that wrote back what it read would undo the others' imports.
    all += "(for i in 1 2 3 4 5; do $KALEIDOS settings lens show >/dev/null || exit 1; done) & pids=\"$pids $!\"; ";
    for (int round = 0; round < 4; ++round) {
        // The jobs are waited for one at a time because a bare wait returns 0 even when a job
        // failed.
        const RunResult r = Sh(all + "fail=0; for pid in $pids; do wait $pid || fail=1; done; exit $fail");
        ASSERT_EQ(r.code, 0) << r.err;
        // Any writer may finish last, so every number from 1 to 4 is right. A set mixed from two
        // writers gives -1 and fails the lower bound.
        const int n = SetNumber();
        EXPECT_GE(n, 1) << "round " << round << ": " << testing::PrintToString(StoredSet());
        EXPECT_LE(n, kWriters) << "round " << round;
    }
}

TEST_F(RegistryCommandTest, AKilledSaveLeavesTheOldSetOrTheNew)
{
    // Set 0 gives Right=100, and set 30, the last one, gives Right=130; both fit the 160x160
    // frames. The input is 30 frames of 160 * 160 * 3 = 76800 bytes, 2304000 in all.
    WriteSet("set0.ini", 0);
    // Frames large enough to hold every set's effect area unclamped.
    ASSERT_EQ(Sh("$KALEIDOS settings lens import set0.ini && head -c 2304000 /dev/zero >in.bgr").code, 0);
    // One complete run is timed so that the kills below scale with the speed of the machine.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Sh("$KALEIDOS apply lens -i in.bgr --size 160x160 -o out.bgr -y --settings set0.ini --save").code, 0);
    const auto run = std::chrono::steady_clock::now() - started;
    // The last set known to have been stored, which a killed run must leave alone if it does not
    // store its own.
    int previous = 0;
    // The delay is 0.5 + 0.6 * i / 30 of the timed run: 0.52 for the first, 0.8 for the fifteenth
    // and 1.1 for the last. From run 26 on the kill is due after the timed length, so some saves
    // should get through.
    constexpr int kRuns = 30;
    for (int i = 1; i <= kRuns; ++i) {
        WriteSet("set.ini", i);
        // Kills spread over the whole run, most of them late, where the save is.
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(run * (0.5 + 0.6 * i / kRuns));
        // The kill's complaint about a process that has already ended is dropped. The wait makes
        // sure the command is gone before the hive is read, and exit 0 hides its killed status.
        const RunResult r = Sh("$KALEIDOS apply lens -i in.bgr --size 160x160 -o out.bgr -y --settings set.ini --save & "
                               "pid=$!; sleep " + std::to_string(delay.count() / 1e6) + "; kill -9 $pid 2>/dev/null; "
                               "wait $pid; exit 0");
        ASSERT_EQ(r.code, 0);
        RegistryReleaseAll();
        const int n = SetNumber();
        EXPECT_TRUE(n == previous || n == i) << "run " << i << " left set " << n;
        // Moves only when the new set arrived: if runs 5 to 7 die before saving, run 8 must leave
        // set 4 or set 8.
        if (n == i) previous = i;
    }
    // Some runs got as far as their save.
    EXPECT_GT(previous, 0);
    // The next run that writes the output clears what the killed ones left of it.
    ASSERT_EQ(Sh("$KALEIDOS apply lens -i in.bgr --size 160x160 -o out.bgr -y").code, 0);
    EXPECT_EQ(Sh("ls -A | grep partial").out, "");
    // Whatever the timing, the hive is sound and takes the next save.
    WriteSet("set.ini", 99);
    const RunResult last = Sh("$KALEIDOS settings lens import set.ini");
    EXPECT_EQ(last.code, 0) << last.err;
    // Import is given no frame size, so Right=199 is stored as it stands, although the frames
    // above were 160 wide.
    EXPECT_EQ(SetNumber(), 99);
}

}  // namespace
