/*
 * Keeps filter and category registrations as keys under HKEY_CLASSES_ROOT and reads them back.
 * Registering checks the caller's tables, writes the plain values and packs merit and pins through
 * Writer into one FilterData blob; enumeration opens the same path and unpacks the blob through
 * Reader, so encoder and decoder must change together. The mapper class declares no data members,
 * so what one call leaves for the next is in the registry. RegisterTemplates drives this for a
 * whole template table: class keys before filters when registering, filters before class keys when
 * removing.
 */
#include "platform/media/mapper.h"

#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "platform/win32/registry.h"

namespace {

// Owns one registry handle and closes it at scope exit, which lets the functions below return
// early from any step. Copying is deleted because two owners would close the same handle twice.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key()
    {
        if (m_h) RegCloseKey(m_h);
    }
    // Meant to be filled once per object: a second open through the same Key would overwrite the
    // first handle without closing it.
    HKEY* Out() { return &m_h; }
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

std::string InstanceKeyPath(REFCLSID category) { return "CLSID\\" + GuidToString(category) + "\\Instance"; }

// A null name writes the key's default value, which RegisterClassKey relies on. The stored size
// includes the terminator, so "Both" takes 5 bytes.
LONG SetString(HKEY key, const char* name, const std::string& text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Asks twice: the first call passes no buffer and yields type and size, the second fetches the
// bytes. A value of another type is reported as ERROR_BADDB before anything is written to the
// output.
LONG QueryBytes(HKEY key, const char* name, DWORD expectedType, std::vector<BYTE>* out)
{
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != expectedType) return ERROR_BADDB;
    out->assign(size, 0);
    rc = RegQueryValueExA(key, name, nullptr, &type, out->data(), &size);
    // The second call reports how many bytes it delivered, so the buffer is cut to that and not to
    // the first estimate.
    out->resize(size);
    return rc;
}

LONG QueryString(HKEY key, const char* name, std::string* out)
{
    std::vector<BYTE> bytes;
    const LONG rc = QueryBytes(key, name, REG_SZ, &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    // REG_SZ data arrives with its terminator counted, so trailing NULs are stripped; "abc" comes
    // in as 4 bytes and leaves as 3 characters.
    out->assign(bytes.begin(), bytes.end());
    while (!out->empty() && out->back() == '\0') out->pop_back();
    return ERROR_SUCCESS;
}

LONG QueryDword(HKEY key, const char* name, DWORD* out)
{
    std::vector<BYTE> bytes;
    const LONG rc = QueryBytes(key, name, REG_DWORD, &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    // The registry does not tie REG_DWORD to a length, so the size is checked before four bytes
    // are copied out. The output stays untouched on every error path.
    if (bytes.size() != sizeof(DWORD)) return ERROR_BADDB;
    std::memcpy(out, bytes.data(), sizeof(DWORD));
    return ERROR_SUCCESS;
}

// Turns an absent string into an empty one, since constructing a u16string from a null pointer is
// undefined.
std::u16string WideOrEmpty(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// FilterData: little-endian 32-bit words, GUIDs as their 16 bytes in field
// order, strings as a length in UTF-16 units and the units.
class Writer {
public:
    void Dword(DWORD v)
    {
        // Shifting instead of copying memory fixes the byte order whatever the host: 0x00600000 is
        // stored as 00 00 60 00.
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    void Guid(const GUID& g)
    {
        Dword(g.Data1);
        Word(g.Data2);
        Word(g.Data3);
        m_bytes.insert(m_bytes.end(), g.Data4, g.Data4 + 8);
    }
    void String(const std::u16string& s)
    {
        // The length counts UTF-16 units, not bytes or characters, and no terminator is stored.
        // Reader::String multiplies it by 2 to get the bytes it needs.
        Dword(static_cast<DWORD>(s.size()));
        for (char16_t c : s) Word(c);
    }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    void Word(uint16_t v)
    {
        m_bytes.push_back(static_cast<BYTE>(v));
        m_bytes.push_back(static_cast<BYTE>(v >> 8));
    }
    std::vector<BYTE> m_bytes;
};

// Every read is checked against the end; a short or inconsistent record
// leaves ok() false.
class Reader {
public:
    // Holds a reference to the vector, not a copy, so the bytes must outlive the reader and keep
    // their size while it is in use.
    explicit Reader(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    // Separate from Ok(): a record can read without error and still have bytes left over, which
    // DecodeFilterData rejects.
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    DWORD Dword()
    {
        DWORD v = 0;
        // A failed read gives 0 and does not move the position. Callers may therefore read several
        // fields in a row and test Ok() once afterwards.
        if (!Need(4)) return 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<DWORD>(m_bytes[m_pos++]) << (8 * i);
        return v;
    }
    GUID Guid()
    {
        GUID g{};
        g.Data1 = Dword();
        g.Data2 = Word();
        g.Data3 = Word();
        if (!Need(8)) return g;
        std::memcpy(g.Data4, &m_bytes[m_pos], 8);
        m_pos += 8;
        return g;
    }
    std::u16string String()
    {
        const DWORD n = Dword();
        std::u16string s;
        // The whole string is checked before the loop, so a length larger than the record yields
        // an empty string instead of a partial one.
        if (!Need(size_t{n} * 2)) return s;
        for (DWORD i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(Word()));
        return s;
    }
    // Counts must fit in what is left, so a corrupt count never drives a huge loop.
    DWORD Count(size_t minBytesEach)
    {
        const DWORD n = Dword();
        // With 50 bytes left and 36 needed for each pin, a count of 1 passes, while a count of 2
        // needs 72, marks the record bad and returns 0.
        if (!Need(size_t{n} * minBytesEach)) return 0;
        return n;
    }

private:
    uint16_t Word()
    {
        if (!Need(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    bool Need(size_t n)
    {
        // Failure is sticky: once a read falls short, every later one fails too, even one that
        // would fit. The subtraction cannot wrap, because the position only advances past bytes
        // that were already checked.
        if (!m_ok || m_bytes.size() - m_pos < n) m_ok = false;
        return m_ok;
    }
    const std::vector<BYTE>& m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// First word of each blob. DecodeFilterData refuses any other value, so a change of layout needs a
// new number here to keep old records from being misread.
constexpr DWORD kFilterDataFormat = 1;
// The size of a pin with empty strings and no types: 20 + 16 = 36 bytes. It must stay a lower
// bound of what EncodeFilterData writes for a pin, or Count would refuse valid records.
constexpr size_t kMinPinBytes = 4 * 5 + 16;  // flags, instances, two string lengths, type count, GUID
// Two GUIDs of 16 bytes, major then minor.
constexpr size_t kTypeBytes = 32;

// Writes a three-word head, then each pin with its types nested inside it. One pin with empty
// strings and one media type gives 12 + 36 + 32 = 80 bytes. The pin and type pointers are followed
// unchecked; RegisterFilter has already verified them.
std::vector<BYTE> EncodeFilterData(const REGFILTER2& rf)
{
    Writer w;
    w.Dword(kFilterDataFormat);
    w.Dword(rf.dwMerit);
    w.Dword(rf.cPins);
    for (ULONG i = 0; i < rf.cPins; ++i) {
        const REGFILTERPINS& p = rf.rgPins[i];
        // Folds the four BOOLs into one word, treating any nonzero value as set. A pin with
        // bOutput and bMany set gives 0x8 | 0x4 = 0xC.
        DWORD flags = 0;
        if (p.bZero) flags |= REG_PINFLAG_B_ZERO;
        if (p.bRendered) flags |= REG_PINFLAG_B_RENDERER;
        if (p.bMany) flags |= REG_PINFLAG_B_MANY;
        if (p.bOutput) flags |= REG_PINFLAG_B_OUTPUT;
        w.Dword(flags);
        // REGFILTERPINS has no instance count, so zero holds the place that DecodeFilterData reads
        // into RegisteredPin::instances.
        w.Dword(0);  // instances
        w.String(WideOrEmpty(p.strName));
        // A missing GUID is written as the null GUID to keep the field at 16 bytes; on reading
        // back, absent and null look the same.
        w.Guid(p.clsConnectsToFilter ? *p.clsConnectsToFilter : CLSID_NULL);
        w.String(WideOrEmpty(p.strConnectsToPin));
        w.Dword(p.nMediaTypes);
        for (UINT t = 0; t < p.nMediaTypes; ++t) {
            const REGPINTYPES& type = p.lpMediaType[t];
            w.Guid(type.clsMajorType ? *type.clsMajorType : GUID_NULL);
            w.Guid(type.clsMinorType ? *type.clsMinorType : GUID_NULL);
        }
    }
    return w.Bytes();
}

// Reads the fields in exactly the order EncodeFilterData writes them. Pins are appended, so the
// filter should come in with none, and on false it may be partly filled; EnumerateCategoryFilters
// then drops it.
bool DecodeFilterData(const std::vector<BYTE>& bytes, RegisteredFilter* f)
{
    Reader r(bytes);
    if (r.Dword() != kFilterDataFormat) return false;
    f->merit = r.Dword();
    const DWORD pins = r.Count(kMinPinBytes);
    // Count only proves room for minimal pins. Long names can use up that room, so Ok() is tested
    // again on each round to stop at the first short read.
    for (DWORD i = 0; i < pins && r.Ok(); ++i) {
        RegisteredPin p;
        p.flags = r.Dword();
        p.instances = r.Dword();
        p.name = r.String();
        p.connectsToFilter = r.Guid();
        p.connectsToPin = r.String();
        const DWORD types = r.Count(kTypeBytes);
        for (DWORD t = 0; t < types && r.Ok(); ++t) {
            RegisteredPinType type;
            type.major = r.Guid();
            type.minor = r.Guid();
            p.types.push_back(type);
        }
        f->pins.push_back(std::move(p));
    }
    // Leftover bytes count as damage too, since a record of this format ends exactly after its
    // last pin.
    return r.Ok() && r.AtEnd();
}

// Without an instance name the filter's CLSID text becomes the key name, so registering and
// unregistering the same filter reach the same key.
std::string InstanceName(LPCOLESTR instance, REFCLSID filter)
{
    return instance ? Utf16ToUtf8(instance) : GuidToString(filter);
}

// The name is appended to a path that gets deleted as a tree. A backslash would make it point at a
// deeper key, and an empty name would leave the path without a filter key of its own.
bool ValidKeyName(const std::string& name) { return !name.empty() && name.find('\\') == std::string::npos; }

}  // namespace

CFilterMapper2::CFilterMapper2(IUnknown* outer, HRESULT*) : CUnknown("Filter mapper", outer) {}

// Returns null when allocation fails and reports that through phr if one was given; on success phr
// is not written, as the constructor ignores it.
CUnknown* CFilterMapper2::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    auto* mapper = new (std::nothrow) CFilterMapper2(outer, phr);
    if (!mapper && phr) *phr = E_OUTOFMEMORY;
    return mapper;
}

HRESULT CFilterMapper2::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Creating a key that already exists just opens it, so a repeated call overwrites the three values
// and leaves anything else under the key alone. QueryCategory reads this record back.
HRESULT CFilterMapper2::CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description)
{
    Key key;
    const std::string path = InstanceKeyPath(CLSID_ActiveMovieCategories) + "\\" + GuidToString(category);
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, key.Out(), nullptr);
    // Each step runs only while rc is still success, so the first error is the one returned.
    if (rc == ERROR_SUCCESS) rc = SetString(key.Get(), "FriendlyName", Utf16ToUtf8(WideOrEmpty(description)));
    if (rc == ERROR_SUCCESS) rc = SetString(key.Get(), "CLSID", GuidToString(category));
    if (rc == ERROR_SUCCESS) rc = SetDword(key.Get(), "Merit", merit);
    return HResultFromWin32(static_cast<uint32_t>(rc));
}

// Null category means the default one. Opening the key first makes a missing registration come
// back as the file-not-found HRESULT, which RegisterTemplates compares with kNotFound.
HRESULT CFilterMapper2::UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter)
{
    const std::string name = InstanceName(instance, filter);
    if (!ValidKeyName(name)) return E_INVALIDARG;
    const std::string path = InstanceKeyPath(category ? *category : CLSID_LegacyAmFilterCategory) + "\\" + name;
    Key probe;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, probe.Out());
    if (rc == ERROR_SUCCESS) rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    return HResultFromWin32(static_cast<uint32_t>(rc));
}

// All checks come before the first registry change, so a rejected call leaves an existing record
// as it was. The moniker output is cleared at once and stays null even on success.
HRESULT CFilterMapper2::RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                       LPCOLESTR instance, const REGFILTER2* data)
{
    if (moniker) *moniker = nullptr;
    if (!name || !data) return E_POINTER;
    if (data->dwVersion != 1) return E_NOTIMPL;
    if (data->cPins && !data->rgPins) return E_POINTER;
    // A zero count may go with a null table, for pins and for media types alike; only a nonzero
    // count needs the pointer.
    for (ULONG i = 0; i < data->cPins; ++i)
        if (data->rgPins[i].nMediaTypes && !data->rgPins[i].lpMediaType) return E_POINTER;
    const std::string keyName = InstanceName(instance, filter);
    if (!ValidKeyName(keyName)) return E_INVALIDARG;

    const std::string path =
        InstanceKeyPath(category ? *category : CLSID_LegacyAmFilterCategory) + "\\" + keyName;
    // A new registration replaces the old record whole.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    Key key;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, key.Out(), nullptr);
    if (rc == ERROR_SUCCESS) rc = SetString(key.Get(), "FriendlyName", Utf16ToUtf8(name));
    if (rc == ERROR_SUCCESS) rc = SetString(key.Get(), "CLSID", GuidToString(filter));
    // The merit is stored twice, here and inside FilterData. EnumerateCategoryFilters takes it
    // from the blob, so editing this value alone does not change what it reports.
    if (rc == ERROR_SUCCESS) rc = SetDword(key.Get(), "Merit", data->dwMerit);
    if (rc == ERROR_SUCCESS) {
        const std::vector<BYTE> bytes = EncodeFilterData(*data);
        rc = RegSetValueExA(key.Get(), "FilterData", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    return HResultFromWin32(static_cast<uint32_t>(rc));
}

HRESULT CFilterMapper2::EnumMatchingFilters(IEnumMoniker** filters, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                            const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                            const REGPINMEDIUM*, const CLSID*)
{
    // The output is cleared even though the call is refused, so a caller never holds a stale
    // pointer.
    if (filters) *filters = nullptr;
    return E_NOTIMPL;
}

// Collects into a local list and moves it out only at the end. One unreadable entry therefore
// fails the whole call and leaves the caller's list empty, not half filled.
HRESULT EnumerateCategoryFilters(REFCLSID category, std::vector<RegisteredFilter>* filters)
{
    if (!filters) return E_POINTER;
    filters->clear();
    Key instances;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, InstanceKeyPath(category).c_str(), 0, KEY_READ, instances.Out());
    // The Instance key appears with the first registration, so its absence means no filters and is
    // not an error.
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<uint32_t>(rc));

    std::vector<RegisteredFilter> out;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // In and out parameter: the call replaces the buffer size with the length of the name, so
        // it has to be set again on every round.
        DWORD length = sizeof name;
        rc = RegEnumKeyExA(instances.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<uint32_t>(rc));

        // Declared inside the loop so that each entry's handle is closed before the next one is
        // opened.
        Key entry;
        rc = RegOpenKeyExA(instances.Get(), name, 0, KEY_READ, entry.Out());
        if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<uint32_t>(rc));
        RegisteredFilter f;
        f.instance = name;
        std::string friendly, clsidText;
        std::vector<BYTE> data;
        if (QueryString(entry.Get(), "FriendlyName", &friendly) != ERROR_SUCCESS ||
            QueryString(entry.Get(), "CLSID", &clsidText) != ERROR_SUCCESS ||
            QueryBytes(entry.Get(), "FilterData", REG_BINARY, &data) != ERROR_SUCCESS)
            return HResultFromWin32(ERROR_BADDB);
        const auto clsid = GuidFromString(clsidText);
        // CLSID text that does not parse and a blob that does not decode are treated alike, as a
        // damaged record.
        if (!clsid || !DecodeFilterData(data, &f)) return HResultFromWin32(ERROR_BADDB);
        f.name = Utf8ToUtf16(friendly);
        f.clsid = *clsid;
        out.push_back(std::move(f));
    }
    *filters = std::move(out);
    return S_OK;
}

// An error from opening the key is passed on as it is, while a missing or mistyped value becomes
// ERROR_BADDB. On failure the caller's info is left unchanged, because the merit is read last and
// the name is assigned after it.
HRESULT QueryCategory(REFCLSID category, RegisteredCategory* info)
{
    if (!info) return E_POINTER;
    Key key;
    const std::string path = InstanceKeyPath(CLSID_ActiveMovieCategories) + "\\" + GuidToString(category);
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out());
    if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<uint32_t>(rc));
    std::string friendly;
    rc = QueryString(key.Get(), "FriendlyName", &friendly);
    if (rc == ERROR_SUCCESS) rc = QueryDword(key.Get(), "Merit", &info->merit);
    if (rc != ERROR_SUCCESS) return HResultFromWin32(ERROR_BADDB);
    info->name = Utf8ToUtf16(friendly);
    return S_OK;
}

// ---- Registration routine ----------------------------------------------------

namespace {

// Writes the class key and its InprocServer32 subkey. Existing keys are opened and their values
// overwritten, so repeating it is harmless to other values there.
HRESULT RegisterClassKey(const CFactoryTemplate& t, const std::string& modulePath)
{
    const std::string path = "CLSID\\" + GuidToString(*t.m_ClsID);
    Key cls, server;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, cls.Out(), nullptr);
    if (rc == ERROR_SUCCESS) rc = SetString(cls.Get(), nullptr, Utf16ToUtf8(WideOrEmpty(t.m_Name)));
    if (rc == ERROR_SUCCESS)
        rc = RegCreateKeyExA(cls.Get(), "InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                             server.Out(), nullptr);
    if (rc == ERROR_SUCCESS) rc = SetString(server.Get(), nullptr, modulePath);
    if (rc == ERROR_SUCCESS) rc = SetString(server.Get(), "ThreadingModel", "Both");
    return HResultFromWin32(static_cast<uint32_t>(rc));
}

// What UnregisterFilter returns for a filter that has no record: 0x80070002.
constexpr HRESULT kNotFound = HResultFromWin32(ERROR_FILE_NOT_FOUND);

}  // namespace

// Stops at the first failure and does not roll back the templates already handled.
HRESULT RegisterTemplates(const CFactoryTemplate* templates, int count, const std::string& modulePath,
                          BOOL registering)
{
    if (registering) {
        for (int i = 0; i < count; ++i) {
            if (!templates[i].m_lpfnNew) continue;
            const HRESULT hr = RegisterClassKey(templates[i], modulePath);
            if (FAILED(hr)) return hr;
        }
    }

    // Used directly on the stack, without going through CreateInstance or an interface pointer.
    CFilterMapper2 mapper(nullptr, nullptr);
    mapper.NonDelegatingAddRef();  // lives on this stack frame only
    for (int i = 0; i < count; ++i) {
        const CFactoryTemplate& t = templates[i];
        const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter;
        if (!setup || (registering && !t.m_lpfnNew)) continue;
        // Also runs when registering, to remove an earlier record under the default category.
        // Having none is normal on a first registration, so not-found is turned into success.
        HRESULT hr = mapper.UnregisterFilter(nullptr, nullptr, *setup->clsID);
        if (hr == kNotFound) hr = S_OK;
        if (SUCCEEDED(hr) && registering) {
            // The leading 1 is the only version RegisterFilter accepts; the pin table is passed by
            // pointer and encoded before the call returns.
            const REGFILTER2 rf{1, setup->dwMerit, setup->nPins, setup->lpPin};
            hr = mapper.RegisterFilter(*setup->clsID, setup->strName, nullptr, nullptr, nullptr, &rf);
        }
        if (FAILED(hr)) return hr;
    }

    if (!registering) {
        for (int i = 0; i < count; ++i) {
            const std::string path = "CLSID\\" + GuidToString(*templates[i].m_ClsID);
            const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
            // A class key that is already gone counts as removed, so unregistering twice succeeds.
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HResultFromWin32(static_cast<uint32_t>(rc));
        }
    }
    return S_OK;
}
