/*
 * Carries the behaviour shared by filters: state changes that visit the connected pins, the
 * reference clock, graph membership and pin lookup. A derived class supplies the pins through
 * GetPinCount and GetPin, and the lock through the constructor. Pause activates pins when the
 * filter leaves Stopped, Run passes through Pause first, and Stop deactivates them. Run calls
 * Pause with the lock already held, so that lock must allow re-entry by the thread that owns it.
 */
#include "platform/media/filter.h"

#include <cstring>
#include <string>

#include "platform/media/enums.h"
#include "platform/media/pin.h"

// The lock is borrowed: the destructor does not free it, so it must outlive the filter.
CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, outer), m_clsid(clsid), m_pLock(lock)
{
}

CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    if (m_pClock) m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT h = pin->Inactive();
                // Keeps the first failure but goes on, so one failing pin cannot leave the others
                // active. With results S_OK, E_FAIL, E_ABORT the caller gets E_FAIL, and the state
                // still becomes Stopped.
                if (FAILED(h) && SUCCEEDED(hr)) hr = h;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from Stopped; going from Running to Paused changes the
    // state and calls no pin.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(m_pLock);
    m_tStart = start;
    if (m_State == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    *state = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CAutoLock lock(m_pLock);
    // AddRef comes before Release: if the same clock is set again and this filter holds its last
    // reference, the other order would destroy it.
    if (clock) clock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock) return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins) return E_POINTER;
    *pins = CreatePinEnumerator(this);
    return *pins ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!id) return E_POINTER;
    CAutoLock lock(m_pLock);
    std::u16string wanted(id);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == wanted) return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info) return E_POINTER;
    std::memset(info->achName, 0, sizeof info->achName);
    if (m_pName) {
        std::u16string n(m_pName);
        // Leaves room for the terminator that memset has already written: a 200-character name is
        // cut to 127, filling indexes 0 to 126.
        size_t len = n.size() < MAX_FILTER_NAME - 1 ? n.size() : MAX_FILTER_NAME - 1;
        for (size_t i = 0; i < len; ++i) info->achName[i] = n[i];
    }
    info->pGraph = m_pGraph;
    // The caller owns this reference and must release it.
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        void* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, &sink)) && sink) {
            m_pSink = static_cast<IMediaEventSink*>(sink);
            m_pSink->Release();  // the graph outlives its filters; keep no count
        }
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (name) {
        std::u16string n(name);
        m_pName = new char16_t[n.size() + 1];
        std::memcpy(m_pName, n.c_str(), (n.size() + 1) * sizeof(char16_t));
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    // Read once so that the null test and the call use the same pointer.
    IMediaEventSink* sink = m_pSink;
    if (!sink) return E_NOTIMPL;
    return sink->Notify(eventCode, param1, param2);
}

bool CBaseFilter::IsActive()
{
    // The lock keeps Pause from changing Running to Paused between the two loads, which would make
    // both tests fail for an active filter.
    CAutoLock lock(m_pLock);
    return m_State == State_Paused || m_State == State_Running;
}

bool CBaseFilter::IsStopped() { return m_State == State_Stopped; }
