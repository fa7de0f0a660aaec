#include "frame/CommonImpl.h"

#include <cerrno>
#include <limits>
#include <new>

#include "frame/Pins.h"
#include "persist/RegistryStore.h"
#include "platform/com/bstr.h"
#include "platform/media/control.h"
#include "platform/win32/files.h"
#include "platform/xml/dom.h"

namespace {
// Every filter has one input and one output pin.
constexpr int kInputPin = 0;
constexpr int kOutputPin = 1;
constexpr LONG kVideoStream = 1;

HRESULT CheckIndex(LONG index, const void* out)
{
    if (index != 0) return E_INVALIDARG;
    return out ? S_OK : E_POINTER;
}

// Whether the file parses as an XML document; any failure counts as not.
bool LoadsAsXml(const std::string& path)
{
    std::unique_ptr<XMLDOMDocument> document;
    if (FAILED(XMLDOMDocument::Create(&document))) return false;
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    document->put_preserveWhiteSpace(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    return document->load(path, &loaded) == S_OK && loaded == VARIANT_TRUE;
}
}  // namespace

CQDAVCmnImp::CQDAVCmnImp(CQEFXCommon* filter, const char* registryPath)
    : m_filter(*filter), m_registryPath(registryPath ? registryPath : "")
{
    // The filter's IPersistStream moves this serializer's settings.
    filter->AttachSettings(this, &m_persistence);
}

HRESULT CQDAVCmnImp::GetRegistryKey(BSTR* key)
{
    if (!key) return E_POINTER;
    *key = nullptr;
    if (m_registryPath.empty()) return E_NOTIMPL;
    *key = BstrFromUtf8(m_registryPath);
    return *key ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQDAVCmnImp::get_FilterName(BSTR* name)
{
    if (!name) return E_POINTER;
    return m_filter.GetDisplayName(name);
}

HRESULT CQDAVCmnImp::FilterName8(std::string* name)
{
    BStr display;
    HRESULT hr = get_FilterName(display.Receive());
    if (FAILED(hr)) return hr;
    // The display name comes back null only when it could not be allocated.
    if (!display.Get()) return E_OUTOFMEMORY;
    *name = BstrToUtf8(display.Get());
    return S_OK;
}

HRESULT CQDAVCmnImp::ExportSettings(BSTR fileName)
{
    try {
        std::string name;
        HRESULT hr = FilterName8(&name);
        if (FAILED(hr)) return hr;
        // Always XML, whatever the file's extension says.
        return m_persistence.SaveToXml(BstrToUtf8(fileName).c_str(), name.c_str(), this);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQDAVCmnImp::ImportSettings(BSTR fileName)
{
    try {
        const std::string file = BstrToUtf8(fileName);
        // Neither store reads a file past the bound; say so rather than report
        // it as a file without the settings.
        std::string content;
        if (ReadFileContents(NativePath(file), &content) == EFBIG) return HResultFromWin32(ERROR_FILE_TOO_LARGE);
        const bool xml = LoadsAsXml(file);
        std::string name;
        HRESULT hr = FilterName8(&name);
        if (FAILED(hr)) return hr;
        if (xml) return m_persistence.LoadFromXml(file.c_str(), name.c_str(), this);
        return m_persistence.LoadFromIni(file.c_str(), name.c_str(), this);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQDAVCmnImp::LoadSettings()
{
    // The key comes through GetRegistryKey so a filter without one says E_NOTIMPL.
    BStr key;
    HRESULT hr = GetRegistryKey(key.Receive());
    if (FAILED(hr)) return hr;
    hr = m_persistence.LoadFromRegistry(HKEY_CURRENT_USER, m_registryPath.c_str(), this);
    NoteStored(hr, false);
    return hr;
}

HRESULT CQDAVCmnImp::CommitSettings()
{
    BStr key;
    HRESULT hr = GetRegistryKey(key.Receive());
    if (FAILED(hr)) return hr;
    hr = m_persistence.SaveToRegistry(HKEY_CURRENT_USER, m_registryPath.c_str(), this);
    NoteStored(hr, true);
    return hr;
}

void CQDAVCmnImp::CommitSettingsAtDestruction()
{
    if (!m_mayCommitAtDestruction || CurrentForm() == m_stored) return;
    CommitSettings();
}

std::vector<unsigned char> CQDAVCmnImp::CurrentForm()
{
    std::vector<unsigned char> form(static_cast<size_t>(m_persistence.GetSerializedSize(this)));
    if (form.empty() || FAILED(m_persistence.SaveToBuffer(form.data(), this))) form.clear();
    return form;
}

void CQDAVCmnImp::NoteStored(HRESULT hr, bool committed)
{
    if (SUCCEEDED(hr)) {
        // The registry and the filter now agree.
        m_stored = CurrentForm();
        m_mayCommitAtDestruction = true;
        return;
    }
    // A save that failed changed nothing (it is one transaction): what was
    // known about the stored settings still holds.
    if (committed) return;
    // A load that found nothing stored leaves the defaults, which the filter may
    // write once they change; one that stopped at a stored value it could not
    // read leaves defaults where the user's values are, which are kept.
    const bool nothingStored =
        CQWRegReadablePersistence::HoldsValues(HKEY_CURRENT_USER, m_registryPath.c_str()) == S_FALSE;
    m_stored = nothingStored ? CurrentForm() : std::vector<unsigned char>();
    m_mayCommitAtDestruction = nothingStored;
}

HRESULT CQDAVCmnImp::LoadFromMemory(char* pMem)
{
    if (!pMem) return E_POINTER;
    return m_persistence.LoadFromBuffer(pMem, this);
}

HRESULT CQDAVCmnImp::WriteToMemory(char* pMem, LONG* lSize)
{
    if (lSize) {
        const uint64_t size = m_persistence.GetSerializedSize(this);
        *lSize = size <= static_cast<uint64_t>(std::numeric_limits<LONG>::max()) ? static_cast<LONG>(size) : 0;
    }
    if (!pMem) return lSize ? S_OK : E_INVALIDARG;
    // The block carries no length: the caller asked for the size first.
    return m_persistence.SaveToBuffer(pMem, this);
}

HRESULT CQDAVCmnImp::get_FilterState(LONG* state)
{
    if (!state) return E_POINTER;
    IFilterGraph* graph = m_filter.GetFilterGraph();
    if (!graph) {
        *state = State_Stopped;
        return S_OK;
    }
    IUnknown* builder = nullptr;
    IMediaControl* control = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&builder))) && builder &&
        SUCCEEDED(builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))) && control) {
        OAFilterState current = State_Stopped;
        control->GetState(1000, &current);
        *state = current;
    } else {
        // Without the graph's control interface the error stands in for a state.
        *state = E_NOINTERFACE;
    }
    if (control) control->Release();
    if (builder) builder->Release();
    return S_OK;
}

HRESULT CQDAVCmnImp::get_InputPinsCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CQDAVCmnImp::get_OutputPinsCount(LONG* count) { return get_InputPinsCount(count); }

HRESULT CQDAVCmnImp::PinName(int pinNumber, LONG index, BSTR* name)
{
    HRESULT hr = CheckIndex(index, name);
    if (FAILED(hr)) return hr;
    // GetPin makes the pins on first use; none comes back only when they
    // could not be made.
    CBasePin* pin = m_filter.GetPin(pinNumber);
    if (!pin) return E_OUTOFMEMORY;
    PIN_INFO info{};
    hr = pin->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    if (info.pFilter) info.pFilter->Release();
    BSTR copy = SysAllocString(info.achName);
    if (!copy) return E_OUTOFMEMORY;
    *name = copy;
    return S_OK;
}

HRESULT CQDAVCmnImp::get_InputPinName(LONG nPinIndex, BSTR* name) { return PinName(kInputPin, nPinIndex, name); }
HRESULT CQDAVCmnImp::get_OutputPinName(LONG nPinIndex, BSTR* name) { return PinName(kOutputPin, nPinIndex, name); }

HRESULT CQDAVCmnImp::PinConnected(CBasePin* pin, LONG index, VARIANT_BOOL* connected)
{
    HRESULT hr = CheckIndex(index, connected);
    if (FAILED(hr)) return hr;
    if (!pin) return S_FALSE;
    *connected = pin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CQDAVCmnImp::get_IsQUILInputPinConnected(LONG nPinIndex, VARIANT_BOOL* connected)
{
    return PinConnected(m_filter.InputPin(), nPinIndex, connected);
}

HRESULT CQDAVCmnImp::get_IsQUILOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* connected)
{
    return PinConnected(m_filter.OutputPin(), nPinIndex, connected);
}

HRESULT CQDAVCmnImp::get_InputPinStreamType(LONG nPinIndex, LONG* type)
{
    HRESULT hr = CheckIndex(nPinIndex, type);
    if (FAILED(hr)) return hr;
    *type = kVideoStream;
    return S_OK;
}

HRESULT CQDAVCmnImp::get_OutputPinStreamType(LONG nPinIndex, LONG* type) { return get_InputPinStreamType(nPinIndex, type); }

HRESULT CQDAVCmnImp::PinHeader(CBasePin* pin, LONG index, Header field, LONG* value)
{
    HRESULT hr = CheckIndex(index, value);
    if (FAILED(hr)) return hr;
    *value = -1;
    if (!pin || !pin->IsConnected()) return S_OK;
    if (const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&pin->CurrentMediaType())) {
        switch (field) {
        case Header::Width: *value = bih->biWidth; break;
        case Header::Height: *value = bih->biHeight; break;
        case Header::Bits: *value = bih->biBitCount; break;
        }
    }
    return S_OK;
}

HRESULT CQDAVCmnImp::get_InWidth(LONG i, LONG* v) { return PinHeader(m_filter.InputPin(), i, Header::Width, v); }
HRESULT CQDAVCmnImp::get_InHeight(LONG i, LONG* v) { return PinHeader(m_filter.InputPin(), i, Header::Height, v); }
HRESULT CQDAVCmnImp::get_InBits(LONG i, LONG* v) { return PinHeader(m_filter.InputPin(), i, Header::Bits, v); }
HRESULT CQDAVCmnImp::get_OutWidth(LONG i, LONG* v) { return PinHeader(m_filter.OutputPin(), i, Header::Width, v); }
HRESULT CQDAVCmnImp::get_OutHeight(LONG i, LONG* v) { return PinHeader(m_filter.OutputPin(), i, Header::Height, v); }
HRESULT CQDAVCmnImp::get_OutBits(LONG i, LONG* v) { return PinHeader(m_filter.OutputPin(), i, Header::Bits, v); }
