// HRESULT values used across the module, with the platform's numeric values.
#pragma once
#include "platform/com/types.h"

// Failure codes have the top bit set, which is beyond the positive range of a signed 32-bit
// HRESULT; the cast makes them negative. For example, 0x80004005 becomes -2147467259, which FAILED
// recognises by its sign.
constexpr HRESULT MakeHResult(uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it just as it accepts S_OK. Code that needs a yes or no must
// compare with S_OK, as CoFreeUnusedLibraries does before it unloads a module.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
// This and the three codes below carry Win32 error numbers in the low word: 5, 6, 14 and 87.
// HResultFromWin32 gives the same values for those numbers, so a wrapped system error compares
// equal to the named constant.
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
// Also steers the search in CoGetClassObject: coming from the built-in table it means "look in the
// registry", while any other result is passed straight to the caller.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
// CoGetClassObject gives this for several causes: a context without the in-process server bit, a
// missing registry key, a value that isn't text, or an empty path. The code alone doesn't tell
// them apart.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
// The module loader in cocreate.cpp separates two failures: this one when dlopen fails, and
// CO_E_ERRORINDLL when the library opens but has no DllGetClassObject.
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
// Has the same number as VFW_E_INVALIDMEDIATYPE, 0x80040200. Such codes have a meaning only
// together with the interface that returned them, and these two can't both be case labels in one
// switch.
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801D);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHResult(0x80029C4A);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801C);

// Storage codes differ from the general ones in the upper word even where the low word matches:
// STG_E_INVALIDPARAMETER is 0x80030057 and E_INVALIDARG is 0x80070057. A test for one doesn't
// catch the other.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);
inline constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001E);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001D);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHResult(0x80030057);
inline constexpr HRESULT STG_E_CANTSAVE = MakeHResult(0x80030103);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeHResult(0x800300FF);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
// Also used as data: by COM convention a VARIANT of type VT_ERROR holding this value stands for an
// optional argument that was left out.
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
// The called member itself failed; the details travel in the EXCEPINFO that the caller passed to
// IDispatch::Invoke.
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = MakeHResult(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);

// Media framework codes.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeHResult(0x00040103);
// Not the same as VFW_E_INVALID_MEDIA_TYPE, which is 0x80040248 and differs in name only by
// underscores. Check which of the two a caller compares with before returning either.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHResult(0x8004020A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeHResult(0x8004020B);
inline constexpr HRESULT VFW_E_BUFFER_NOTSET = MakeHResult(0x8004020C);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeHResult(0x8004020D);
inline constexpr HRESULT VFW_E_BADALIGN = MakeHResult(0x8004020E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeHResult(0x8004020F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeHResult(0x80040210);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHResult(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = MakeHResult(0x80040212);
inline constexpr HRESULT VFW_E_NO_CLOCK = MakeHResult(0x80040213);
inline constexpr HRESULT VFW_E_NO_SINK = MakeHResult(0x80040214);
inline constexpr HRESULT VFW_E_NO_INTERFACE = MakeHResult(0x80040215);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218);
inline constexpr HRESULT VFW_E_CHANGING_FORMAT = MakeHResult(0x80040219);
inline constexpr HRESULT VFW_E_NO_COLOR_KEY_SET = MakeHResult(0x8004021A);
inline constexpr HRESULT VFW_E_NOT_OVERLAY_CONNECTION = MakeHResult(0x8004021B);
inline constexpr HRESULT VFW_E_NOT_SAMPLE_CONNECTION = MakeHResult(0x8004021C);
inline constexpr HRESULT VFW_E_PALETTE_SET = MakeHResult(0x8004021D);
inline constexpr HRESULT VFW_E_COLOR_KEY_SET = MakeHResult(0x8004021E);
inline constexpr HRESULT VFW_E_NO_COLOR_KEY_FOUND = MakeHResult(0x8004021F);
inline constexpr HRESULT VFW_E_NO_PALETTE_AVAILABLE = MakeHResult(0x80040220);
inline constexpr HRESULT VFW_E_NO_DISPLAY_PALETTE = MakeHResult(0x80040221);
inline constexpr HRESULT VFW_E_TOO_MANY_COLORS = MakeHResult(0x80040222);
inline constexpr HRESULT VFW_E_STATE_CHANGED = MakeHResult(0x80040223);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224);
inline constexpr HRESULT VFW_E_NOT_PAUSED = MakeHResult(0x80040225);
inline constexpr HRESULT VFW_E_NOT_RUNNING = MakeHResult(0x80040226);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227);
inline constexpr HRESULT VFW_E_START_TIME_AFTER_END = MakeHResult(0x80040228);
inline constexpr HRESULT VFW_E_INVALID_RECT = MakeHResult(0x80040229);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022A);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = MakeHResult(0x8004022B);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = MakeHResult(0x8004022C);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeHResult(0x8004022D);
// Same low word as the failure above but without the top bit: 0x0004022D passes SUCCEEDED and
// 0x8004022D doesn't. Mixing up the two names turns a warning into an error or the reverse.
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHResult(0x0004022D);
inline constexpr HRESULT VFW_E_TIMEOUT = MakeHResult(0x8004022E);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHResult(0x8004022F);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_RANGE = MakeHResult(0x80040230);
inline constexpr HRESULT VFW_E_CIRCULAR_GRAPH = MakeHResult(0x80040231);
inline constexpr HRESULT VFW_E_NOT_ALLOWED_TO_SAVE = MakeHResult(0x80040232);
inline constexpr HRESULT VFW_E_TIME_ALREADY_PASSED = MakeHResult(0x80040233);
inline constexpr HRESULT VFW_E_ALREADY_CANCELLED = MakeHResult(0x80040234);
inline constexpr HRESULT VFW_E_CORRUPT_GRAPH_FILE = MakeHResult(0x80040235);
inline constexpr HRESULT VFW_E_ADVISE_ALREADY_SET = MakeHResult(0x80040236);
// A success code, so a test with FAILED alone takes a state change still under way for a finished
// one. Compare with this value where the difference matters.
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHResult(0x00040237);
inline constexpr HRESULT VFW_E_NO_MODEX_AVAILABLE = MakeHResult(0x80040238);
inline constexpr HRESULT VFW_E_NO_ADVISE_SET = MakeHResult(0x80040239);
inline constexpr HRESULT VFW_E_NO_FULLSCREEN = MakeHResult(0x8004023A);
inline constexpr HRESULT VFW_E_IN_FULLSCREEN_MODE = MakeHResult(0x8004023B);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = MakeHResult(0x80040240);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = MakeHResult(0x80040241);
// Passes SUCCEEDED although some streams were not rendered; compare with S_OK to learn whether
// rendering was complete.
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = MakeHResult(0x00040242);
inline constexpr HRESULT VFW_E_FILE_TOO_SHORT = MakeHResult(0x80040243);
inline constexpr HRESULT VFW_E_INVALID_FILE_VERSION = MakeHResult(0x80040244);
inline constexpr HRESULT VFW_E_INVALID_CLSID = MakeHResult(0x80040247);
inline constexpr HRESULT VFW_E_INVALID_MEDIA_TYPE = MakeHResult(0x80040248);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHResult(0x80040249);
inline constexpr HRESULT VFW_S_RESOURCE_NOT_NEEDED = MakeHResult(0x00040250);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MakeHResult(0x80040251);
inline constexpr HRESULT VFW_E_NO_TIME_FORMAT_SET = MakeHResult(0x80040252);
inline constexpr HRESULT VFW_E_MONO_AUDIO_HW = MakeHResult(0x80040253);
inline constexpr HRESULT VFW_S_MEDIA_TYPE_IGNORED = MakeHResult(0x00040254);
inline constexpr HRESULT VFW_E_NO_DECOMPRESSOR = MakeHResult(0x80040255);
inline constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = MakeHResult(0x80040256);
inline constexpr HRESULT VFW_S_VIDEO_NOT_RENDERED = MakeHResult(0x00040257);
inline constexpr HRESULT VFW_S_AUDIO_NOT_RENDERED = MakeHResult(0x00040258);
inline constexpr HRESULT VFW_E_RPZA = MakeHResult(0x80040259);
inline constexpr HRESULT VFW_E_PROCESSOR_NOT_SUITABLE = MakeHResult(0x8004025B);
inline constexpr HRESULT VFW_E_UNSUPPORTED_AUDIO = MakeHResult(0x8004025C);
inline constexpr HRESULT VFW_E_UNSUPPORTED_VIDEO = MakeHResult(0x8004025D);
inline constexpr HRESULT VFW_E_MPEG_NOT_CONSTRAINED = MakeHResult(0x8004025E);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHResult(0x8004025F);
inline constexpr HRESULT VFW_E_NO_TIME_FORMAT = MakeHResult(0x80040261);
inline constexpr HRESULT VFW_E_READ_ONLY = MakeHResult(0x80040262);
inline constexpr HRESULT VFW_E_BUFFER_UNDERFLOW = MakeHResult(0x80040264);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeHResult(0x80040265);
inline constexpr HRESULT VFW_E_NO_TRANSPORT = MakeHResult(0x80040266);
inline constexpr HRESULT VFW_S_STREAM_OFF = MakeHResult(0x00040267);
inline constexpr HRESULT VFW_S_CANT_CUE = MakeHResult(0x00040268);
inline constexpr HRESULT VFW_E_BAD_VIDEOCD = MakeHResult(0x80040269);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = MakeHResult(0x00040270);
inline constexpr HRESULT VFW_E_OUT_OF_VIDEO_MEMORY = MakeHResult(0x80040271);
inline constexpr HRESULT VFW_E_VP_NEGOTIATION_FAILED = MakeHResult(0x80040272);
inline constexpr HRESULT VFW_E_DDRAW_CAPS_NOT_SUITABLE = MakeHResult(0x80040273);
inline constexpr HRESULT VFW_E_NO_VP_HARDWARE = MakeHResult(0x80040274);
inline constexpr HRESULT VFW_E_NO_CAPTURE_HARDWARE = MakeHResult(0x80040275);
inline constexpr HRESULT VFW_E_DVD_OPERATION_INHIBITED = MakeHResult(0x80040276);
inline constexpr HRESULT VFW_E_DVD_INVALIDDOMAIN = MakeHResult(0x80040277);
inline constexpr HRESULT VFW_E_TIME_EXPIRED = MakeHResult(0x80040278);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x8004027E);
// The list isn't in numeric order: this value, 0x80040208, directly precedes VFW_E_NOT_CONNECTED,
// 0x80040209, near the top. Search the whole group for a number before adding a code.
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHResult(0x80040208);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204);
inline constexpr HRESULT VFW_E_FILTER_ACTIVE = MakeHResult(0x80040205);
inline constexpr HRESULT VFW_E_NO_TYPES = MakeHResult(0x80040206);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = MakeHResult(0x80040203);
inline constexpr HRESULT VFW_E_NEED_OWNER = MakeHResult(0x80040201);
inline constexpr HRESULT VFW_E_PIN_ALREADY_BLOCKED = MakeHResult(0x80040294);

// Win32 result codes wrapped as HRESULTs.
constexpr HRESULT HResultFromWin32(uint32_t code)
{
    // Zero is singled out because adding the 0x8007 prefix would turn Win32 success into a
    // failure. Otherwise the low 16 bits are kept: 2 becomes 0x80070002, and 1 becomes the failure
    // 0x80070001, not S_FALSE. Pass only Win32 codes, since an HRESULT given here would lose its
    // own upper word.
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

// Tests the sign alone, so S_FALSE and the VFW_S codes count as success too. Compare with S_OK
// where only full success will do.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// The exact opposite of SUCCEEDED: false for S_FALSE, true for E_FAIL. Both are functions, so they
// can't be used in preprocessor conditions, and a header that defines macros with these names
// would clash with them.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
