/*
 * Drives the kaleidos command through the shell to check how it stores, exports, imports, prints
 * and resets an effect's settings, and how it registers its module. The settings tests put a known
 * Refraction into an exported XML file, hand that file to the command, and read the stored value
 * back through another export. Both helpers behind this therefore rely on a working export. Tests
 * that expect the value 20 start from a store nobody has written to. The last test reads the
 * registry from inside the test process and compares it with what the command printed.
 */
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <vector>

#include "effects/Descriptions.h"
#include "platform/com/guid.h"
#include "platform/win32/registry.h"
#include "run.h"

namespace {

// The value of one element of an exported settings file, or "" without it.
std::string XmlValue(const std::string& xml, const std::string& key)
{
    // The key goes into the pattern as it is, so it must hold no regex characters. The value stops
    // at the first "<", so an element with children does not match, and an empty element gives ""
    // just like a missing one.
    std::smatch m;
    if (std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return m[1].str();
    return "";
}

// Both helpers write their files into the test's directory, stored.xml and base.xml, which matters
// to a test that lists that directory.
class SettingsTest : public HostTest {
protected:
    // Lens's stored Refraction, read back through an export.
    std::string StoredRefraction()
    {
        // Export replaces an existing stored.xml without asking, so this can be called many times
        // in one test.
        const RunResult r = Sh("$KALEIDOS settings lens export stored.xml");
        EXPECT_EQ(r.code, 0) << r.err;
        return XmlValue(Read(Path("stored.xml")), "Refraction");
    }
    // An exported file with Refraction changed to `value`.
    void WriteRefraction(const std::string& file, const std::string& value)
    {
        // The file starts from the settings stored at this moment, so its other values are the
        // current ones. A failed assertion here leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(Sh("$KALEIDOS settings lens export base.xml").code, 0);
        std::string xml = Read(Path("base.xml"));
        // A "$" in `value` would be read as a reference to a match, so plain numbers and words are
        // what fits here.
        xml = std::regex_replace(xml, std::regex("<Refraction>[^<]*</Refraction>"),
                                 "<Refraction>" + value + "</Refraction>");
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // next command reads it.
        std::ofstream(Path(file)) << xml;
    }
};

// Each step stores a value different from the one before, 20, 77, 55 and 20 again, so a step that
// did nothing cannot pass on the result of the last.
TEST_F(SettingsTest, ExportImportAndResetGoThroughTheStoredSettings)
{
    EXPECT_EQ(StoredRefraction(), "20");  // the default
    WriteRefraction("mine.xml", "77");
    const RunResult imported = Sh("$KALEIDOS settings lens import mine.xml");
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(StoredRefraction(), "77");
    // An INI file imports as well.
    std::ofstream(Path("mine.ini")) << "[QUIL Video EFX Lens Filter]\nLens_Enabled=1\nEffect_Area_Enabled=0\n"
                                       "Keep_Original_Surroundings=1\nLeft=0\nTop=0\nRight=1\nBottom=1\nRefraction=55\n";
    ASSERT_EQ(Sh("$KALEIDOS settings lens import mine.ini").code, 0);
    EXPECT_EQ(StoredRefraction(), "55");
    const RunResult reset = Sh("$KALEIDOS settings lens reset");
    ASSERT_EQ(reset.code, 0) << reset.err;
    EXPECT_EQ(StoredRefraction(), "20");
}

// The same settings file is applied twice, first without and then with --save, and the store is
// read after each run: 20 shows that the first run kept its settings to itself, 90 that the second
// stored them.
TEST_F(SettingsTest, ApplyLeavesTheStoredSettingsUnlessSaved)
{
    MakeClip("in.mkv", 32, 24, 2, "-c:v ffv1");
    WriteRefraction("mine.xml", "90");
    ASSERT_EQ(Sh("$KALEIDOS apply lens -i in.mkv -o a.mkv --settings mine.xml").code, 0);
    EXPECT_EQ(StoredRefraction(), "20");
    const RunResult saved = Sh("$KALEIDOS apply lens -i in.mkv -o b.mkv --settings mine.xml --save");
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(StoredRefraction(), "90");
    // The imported settings did change the picture.
    EXPECT_NE(Read(Path("a.mkv")), Read(Path("b.mkv")));
}

// Takes the text that show prints as the reference, then resets the store and imports that text,
// once by name and once from standard input.
TEST_F(SettingsTest, ShowPrintsWhatImportReadsBackAndExportWritesXml)
{
    WriteRefraction("mine.xml", "77");
    ASSERT_EQ(Sh("$KALEIDOS settings lens import mine.xml").code, 0);
    const std::string shown = Sh("$KALEIDOS settings lens show").out;
    EXPECT_NE(shown.find("[QUIL Video EFX Lens Filter]\n"), std::string::npos) << shown;
    // The value stands twice, in a comment line for the reader and in the line that import reads
    // back.
    EXPECT_NE(shown.find("; Refraction 77\nRefraction=77\n"), std::string::npos) << shown;
    // From a file and from a pipe, the shown form comes back whole.
    std::ofstream(Path("shown.ini")) << shown;
    for (const char* import : {"$KALEIDOS settings lens import shown.ini", "$KALEIDOS settings lens import - < shown.ini"}) {
        // Without the reset the value 77 would still be stored, and an import that changed nothing
        // would pass.
        ASSERT_EQ(Sh("$KALEIDOS settings lens reset").code, 0);
        ASSERT_EQ(StoredRefraction(), "20");
        const RunResult r = Sh(import);
        ASSERT_EQ(r.code, 0) << import << ": " << r.err;
        // Comparing the whole text covers every setting that show prints, not Refraction alone.
        EXPECT_EQ(Sh("$KALEIDOS settings lens show").out, shown) << import;
    }
    // export - is the file on standard output; other endings get XML and say so; .ini is refused.
    const RunResult piped = Sh("$KALEIDOS settings lens export - > piped.xml && $KALEIDOS settings lens export file.xml");
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(Read(Path("piped.xml")), Read(Path("file.xml")));
    // The dash must not be taken for a file name.
    EXPECT_FALSE(std::filesystem::exists(Path("-")));
    const RunResult txt = Sh("$KALEIDOS settings lens export out.txt");
    EXPECT_EQ(txt.err, "kaleidos: wrote out.txt as XML\n");
    EXPECT_EQ(Read(Path("out.txt")), Read(Path("file.xml")));
    const RunResult ini = Sh("$KALEIDOS settings lens export out.ini");
    EXPECT_EQ(ini.code, 2);
    // The refusal names the command that does write an INI file.
    EXPECT_NE(ini.err.find("kaleidos settings lens show > out.ini"), std::string::npos) << ini.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.ini")));
}

// Every case must end with exit code 3 and exactly the expected line on stderr. No import here
// succeeds, so the store has to hold the default 20 after each one. In word.ini the seven values
// before Refraction are good, so the fault turns up only at the last line.
TEST_F(SettingsTest, AFailedImportSaysWhyAndChangesNothing)
{
    // These two files come from the command's own export, so their rows in the table have empty
    // content and the loop leaves the files alone.
    WriteRefraction("abc.xml", "abc");
    ASSERT_EQ(Sh("$KALEIDOS settings rain export rain.xml").code, 0);
    const struct {
        const char* file;
        const char* content;  // written unless empty
        const char* why;
    } cases[] = {
        {"other.ini", "[Other]\nx=1\n", "it is neither settings XML nor an INI file with a section [QUIL Video EFX Lens Filter] (its sections: [Other])"},
        {"short.ini", "[QUIL Video EFX Lens Filter]\nLens_Enabled=1\n", "its section [QUIL Video EFX Lens Filter] has no value for Effect_Area_Enabled"},
        {"word.ini", "[QUIL Video EFX Lens Filter]\nLens_Enabled=1\nEffect_Area_Enabled=0\nKeep_Original_Surroundings=1\n"
                     "Left=0\nTop=0\nRight=1\nBottom=1\nRefraction=abc\n", "Refraction=abc is not a number"},
        {"bare.xml", "<doc><x>1</x></doc>", "it is XML without a PARAMETERS element"},
        {"abc.xml", "", "<Refraction> holds \"abc\", which is not a number"},
        {"rain.xml", "", "it holds Rain settings, not Lens ones"},
    };
    for (const auto& c : cases) {
        if (*c.content) std::ofstream(Path(c.file)) << c.content;
        const RunResult r = Sh(std::string("$KALEIDOS settings lens import ") + c.file);
        EXPECT_EQ(r.code, 3) << c.file;
        EXPECT_EQ(r.err, std::string("kaleidos: cannot import Lens settings from ") + c.file + ": " + c.why + "\n");
        EXPECT_EQ(StoredRefraction(), "20") << c.file;
    }
}

// The exit code tells the kinds of failure apart: 2 for a mistake in the command line, 3 for an
// input that cannot be used, 4 for an output that cannot be written. An empty message is found in
// any text, so the row with frobnicate checks the code alone.
TEST_F(SettingsTest, SettingsErrors)
{
    const struct {
        const char* command;
        int code;
        const char* message;
    } cases[] = {
        {"$KALEIDOS settings lens import missing.xml", 3, "cannot read missing.xml"},
        {"$KALEIDOS settings lens export nodir/out.xml", 4, "cannot write nodir/out.xml"},
        {"$KALEIDOS settings lens export", 2, "needs a FILE"},
        {"$KALEIDOS settings lenz show", 2, "did you mean lens"},
        {"$KALEIDOS settings lens frobnicate", 2, ""},
        {"$KALEIDOS apply lens -i in.mkv -o out.mkv --settings missing.ini", 3, "cannot read missing.ini"},
        {"$KALEIDOS settings lens import /dev/zero", 3, "not a regular file"},
        {"head -c 1100000 /dev/zero | tr '\\0' x >big.ini; $KALEIDOS settings lens import big.ini", 3, "the file is too large"},
        {"$KALEIDOS settings lens export 'nodir\\out.xml'", 4, "cannot write nodir\\out.xml"},
    };
    for (const auto& c : cases) {
        const RunResult r = Sh(c.command);
        EXPECT_EQ(r.code, c.code) << c.command << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << ": " << r.err;
    }
    // The test makes no in.mkv either, so that row also shows that the unreadable settings file is
    // what gets reported.
    EXPECT_FALSE(std::filesystem::exists(Path("out.mkv")));
}

TEST_F(SettingsTest, ExportsReplaceTheFileWholeOrNotAtAll)
{
    // The mode 600 and the link are set up here because the later export through link.xml must
    // keep both.
    ASSERT_EQ(Sh("$KALEIDOS settings lens export old.xml && chmod 600 old.xml && ln -s old.xml link.xml").code, 0);
    const std::string old = Read(Path("old.xml"));
    // A disk that cannot take a byte: the failure is reported and the old file
    // stays. The report goes through a pipe, which the file size limit spares.
    // ThreadSanitizer's runtime cannot start under such a limit; the stores'
    // own tests meet full disks in that build too.
#ifndef __SANITIZE_THREAD__
    const RunResult full = Sh("(trap '' XFSZ; ulimit -f 0; $KALEIDOS settings lens export old.xml 2>&1; echo \"exit $?\") | cat");
    // With XFSZ ignored, a write past the limit fails with an error instead of killing the
    // process. The pipeline's own status is that of cat, so the command's exit code is echoed into
    // the text.
    EXPECT_NE(full.out.find("cannot write old.xml: the file is too large"), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("exit 4"), std::string::npos) << full.out;
    EXPECT_EQ(Read(Path("old.xml")), old);
#endif

    WriteRefraction("mine.xml", "61");
    ASSERT_EQ(Sh("$KALEIDOS settings lens import mine.xml && $KALEIDOS settings lens export link.xml").code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.xml")));
    EXPECT_EQ(XmlValue(Read(Path("old.xml")), "Refraction"), "61");
    // The mask drops anything but permission bits; what is left must be exactly the 600 set above.
    EXPECT_EQ(std::filesystem::status(Path("old.xml")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A backslash names a directory, for the command as for the module.
    std::filesystem::create_directory(Path("my"));
    const RunResult mapped = Sh("$KALEIDOS settings lens export 'my\\settings.xml'");
    ASSERT_EQ(mapped.code, 0) << mapped.err;
    EXPECT_EQ(XmlValue(Read(Path("my/settings.xml")), "Refraction"), "61");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The list is exact, so a temporary file left by an export would show up. Sorting is needed
    // because a directory is read in no fixed order. Calling StoredRefraction in this test would
    // add stored.xml.
    EXPECT_EQ(names, (std::vector<std::string>{".registry", ".stderr", ".stdout", "base.xml", "link.xml", "mine.xml",
                                               "my", "old.xml"}));
}

// Returns the default value of the class's InprocServer32 key, or "" when the key is missing or
// cannot be read. The unregister check relies on that "".
std::string InprocServer(REFCLSID clsid)
{
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char value[4096] = {};
    // One byte is held back so that the zeroed buffer still ends the string when the stored data
    // has no terminator.
    DWORD size = sizeof value - 1, type = 0;
    const LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(value) : "";
}

// The environment variable points this process at the registry directory it shares with the
// command, so InprocServer sees what register wrote. The 192 bytes piped in are one 8x8 picture of
// three bytes a pixel. The second apply needs -y because the first left out.bgr behind.
TEST_F(HostTest, RegisterAndUnregisterRoundTrip)
{
    ::setenv("KALEIDOS_REGISTRY_DIR", Registry().c_str(), 1);
    const RunResult reg = Sh("$KALEIDOS register");
    ASSERT_EQ(reg.code, 0) << reg.err;
    ASSERT_EQ(reg.out.rfind("Registered ", 0), 0u) << reg.out;
    // Cuts the 11 characters of "Registered " and the final newline: "Registered /a/m.so\n" has 19
    // characters, and the 7 from position 11 on are "/a/m.so".
    const std::string module = reg.out.substr(11, reg.out.size() - 12);
    EXPECT_TRUE(std::filesystem::exists(module)) << module;
    // One module serves all effects, so each class must name the same path.
    for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects) EXPECT_EQ(InprocServer(e->Clsid()), module);
    // The registered module serves the commands.
    ASSERT_EQ(Sh("head -c 192 /dev/zero | $KALEIDOS apply maze -i - --size 8x8 -o out.bgr").code, 0);

    const RunResult unreg = Sh("$KALEIDOS unregister");
    ASSERT_EQ(unreg.code, 0) << unreg.err;
    for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects) EXPECT_EQ(InprocServer(e->Clsid()), "");
    // Without registration the command loads the module from where it was built.
    EXPECT_EQ(Sh("head -c 192 /dev/zero | $KALEIDOS apply maze -i - --size 8x8 -o out.bgr -y").code, 0);
}

}  // namespace
