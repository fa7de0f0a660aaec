// IMediaSeeking answered by handing every call, unchanged, to another object's
// IMediaSeeking. The deriving class supplies IUnknown and the target.
#pragma once
#include "platform/media/interfaces.h"

// Relays seeking calls to a target that is looked up afresh for each call. Each public method
// captures its arguments in a lambda and gives it to Forward, which asks the deriving class for
// the target, runs the lambda on it and returns the target's own result. Since no target is kept
// between calls, the deriving class may answer with a different object each time, or with a
// failure while it has none. Arguments are not checked here, so null pointers reach the target as
// they came.
class CSeekingForwarder : public IMediaSeeking {
public:
    HRESULT GetCapabilities(DWORD* c) override { return Forward([&](IMediaSeeking* s) { return s->GetCapabilities(c); }); }
    HRESULT CheckCapabilities(DWORD* c) override { return Forward([&](IMediaSeeking* s) { return s->CheckCapabilities(c); }); }
    HRESULT IsFormatSupported(const GUID* f) override { return Forward([&](IMediaSeeking* s) { return s->IsFormatSupported(f); }); }
    HRESULT QueryPreferredFormat(GUID* f) override { return Forward([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); }); }
    HRESULT GetTimeFormat(GUID* f) override { return Forward([&](IMediaSeeking* s) { return s->GetTimeFormat(f); }); }
    HRESULT IsUsingTimeFormat(const GUID* f) override { return Forward([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); }); }
    HRESULT SetTimeFormat(const GUID* f) override { return Forward([&](IMediaSeeking* s) { return s->SetTimeFormat(f); }); }
    HRESULT GetDuration(LONGLONG* d) override { return Forward([&](IMediaSeeking* s) { return s->GetDuration(d); }); }
    HRESULT GetStopPosition(LONGLONG* p) override { return Forward([&](IMediaSeeking* s) { return s->GetStopPosition(p); }); }
    HRESULT GetCurrentPosition(LONGLONG* p) override { return Forward([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); }); }
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override
    {
        return Forward([&](IMediaSeeking* s) { return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override
    {
        return Forward([&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
    }
    HRESULT GetPositions(LONGLONG* c, LONGLONG* p) override { return Forward([&](IMediaSeeking* s) { return s->GetPositions(c, p); }); }
    HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override { return Forward([&](IMediaSeeking* s) { return s->GetAvailable(e, l); }); }
    HRESULT SetRate(double r) override { return Forward([&](IMediaSeeking* s) { return s->SetRate(r); }); }
    HRESULT GetRate(double* r) override { return Forward([&](IMediaSeeking* s) { return s->GetRate(r); }); }
    HRESULT GetPreroll(LONGLONG* p) override { return Forward([&](IMediaSeeking* s) { return s->GetPreroll(p); }); }

protected:
    // Protected and not virtual: the object cannot be deleted through a CSeekingForwarder pointer,
    // so its lifetime stays with the deriving class.
    ~CSeekingForwarder() = default;
    // The seeking to forward to, with one reference; a failure becomes the
    // result of the call.
    virtual HRESULT GetForwardTarget(IMediaSeeking** target) = 0;

private:
    template <class F>
    HRESULT Forward(F call)
    {
        IMediaSeeking* target = nullptr;
        HRESULT hr = GetForwardTarget(&target);
        if (FAILED(hr)) return hr;
        // A lookup that succeeds without giving a target is reported as seeking not implemented.
        if (!target) return E_NOTIMPL;
        hr = call(target);
        // Gives back the reference from GetForwardTarget. It must come after the call, as that
        // reference may be what keeps the target alive, and an early return added between the two
        // would leak it.
        target->Release();
        return hr;
    }
};
