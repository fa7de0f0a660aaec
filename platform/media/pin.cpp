/*
 * Runs the connection handshake between two pins. Connect settles on a media type through
 * AgreeMediaType and TryMediaTypes, and AttemptConnection makes one try with one type, calling the
 * peer's ReceiveConnection on the way. Both sides check first, then store the peer and the type,
 * then call CompleteConnect, and undo the stored state if a later step fails. Connect,
 * ReceiveConnection and Disconnect hold m_pLock throughout, so the overridables they call run
 * under that lock.
 */
#include "platform/media/pin.h"

#include <cstring>

#include "platform/com/taskmem.h"
#include "platform/media/enums.h"
#include "platform/media/filter.h"

CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*,
                   const char16_t* name, PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_name(name ? name : u""), m_dir(dir), m_pLock(lock), m_pFilter(filter)
{
}

// A pin destroyed while connected only gives back its reference on the peer; BreakConnect is not
// called.
CBasePin::~CBasePin()
{
    if (m_Connected) m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

bool CBasePin::IsStopped() { return m_pFilter->IsStopped(); }

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    if (!receivePin) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!CanChangeConnection()) return VFW_E_NOT_STOPPED;
    CMediaType partial;
    if (mt) partial = *mt;
    // A null type stays null and means that any type will do; otherwise the copy is passed on,
    // which may still have open fields.
    HRESULT hr = AgreeMediaType(receivePin, mt ? &partial : nullptr);
    return FAILED(hr) ? hr : S_OK;
}

namespace {
// GUID_NULL in any of the three GUIDs leaves that field open, so the type cannot be proposed as it
// stands.
bool IsPartial(const CMediaType* mt)
{
    return !mt || mt->majortype == GUID_NULL || mt->subtype == GUID_NULL || mt->formattype == GUID_NULL;
}

// Open fields match anything. A partial type with only majortype set accepts every candidate of
// that major type, whatever its subtype and format.
bool MatchesPartial(const CMediaType& candidate, const CMediaType* partial)
{
    if (!partial) return true;
    if (!(partial->majortype == GUID_NULL) && !(partial->majortype == candidate.majortype)) return false;
    if (!(partial->subtype == GUID_NULL) && !(partial->subtype == candidate.subtype)) return false;
    if (!(partial->formattype == GUID_NULL) && !(partial->formattype == candidate.formattype)) return false;
    return true;
}
}  // namespace

// A complete type gets a single attempt with no fallback to the enumerated types. A partial or
// null one filters the types that both pins list.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* mt)
{
    if (!IsPartial(mt)) return AttemptConnection(receivePin, mt);

    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    // Our own types first for an output pin, the peer's first for an input pin.
    for (int pass = 0; pass < 2; ++pass) {
        // For an output pin, pass 0 gives true == true, so its own types, and pass 1 the peer's.
        // For an input pin, pass 0 gives true == false, so the peer's types, and pass 1 its own.
        bool own = (pass == 0) == (m_dir == PINDIR_OUTPUT);
        ComPtr<IEnumMediaTypes> types;
        HRESULT hr = own ? EnumMediaTypes(types.ReleaseAndGetAddressOf())
                         : receivePin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
        // A side that cannot list its types is skipped; the other side may still offer one that
        // works.
        if (FAILED(hr) || !types) continue;
        hr = TryMediaTypes(receivePin, mt, types.Get());
        if (SUCCEEDED(hr)) return S_OK;
        // The general "no acceptable types" must not hide a more specific error from the earlier
        // pass.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) last = hr;
    }
    return last;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    types->Reset();
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* raw = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &raw, &fetched) != S_OK || fetched != 1 || !raw) break;
        // The candidate holds its own copy, so the enumerator's structure is freed at once and no
        // path below has to release it.
        CMediaType candidate(*raw);
        DeleteMediaType(raw);
        if (!MatchesPartial(candidate, partial)) continue;
        HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) return S_OK;
        // Keeps the error of the latest real attempt; candidates dropped by the filter leave it
        // alone.
        last = hr;
    }
    return last;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt)
{
    // A refused peer or type leaves everything as it was: nothing to break.
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) return hr;
    hr = CheckMediaType(mt);
    // S_FALSE also means refusal. It has to become a failure code here, because the callers test
    // with SUCCEEDED and would take it for a connection.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // Stored before SetMediaType and CompleteConnect, so their overrides can already reach the
    // peer through GetConnected.
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(this, mt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) return hr;
            // The peer has accepted by now and holds its half of the connection, so it must be
            // told to drop it; the rollback below covers only this side.
            receivePin->Disconnect();
        }
    }
    // Back to the unconnected state, so TryMediaTypes can go on with the next candidate.
    // BreakConnect runs here with m_Connected already null, while DisconnectInternal calls it with
    // the peer still set.
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
    BreakConnect();
    return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    // Tests IsStopped itself, not CanChangeConnection, so an override that lets Connect run on a
    // running filter does not apply to this side.
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) return hr;
    CMediaType proposed(*mt);
    hr = CheckMediaType(&proposed);
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&proposed);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
    BreakConnect();
    return hr;
}

HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!CanChangeConnection()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Takes no lock itself; Disconnect calls it with m_pLock held. Returns S_FALSE when there was no
// connection, and if BreakConnect fails the peer and the type are kept.
HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected) return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pin = m_Connected;
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // Zeroed so that the caller finds no stale format pointer after the failure.
        std::memset(mt, 0, sizeof *mt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    // The caller gets a reference on the filter and has to release it.
    info->pFilter = m_pFilter;
    if (m_pFilter) m_pFilter->AddRef();
    std::memset(info->achName, 0, sizeof info->achName);
    // Longer names are cut to MAX_PIN_NAME - 1 characters; the zero fill above then provides the
    // terminator.
    size_t len = m_name.size() < MAX_PIN_NAME - 1 ? m_name.size() : MAX_PIN_NAME - 1;
    for (size_t i = 0; i < len; ++i) info->achName[i] = m_name[i];
    info->dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir)
{
    if (!dir) return E_POINTER;
    *dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    // Counts the terminator, which c_str() supplies for the copy. The caller frees the result with
    // CoTaskMemFree.
    size_t bytes = (m_name.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, m_name.c_str(), bytes);
    *id = copy;
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    CMediaType proposed(*mt);
    HRESULT hr = CheckMediaType(&proposed);
    // The question itself succeeded, so a type that fails the check is answered with S_FALSE
    // rather than an error.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types) return E_POINTER;
    *types = CreateMediaTypeEnumerator(this);
    return *types ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::EndOfStream() { return S_OK; }

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBasePin::SetSink(IQualityControl* sink)
{
    CAutoLock lock(m_pLock);
    // Stored without a reference, so the sink must stay alive for as long as it is set here.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = m_mt.Set(*mt);
    return hr;
}

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION dir;
    HRESULT hr = pin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    // An output pin connects only to an input pin and the reverse, so equal directions are
    // refused.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }
