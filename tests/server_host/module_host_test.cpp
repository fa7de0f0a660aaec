// A host's view of libkaleidos.so: this program links none of the module. It
// loads the built library by path, registers it, and creates and uses every
// class registered under it through CoCreateInstance.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/Descriptions.h"
#include "effects/IQMVLens.h"
#include "frame/IQMAVBase.h"
#include "frame/ModuleIds.h"
#include "platform/com/bstr.h"
#include "platform/com/cocreate.h"
#include "platform/media/graph.h"
#include "platform/media/mapper.h"
#include "platform/media/sink.h"
#include "platform/media/source.h"
#include "platform/win32/registry.h"
#include "tests/support/fresh_registry.h"

namespace {

// Drives the built module the way a host does, through its file and the registry alone. CallEntry
// loads the library just long enough to run a registration entry point; after that,
// CoCreateInstance finds and loads it from the keys written. ClassesOfTheModule reads those keys
// back to learn what to create, and Stream runs a filter between a source with computable bytes
// and a collecting sink. The order matters: register, create and use, release all objects, free
// the library, unregister.
const std::string kModule = KALEIDOS_MODULE_PATH;

using EntryFn = HRESULT (*)();

// Runs during static initialisation, before any test starts. gtest takes ownership of the
// environment object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new test_support::FreshRegistry("kaleidos-host"));

// Calls one of the module's registration entry points the way regsvr does.
HRESULT CallEntry(const char* name)
{
    void* handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return E_FAIL;
    void* sym = dlsym(handle, name);
    EntryFn fn = nullptr;
    // dlsym returns an object pointer, and copying the bytes avoids a cast to a function pointer
    // that C++ supports only conditionally. A missing symbol leaves fn null and ends as E_FAIL.
    std::memcpy(&fn, &sym, sizeof fn);
    const HRESULT hr = fn ? fn() : E_FAIL;
    // Drops the reference taken above, so that a later Loaded() reports what CoCreateInstance did
    // and not this call.
    dlclose(handle);
    return hr;
}

bool Loaded()
{
    // RTLD_NOLOAD yields a handle only if the library is already resident. It still adds a
    // reference, which has to be given back or the check itself would keep the module loaded.
    void* handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Returns a marker text on failure, so a failed comparison shows whether the key or the value was
// missing. Unlike raw value bytes, the result has no terminator.
std::string ReadSz(const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buffer[1024] = {};
    // Holding back one byte of the zeroed buffer keeps the text terminated even if the stored
    // value is not.
    DWORD size = sizeof buffer - 1, type = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(buffer) : "<no value>";
}

// Every class whose InprocServer32 names the module.
std::vector<CLSID> ClassesOfTheModule()
{
    std::vector<CLSID> out;
    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char name[128];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(classes, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const auto clsid = GuidFromString(name);
        // Names that are not class ids are skipped, as are classes whose server is another file.
        if (clsid && ReadSz(std::string("CLSID\\") + name + "\\InprocServer32", nullptr) == kModule)
            out.push_back(*clsid);
    }
    RegCloseKey(classes);
    return out;
}

CMediaType Rgb24(LONG width, LONG height)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    // Rows are padded to whole 32-bit words. A width of 64 gives 1536 bits, 48 words or 192 bytes,
    // and 48 rows make 9216; a width of 63 needs 189 bytes but also takes 192.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(((width * 24 + 31) / 32) * 4 * height);
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = vih->rcSource;
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

// The sum wraps at 256: frame 1, byte 20 gives 7 + 260 = 267, stored as 11. Neighbouring frames
// differ by 7 at every byte, so a lost or swapped frame shows.
BYTE InputByte(LONGLONG frame, LONG i) { return static_cast<BYTE>(frame * 7 + i * 13); }

// source -> filter -> sink, `frames` frames of 64x48 RGB24; returns the output frames.
std::vector<std::vector<BYTE>> Stream(IBaseFilter* filter, LONGLONG frames)
{
    // 64 pixels take 192 bytes, already a multiple of four, so there is no row padding and kBytes
    // equals the image size in the media type.
    constexpr LONG kW = 64, kH = 48, kBytes = kW * 3 * kH;
    std::vector<std::vector<BYTE>> out;
    // Guards out while the sink callback appends to it. The callback holds both by reference, so
    // streaming must have stopped before this function returns.
    std::mutex mutex;
    CFilterGraph* graph = nullptr;
    EXPECT_EQ(CFilterGraph::Create(&graph), S_OK);
    if (!graph) return out;
    auto* source = new CPushSource(Rgb24(kW, kH), 400000, frames, [](LONGLONG i, IMediaSample* s) {
        BYTE* p = nullptr;
        // A buffer too small for a whole frame fails the stream instead of being written past its
        // end.
        if (s->GetSize() < kBytes || FAILED(s->GetPointer(&p))) return E_FAIL;
        for (LONG b = 0; b < kBytes; ++b) p[b] = InputByte(i, b);
        return s->SetActualDataLength(kBytes);
    });
    auto* sink = new CSampleSink([&](IMediaSample* s) {
        BYTE* p = nullptr;
        s->GetPointer(&p);
        std::lock_guard<std::mutex> lock(mutex);
        // Copies the bytes, since the sample's buffer is only on loan to the callback.
        out.emplace_back(p, p + s->GetActualDataLength());
        return S_OK;
    });
    graph->AddFilter(source, u"source");
    graph->AddFilter(filter, u"effect");
    graph->AddFilter(sink, u"sink");
    IEnumPins* pins = nullptr;
    IPin* in = nullptr;
    IPin* outPin = nullptr;
    EXPECT_EQ(filter->EnumPins(&pins), S_OK);
    if (pins) {
        // Starts as nulls, so with fewer than two pins the graph is not run. The input pin is
        // expected first and the output second.
        IPin* p[2] = {};
        ULONG got = 0;
        pins->Next(2, p, &got);
        EXPECT_EQ(got, 2u);
        in = p[0];
        outPin = p[1];
        pins->Release();
    }
    if (in && outPin) {
        EXPECT_EQ(graph->Connect(source->GetPin(0), in), S_OK);
        EXPECT_EQ(graph->Connect(outPin, sink->GetPin(0)), S_OK);
        EXPECT_EQ(graph->Run(), S_OK);
        LONG code = 0;
        EXPECT_EQ(graph->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        // Stops the graph before the collected frames are handed back.
        graph->Stop();
    }
    // Next gave a reference with each pin, and these are returned before the graph goes.
    if (in) in->Release();
    if (outPin) outPin->Release();
    graph->Release();
    return out;
}

}  // namespace

TEST(ModuleHost, ExportsOnlyTheFourEntryPoints)
{
    const std::string command = "nm -D --defined-only '" + kModule + "'";
    // The smart pointer closes the pipe on every way out, including a failed assertion.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The symbol is the last word of the line. With no space in it, rfind gives npos, adding 1
        // wraps to 0, and the whole line is kept.
        names.insert(s.substr(s.rfind(' ') + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"}));
}

// Registration, creation and use of every registered class, unloading once
// the last object is gone, then unregistration.
TEST(ModuleHost, RegistersCreatesUsesAndUnregisters)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    // Makes sure that registration did not leave the library loaded, which would make the later
    // checks of Loaded() meaningless.
    ASSERT_FALSE(Loaded());

    const std::vector<CLSID> classes = ClassesOfTheModule();
    // Each effect's filter, property page and About page.
    for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects)
        for (const CLSID& clsid : {e->Clsid(), e->PageClsid(), e->AboutClsid()})
            EXPECT_NE(std::find(classes.begin(), classes.end(), clsid), classes.end()) << GuidToString(clsid);
    // Together with the loop above, this count rules out further classes registered under the
    // module.
    EXPECT_EQ(classes.size(), 3 * kaleidos_desc::kEffectCount);
    for (const GUID& category : {CLSID_LegacyAmFilterCategory, CLSID_QWMMVideoProcessorsCategory}) {
        std::vector<RegisteredFilter> found;
        ASSERT_EQ(EnumerateCategoryFilters(category, &found), S_OK);
        EXPECT_EQ(found.size(), kaleidos_desc::kEffectCount);
    }

    for (const CLSID& clsid : classes) {
        SCOPED_TRACE(GuidToString(clsid));
        const std::string key = "CLSID\\" + GuidToString(clsid);
        EXPECT_EQ(ReadSz(key + "\\InprocServer32", "ThreadingModel"), "Both");
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        EXPECT_TRUE(Loaded());
        IBaseFilter* filter = nullptr;
        // Property and About pages do not offer this interface, so only filters go on to be
        // streamed.
        if (SUCCEEDED(object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
            IQMAVBase* base = nullptr;
            ASSERT_EQ(object->QueryInterface(IID_IQMAVBase, reinterpret_cast<void**>(&base)), S_OK);
            BSTR name = nullptr;
            // The caller owns the returned string and frees it. The filter's own name must match
            // the class key's default value.
            ASSERT_EQ(base->GetDisplayName(&name), S_OK);
            EXPECT_EQ(BstrToUtf8(name), ReadSz(key, nullptr));
            SysFreeString(name);
            base->Release();
            // The effect runs with the settings it was created with, so only the number and size
            // of the frames are checked here, not their content.
            const auto frames = Stream(filter, 3);
            ASSERT_EQ(frames.size(), 3u);
            for (const auto& f : frames) EXPECT_EQ(f.size(), 64u * 48 * 3);
            filter->Release();
        }
        object->Release();
    }

    // Through the automation interface: a clamped put, and a switched-off
    // effect copies every frame exactly.
    IQMVLens* lens = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_QMVLens, nullptr, CLSCTX_INPROC_SERVER, IID_IQMVLens,
                               reinterpret_cast<void**>(&lens)),
              S_OK);
    LONG refraction = 0;
    // Lies below the property's range. The test needs only a larger value back, so it does not
    // depend on the exact minimum.
    ASSERT_EQ(lens->put_Refraction(-1000), S_OK);
    ASSERT_EQ(lens->get_Refraction(&refraction), S_OK);
    EXPECT_GT(refraction, -1000);
    ASSERT_EQ(lens->put_Enabled(VARIANT_FALSE), S_OK);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(lens->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    const auto frames = Stream(filter, 4);
    ASSERT_EQ(frames.size(), 4u);
    // An assertion stops at the first wrong byte; an expectation could report up to 4 * 9216 =
    // 36864 of them.
    for (size_t i = 0; i < frames.size(); ++i)
        for (LONG b = 0; b < 64 * 48 * 3; ++b) ASSERT_EQ(frames[i][b], InputByte(static_cast<LONGLONG>(i), b));

    // A live object keeps the module loaded; its release lets it go.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(Loaded());
    // lens and filter are two references to one object, and both must go before the module can be
    // unloaded.
    filter->Release();
    lens->Release();
    CoFreeUnusedLibraries();
    // The release alone does not unload anything; the call above asks the module whether it can go
    // and then drops it.
    EXPECT_FALSE(Loaded());

    ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(ClassesOfTheModule().empty());
    void* p = nullptr;
    // The answer is "not registered" and not "file not found", because the class key itself is
    // gone.
    EXPECT_EQ(CoCreateInstance(CLSID_QMVLens, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}
