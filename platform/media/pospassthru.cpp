/*
 * Hands seeking over to whatever is connected to the given input pin: GetForwardTarget looks the
 * peer up afresh on each call, so it follows a reconnection, and returns that peer's IMediaSeeking
 * for the forwarder base to use.
 */
#include "platform/media/pospassthru.h"

#include <new>

CPosPassThru::CPosPassThru(const char* name, IUnknown* outer, HRESULT*, IPin* pin)
    : CUnknown(name, outer), m_pPin(pin)
{
}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetForwardTarget(IMediaSeeking** seeking)
{
    *seeking = nullptr;
    IPin* peer = nullptr;
    if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
    HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
    // The seeking interface carries its own reference, so the one from ConnectedTo can go whether
    // or not the query worked.
    peer->Release();
    if (FAILED(hr) || !*seeking) {
        *seeking = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}


HRESULT CreatePosPassThru(IUnknown* outer, BOOL, IPin* pin, IUnknown** passThru)
{
    if (!passThru || !pin) return E_POINTER;
    HRESULT hr = S_OK;
    auto* p = new (std::nothrow) CPosPassThru("Position pass-through", outer, &hr, pin);
    *passThru = nullptr;
    if (!p) return E_OUTOFMEMORY;
    *passThru = p->GetInner();
    (*passThru)->AddRef();
    return S_OK;
}
