// The Kaleidos host library: what every program that uses the effects needs.
//
// Open an effect by name, read its parameters from the effect descriptions,
// set and get them by name, keep or restore the user's stored settings, and
// run frames through it from caller memory to caller memory.
//
// Threads: parameters (set/get/param) may be used from any thread at any
// time, also while frames are being processed. Frames (process, reset) of
// one Effect come from one thread at a time; different Effects run on
// different threads at once. Settings calls (import, export, memory, reset
// to defaults, keep) are not made while a frame of the same Effect runs.
//
// Errors: every failure is thrown as kaleidos::Error with a plain sentence
// and, where the module gave one, its result code. Nothing crashes on bad
// input: a frame of a size the effect refuses, an unknown name or a
// damaged settings file all come back as Error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kaleidos {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, int32_t code = 0) : std::runtime_error(message), m_code(code) {}
    // The module's HRESULT when the failure came from it, else 0.
    int32_t code() const noexcept { return m_code; }

private:
    int32_t m_code;
};

enum class ParamKind {
    Flag,         // 0 or 1
    Integer,      // minimum..maximum
    Enumeration,  // one of `values`
    Color,        // packed COLORREF 0x00BBGGRR, as the module stores it
};

struct EnumValue {
    std::string name;  // the type library's name: "COLOR_ALL"
    int32_t value;
};

struct ParamInfo {
    std::string name;  // automation name: "Refraction", "KeepOriginalSurroundings"
    int32_t dispid = 0;
    std::string key;   // stored settings key
    ParamKind kind = ParamKind::Integer;
    int32_t defaultValue = 0;
    // The range the put clamps to. For a frame-dependent parameter (the area
    // edges, Aging's ScratchHeight, Bump Map's offsets) this is the range for
    // the connected frame size, or for the default geometry before one.
    int32_t minimum = 0;
    int32_t maximum = 0;
    bool clamped = false;         // whether the put clamps at all
    bool frameDependent = false;  // whether the range follows the frame size
    std::vector<EnumValue> values;  // enumerations only
    std::string enumName;           // enumerations: the type library's name, "MOVIE_COLORS"
    std::string help;               // one sentence
};

struct EffectInfo {
    std::string name;         // short name as the command takes it: "lens", "glasstile"
    std::string title;        // "Glass Tile"
    std::string displayName;  // the filter's own: "QUIL Video EFX Lens Filter"
    std::string settingsKey;  // registry path of the user's stored settings
    std::string clsid;        // "{...}" text form of the filter's class id
    int32_t minWidth = 1;     // smallest frame the effect accepts
    int32_t minHeight = 1;
    std::string summary;        // what the effect does, in one line
    bool keepsHistory = false;  // a frame depends on the frames before it (restart on seeks)
    std::vector<ParamInfo> params;  // in DISPID order
};

// The seven effects, in the module's order.
const std::vector<EffectInfo>& effects();
// The effect `name` names: short name, title or class id, without regard to
// case, spaces, '-' and '_'. Throws Error naming the closest names.
const EffectInfo& findEffect(std::string_view name);

// How names people type are matched: lower case without spaces, '_' and '-'
// ("Bump Map", "bump_map" and "BumpMap" are all "bumpmap").
std::string foldName(std::string_view name);
// The candidates near enough to `name` to be what was meant (a few edits
// away, or a part of it), best first, at most `limit`, as "a, b or c": for
// "did you mean" in error messages. "" when none is near.
std::string closestNames(std::string_view name, const std::vector<std::string>& candidates, size_t limit = 3);

// The module file used when the effects' classes are not registered: `path`,
// or when empty the libkaleidos.so installed beside this library, else the
// one it was built with. Throws Error when there is none.
std::string modulePath(const std::string& path = {});
// The module's DllRegisterServer or DllUnregisterServer (registry entries of
// its classes, filters and type library). Throws Error on failure.
void registerModule(const std::string& path = {});
void unregisterModule(const std::string& path = {});
// A new object of the module's class `clsid` ("{...}"), found as the effects
// are: the registered module first, else the module file. For hosts that show
// the property pages an effect names. Returns its IUnknown with one reference,
// which the caller releases. Throws Error.
void* createModuleObject(const std::string& clsid, const std::string& path = {});

// Caps the worker threads the effects split frames across, process-wide
// (0: as many as the machine has cores). KALEIDOS_THREADS caps it too.
// Output bytes are the same at every count.
void setMaxThreads(int count);

// Packed COLORREF (0x00BBGGRR) from and to red, green, blue.
constexpr int32_t packColor(uint8_t r, uint8_t g, uint8_t b) noexcept
{
    return static_cast<int32_t>(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16);
}
constexpr uint8_t colorRed(int32_t c) noexcept { return static_cast<uint8_t>(c); }
constexpr uint8_t colorGreen(int32_t c) noexcept { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t colorBlue(int32_t c) noexcept { return static_cast<uint8_t>(c >> 16); }

enum class PixelFormat {
    BGR24,   // 3 bytes: blue, green, red
    BGRx32,  // 4 bytes: blue, green, red, ignored (copied through)
    BGRA32,  // 4 bytes: blue, green, red, alpha (alpha carried through unchanged)
    RGBA32,  // 4 bytes: red, green, blue, alpha (alpha carried through unchanged)
    Gray8,   // 1 byte; passed through unchanged, as the module does
};

// One picture in caller memory. `stride` is the distance in bytes from one
// row to the next as stored (any value at least width * bytes per pixel);
// `bottomUp` says the first row in memory is the bottom of the picture.
struct FrameView {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    PixelFormat format = PixelFormat::BGR24;
    bool bottomUp = false;
};
struct MutableFrameView {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    PixelFormat format = PixelFormat::BGR24;
    bool bottomUp = false;
};

enum class SettingsMode {
    // The host's own values rule: the effect starts from the defaults and the
    // user's stored settings are left exactly as they were (the Effect never
    // writes them unless keepSettings is called). For plugins whose host keeps
    // the settings.
    HostRules,
    // The module's own behaviour: the effect starts from the user's stored
    // settings and writes its settings back when it goes.
    UserStored,
};

struct OpenOptions {
    SettingsMode mode = SettingsMode::HostRules;
    // The module file to load when the effect's class is not registered;
    // empty: the built or installed libkaleidos.so beside this library.
    std::string modulePath;
};

// What a put did with the value.
struct SetResult {
    int32_t requested = 0;
    int32_t stored = 0;       // the value read back (== requested unless clamped)
    bool clamped = false;
    bool pending = false;     // a frame-dependent value held until the frame size is known
    std::string message;      // "Left 500 is beyond the frame width 320; stored 319", or empty
};

class Effect {
public:
    // Opens the effect `name` (as findEffect takes it). Throws Error.
    explicit Effect(std::string_view name, const OpenOptions& options = {});
    ~Effect();
    Effect(Effect&&) noexcept;
    Effect& operator=(Effect&&) noexcept;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    const EffectInfo& info() const;

    // ---- Parameters ------------------------------------------------------
    // `name` is the automation name, snake_case or kebab-case, without regard
    // to case ("Refraction", "keep_original_surroundings"). Unknown names throw.
    const ParamInfo& param(std::string_view name) const;
    // The parameter with its range for the current frame size.
    ParamInfo currentParam(std::string_view name) const;
    // The parameter with its range for frames of `width` x `height`, before
    // any such frame came (for hosts that know the size in advance).
    ParamInfo paramAt(std::string_view name, int32_t width, int32_t height) const;
    int32_t get(std::string_view name) const;
    int32_t get(int32_t dispid) const;
    // Puts the value (the put clamps, never fails on range). Values of
    // frame-dependent parameters set before the first frame are held and
    // applied when the frame size is known; the area edges are applied so
    // the area comes out as asked whatever order they were given in.
    SetResult set(std::string_view name, int32_t value);
    SetResult set(int32_t dispid, int32_t value);
    // Left, top, right (exclusive), bottom (exclusive) in picture pixels from
    // the top-left corner, and EffectAreaEnabled on; any order problem solved.
    void setArea(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // ---- Settings --------------------------------------------------------
    void resetToDefaults();
    // The user's stored settings, read as the filter reads them when it is made:
    // the defaults, then each stored value up to the first that cannot be read.
    void loadStored();
    void importSettings(const std::string& path);  // XML, or INI when not XML
    void exportSettings(const std::string& path);  // XML
    std::vector<uint8_t> saveToMemory() const;     // the module's binary form
    void loadFromMemory(const uint8_t* data, size_t size);
    // Makes the current settings the user's stored ones now and on release.
    void keepSettings();

    // ---- Frames ----------------------------------------------------------
    // Runs one frame. `in` and `out` have the same size and format; they may
    // be the same memory. A new size (re)connects the effect, which restarts
    // its history. `time` is the frame's start time in 100 ns units, or -1.
    void process(const FrameView& in, const MutableFrameView& out, int64_t time = -1);
    // Connects the effect for frames of this size and format before the first
    // one arrives, as process() would: it throws the effect's refusal now, and
    // held frame-dependent values are applied. For hosts that learn the
    // format before the frames (caps, stream headers).
    void prepare(int32_t width, int32_t height, PixelFormat format = PixelFormat::BGR24);
    // Restarts the effect's history (Dizzy's trail, Rain's drops, Aging's
    // scratches) before the next frame, as after a seek.
    void reset();
    // Width and height of the connected frames, or 0 x 0 before the first.
    int32_t frameWidth() const;
    int32_t frameHeight() const;

    // ---- Escape hatch ------------------------------------------------------
    // The filter's IUnknown (for hosts that show its property pages); the
    // reference stays the Effect's.
    void* unknown() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kaleidos
