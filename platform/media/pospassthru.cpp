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

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking)
{
    *seeking = nullptr;
    IPin* peer = nullptr;
    if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
    HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
    peer->Release();
    if (FAILED(hr) || !*seeking) {
        *seeking = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

template <class F>
HRESULT CPosPassThru::Forward(F call)
{
    IMediaSeeking* seeking = nullptr;
    HRESULT hr = GetPeerSeeking(&seeking);
    if (FAILED(hr)) return hr;
    hr = call(seeking);
    seeking->Release();
    return hr;
}

HRESULT CPosPassThru::GetCapabilities(DWORD* c) { return Forward([&](IMediaSeeking* s) { return s->GetCapabilities(c); }); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* c) { return Forward([&](IMediaSeeking* s) { return s->CheckCapabilities(c); }); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* f) { return Forward([&](IMediaSeeking* s) { return s->IsFormatSupported(f); }); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* f) { return Forward([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); }); }
HRESULT CPosPassThru::GetTimeFormat(GUID* f) { return Forward([&](IMediaSeeking* s) { return s->GetTimeFormat(f); }); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* f) { return Forward([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); }); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* f) { return Forward([&](IMediaSeeking* s) { return s->SetTimeFormat(f); }); }
HRESULT CPosPassThru::GetDuration(LONGLONG* d) { return Forward([&](IMediaSeeking* s) { return s->GetDuration(d); }); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* p) { return Forward([&](IMediaSeeking* s) { return s->GetStopPosition(p); }); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* p) { return Forward([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); }); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source, const GUID* sourceFormat)
{
    return Forward([&](IMediaSeeking* s) { return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
}
HRESULT CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    return Forward([&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}
HRESULT CPosPassThru::GetPositions(LONGLONG* c, LONGLONG* p) { return Forward([&](IMediaSeeking* s) { return s->GetPositions(c, p); }); }
HRESULT CPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) { return Forward([&](IMediaSeeking* s) { return s->GetAvailable(e, l); }); }
HRESULT CPosPassThru::SetRate(double r) { return Forward([&](IMediaSeeking* s) { return s->SetRate(r); }); }
HRESULT CPosPassThru::GetRate(double* r) { return Forward([&](IMediaSeeking* s) { return s->GetRate(r); }); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) { return Forward([&](IMediaSeeking* s) { return s->GetPreroll(p); }); }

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
