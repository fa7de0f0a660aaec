// Parameters and settings through the host library: names, clamps reported,
// values held until the frame size is known, and the user's stored settings.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/win32/registry.h"
#include "sdk_fixture.h"

using namespace kaleidos;

namespace {
// Checks parameters and settings from the host's side: names looked up in the catalogue, puts that
// are clamped or held, and settings kept in memory, files and the registry. Most tests set values,
// push one picture through Frame and read the values back, because the limits of the area edges
// come from the size of the frame. The settings tests carry values from one Effect object to
// another and look at the user's registry key directly.
void Frame(Effect& e, int32_t w, int32_t h)
{
    const sdk_test::Picture in = sdk_test::Pattern(w, h, 0);
    sdk_test::Picture out = sdk_test::Blank(w, h);
    e.process(in.View(), {out.bytes.data(), w, h, out.stride, PixelFormat::BGR24, true});
}

// The process id keeps test programs that run side by side away from each other's files. Only the
// name is built; no file is created here.
std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("kaleidos-sdk-") + std::to_string(::getpid()) + name))
        .string();
}
}  // namespace

TEST(Catalog, EffectsAndNamesAgreeWithTheModulesTypeLibrary)
{
    const char* order[] = {"aging", "rain", "dizzy", "glasstile", "lens", "maze", "bumpmap"};
    ASSERT_EQ(effects().size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(effects()[i].name, order[i]);
    // Comparing addresses shows that both spellings reach the same catalogue entry and not an
    // equal copy.
    EXPECT_EQ(&findEffect("Glass Tile"), &findEffect("glass_tile"));
    EXPECT_EQ(&findEffect(findEffect("lens").clsid), &findEffect("LENS"));
    try {
        findEffect("lense");
        // Reached only when the lookup did not throw.
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("lens"), std::string::npos) << e.what();
    }
    // Every parameter's name finds its DISPID through the filter's own dispatch interface.
    for (const EffectInfo& info : effects()) {
        Effect e(info.name);
        IDispatch* dispatch = nullptr;
        ASSERT_TRUE(SUCCEEDED(static_cast<IUnknown*>(e.unknown())->QueryInterface(IID_IDispatch,
                                                                                 reinterpret_cast<void**>(&dispatch))));
        for (const ParamInfo& p : info.params) {
            // GetIDsOfNames takes pointers to writable UTF-16 text, so the name is converted into
            // a local string that lives through the call.
            std::u16string wide = Utf8ToUtf16(p.name);
            LPOLESTR names[1] = {wide.data()};
            DISPID id = 0;
            EXPECT_TRUE(SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) << p.name;
            EXPECT_EQ(id, p.dispid) << info.name << " " << p.name;
            EXPECT_EQ(e.get(p.dispid), p.defaultValue) << info.name << " " << p.name;
        }
        dispatch->Release();
    }
}

TEST(Catalog, OnlyNearNamesAreSuggested)
{
    const std::vector<std::string> names = {"aging", "bumpmap", "dizzy", "glasstile", "lens", "maze", "rain"};
    const struct {
        const char* typed;
        const char* suggested;
    } cases[] = {{"lense", "lens"}, {"rian", "rain"}, {"bump", "bumpmap"}, {"Glass-Tiles", "glasstile"},
                 {"blur", ""},      {"x", ""},        {"sepia", ""}};
    // The near names cover a letter too many (lense), two letters swapped (rian), a name cut short
    // (bump), and a change of case with a separator and an extra letter (Glass-Tiles).
    for (const auto& c : cases) EXPECT_EQ(closestNames(c.typed, names), c.suggested) << c.typed;
    try {
        findEffect("blur");
        ADD_FAILURE();
    } catch (const Error& e) {
        // The whole text is compared, so the list must keep the catalogue's order and not the
        // alphabetical order of the names above.
        EXPECT_EQ(std::string(e.what()), "unknown effect \"blur\"; the effects are aging, rain, dizzy, glasstile, lens, maze, bumpmap");
    }
}

TEST(Params, SetAndGetByNameOrDispidWithClampsReported)
{
    Effect lens("lens");
    EXPECT_EQ(&lens.param("keep_original_surroundings"), &lens.param("Keep-Original Surroundings"));
    // The effect must know its frame before the table runs: the edge limits of 320 columns come
    // from this picture, and without it the edge puts would be pending.
    Frame(lens, 320, 240);
    // The rows run in order on one effect, so each builds on what the earlier ones stored. Right
    // 5000 is stored as 320, so Left 500 can reach only 319, which leaves an area one column wide.
    // Right 100 is then taken as asked although Left stood at 319, so Left has to move. Bottom 1
    // likewise leaves 0 as the only row for Top.
    struct Case {
        const char* name;
        int32_t value;
        int32_t stored;
        // Not the same as stored differing from value: Enabled 7 is stored as 1 and still not
        // reported as clamped.
        bool clamped;
        const char* words;
    } cases[] = {
        {"Refraction", 40, 40, false, ""},
        {"refraction", 500, 160, true, "above the maximum 160"},
        {"Refraction", -3, 10, true, "below the minimum 10"},
        {"Enabled", 7, 1, false, ""},
        {"Right", 5000, 320, true, "Right 5000 is beyond the frame width 320; stored 320"},
        {"Left", -5, 0, true, "Left -5 is outside the frame; stored 0"},
        {"Left", 500, 319, true, "Left 500 is beyond the frame width 320; stored 319"},
        {"Right", 100, 100, false, ""},  // Left gives way to a Right put
        {"Bottom", 1, 1, false, ""},
        {"Top", 7, 0, true, "Top 7 is not above Bottom 1; stored 0"},
    };
    for (const Case& c : cases) {
        const SetResult r = lens.set(c.name, c.value);
        EXPECT_EQ(r.requested, c.value) << c.name;
        EXPECT_EQ(r.stored, c.stored) << c.name;
        EXPECT_EQ(r.clamped, c.clamped) << c.name;
        EXPECT_FALSE(r.pending);
        EXPECT_NE(r.message.find(c.words), std::string::npos) << r.message;
        EXPECT_EQ(lens.get(c.name), c.stored);
    }
    // DISPID 7 is Refraction, whose last put in the table was -3 and was stored as the minimum 10.
    EXPECT_EQ(lens.get(7), 10);
    EXPECT_EQ(lens.set(7, 20).stored, 20);
    // currentParam follows the frame that was processed, while param keeps the fixed description.
    EXPECT_EQ(lens.currentParam("Right").maximum, 320);
    EXPECT_EQ(lens.param("Right").maximum, 1600);
    EXPECT_THROW(lens.set("Refractoin", 1), Error);
    EXPECT_THROW(lens.get(99), Error);
}

TEST(Params, ValuesBeforeTheFirstFrameWaitForItsSize)
{
    // 1920 columns: beyond the 1600 a filter assumes before it knows the frame.
    Effect lens("lens");
    lens.set("Left", 1800);
    const SetResult r = lens.set("Right", 1900);
    EXPECT_TRUE(r.pending);
    lens.set("Bottom", 1000);
    lens.set("Top", 900);
    // A held value can already be read back before any frame has confirmed it.
    EXPECT_EQ(lens.get("Right"), 1900);
    // All four held values fit in 1920 x 1080, so the frame must leave them as they were asked
    // for.
    Frame(lens, 1920, 1080);
    EXPECT_EQ(lens.get("Left"), 1800);
    EXPECT_EQ(lens.get("Right"), 1900);
    EXPECT_EQ(lens.get("Top"), 900);
    EXPECT_EQ(lens.get("Bottom"), 1000);

    // The whole area in one call comes out as asked whatever the old one was.
    Effect glass("glasstile");
    glass.setArea(10, 20, 30, 40);
    Frame(glass, 64, 48);
    // The new area lies wholly to the right of the old one. A lone put of Left 40 would be kept
    // below the old Right of 30, so setArea must not let the old edges limit the new ones.
    glass.setArea(40, 30, 60, 45);
    EXPECT_EQ(glass.get("Left"), 40);
    EXPECT_EQ(glass.get("Top"), 30);
    EXPECT_EQ(glass.get("Right"), 60);
    EXPECT_EQ(glass.get("Bottom"), 45);
    EXPECT_EQ(glass.get("EffectAreaEnabled"), 1);

    // From any area to any other, held or put at once, whichever edges move.
    const struct {
        int32_t left, top, right, bottom;
    } areas[] = {{5, 2, 20, 10}, {50, 40, 64, 48}, {0, 0, 1, 1}, {62, 46, 63, 47}, {1, 1, 63, 47}};
    // Each area starts from the one before it, so the edges move both ways: from {50, 40, 64, 48}
    // to the single pixel {0, 0, 1, 1}, then to the single pixel {62, 46, 63, 47} near the
    // opposite corner.
    for (const auto& a : areas) {
        glass.setArea(a.left, a.top, a.right, a.bottom);
        EXPECT_EQ(glass.get("Left"), a.left);
        EXPECT_EQ(glass.get("Top"), a.top);
        EXPECT_EQ(glass.get("Right"), a.right);
        EXPECT_EQ(glass.get("Bottom"), a.bottom);
    }
    for (const auto& a : areas) {
        Effect held("maze");
        held.setArea(60, 44, 64, 48);
        Frame(held, 64, 48);
        Effect later("maze");
        // These puts come before any frame and in a mixed order, Bottom before Top but Left before
        // Right. Once the frame arrives they must give the same area as one setArea call on an
        // effect that already has its frame.
        later.set("Bottom", a.bottom);
        later.set("Left", a.left);
        later.set("Top", a.top);
        later.set("Right", a.right);
        Frame(later, 64, 48);
        held.setArea(a.left, a.top, a.right, a.bottom);
        for (const char* edge : {"Left", "Top", "Right", "Bottom"}) EXPECT_EQ(held.get(edge), later.get(edge)) << edge;
        EXPECT_EQ(later.get("Left"), a.left);
        EXPECT_EQ(later.get("Bottom"), a.bottom);
    }

    // Aging's scratch height follows the frame height.
    Effect aging("aging");
    // Accepted while the frame is unknown; the 48 rows of the next picture then bring it down to
    // 48.
    aging.set("ScratchHeight", 1500);
    Frame(aging, 64, 48);
    EXPECT_EQ(aging.get("ScratchHeight"), 48);
}

TEST(Settings, MemoryFilesAndDefaults)
{
    Effect a("maze");
    a.set("Enabled", 0);
    const std::vector<uint8_t> block = a.saveToMemory();
    Effect b("maze");
    // Shows that b starts out different, so the 0 read later can only come from the block.
    EXPECT_EQ(b.get("Enabled"), 1);
    b.loadFromMemory(block.data(), block.size());
    EXPECT_EQ(b.get("Enabled"), 0);
    // A block one byte short must be refused, not read as far as it goes.
    EXPECT_THROW(b.loadFromMemory(block.data(), block.size() - 1), Error);

    const std::string file = TempPath("-maze.xml");
    a.exportSettings(file);
    // Puts Enabled back to 1, so that the import has something to change.
    b.resetToDefaults();
    EXPECT_EQ(b.get("Enabled"), 1);
    b.importSettings(file);
    EXPECT_EQ(b.get("Enabled"), 0);
    std::remove(file.c_str());
    // The file has just been removed, so this import has nothing to read.
    EXPECT_THROW(b.importSettings(file), Error);
    EXPECT_THROW(a.exportSettings("/nonexistent-dir/x.xml"), Error);
}

TEST(Settings, HostRulesLeaveTheStoredSettingsAsTheyWere)
{
    const EffectInfo& info = findEffect("lens");
    // The result is not checked because the key may not exist; the assertion that follows is what
    // confirms a clean start.
    RegDeleteTreeA(HKEY_CURRENT_USER, info.settingsKey.c_str());
    ASSERT_FALSE(sdk_test::StoredKeyExists(info.settingsKey));
    {
        // The effect lives in a block of its own, so the check after it also covers whatever its
        // destruction might store.
        Effect e("lens");
        e.set("Refraction", 99);
        Frame(e, 32, 32);
    }
    EXPECT_FALSE(sdk_test::StoredKeyExists(info.settingsKey)) << "a host-rules run stored settings";

    // The user's own settings: stored by the module's behaviour, then left alone.
    {
        OpenOptions user;
        user.mode = SettingsMode::UserStored;
        Effect e("lens", user);
        e.set("Refraction", 55);
    }
    // The rest of the test compares against this 55, so it stops here if the value was not stored.
    ASSERT_EQ(sdk_test::StoredValue(info.settingsKey, "Refraction"), "55");
    {
        Effect e("lens");
        EXPECT_EQ(e.get("Refraction"), 20) << "host rules start from the defaults";
        e.set("Refraction", 150);
        Frame(e, 32, 32);
    }
    EXPECT_EQ(sdk_test::StoredValue(info.settingsKey, "Refraction"), "55");
    {
        Effect e("lens");
        // Host rules read the user's settings only on this request; the effect opened before it
        // saw the default 20 and not 55.
        e.loadStored();
        EXPECT_EQ(e.get("Refraction"), 55);
        e.set("Refraction", 77);
        // Without this call the 77 would be lost with the effect, as the 150 was.
        e.keepSettings();
    }
    EXPECT_EQ(sdk_test::StoredValue(info.settingsKey, "Refraction"), "77");
}
