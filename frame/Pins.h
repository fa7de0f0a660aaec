// The two pins of every effect filter; they hand every decision to the filter.
#pragma once
#include <atomic>

#include "platform/media/basepins.h"
#include "platform/media/seekforward.h"

class CQUILTransformFilter;

class CQUILTransformInputPin : public CBaseInputPin {
public:
    CQUILTransformInputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr, const char16_t* name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckStreaming() override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Receive(IMediaSample* sample) override;

protected:
    CQUILTransformFilter* m_pTransformFilter;
};

class CQUILDynamicOutputPin : public CDynamicOutputPin, public CSeekingForwarder {
public:
    CQUILDynamicOutputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr, const char16_t* name);
    ~CQUILDynamicOutputPin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IQualityControl: the filter first, then upstream.
    HRESULT Notify(IBaseFilter* self, Quality q) override;

    // Reconnects through the graph with `mt` (none: any agreed type).
    virtual HRESULT Reconnect(const AM_MEDIA_TYPE* mt);
    virtual HRESULT ChangeOutputMediaType(const CMediaType* mt);


    bool ReconnectPending() const { return m_bReconnectPending.load(std::memory_order_acquire); }
    void SetReconnectPending(bool pending) { m_bReconnectPending.store(pending, std::memory_order_release); }
    // The pass-through's inner unknown, none before the first seeking query.
    IUnknown* PassThru() const { return m_pPosition; }

protected:
    // IMediaSeeking goes to the pass-through, which forwards it upstream.
    HRESULT GetForwardTarget(IMediaSeeking** target) override;

    CQUILTransformFilter* m_pTransformFilter;
    IUnknown* m_pPosition = nullptr;
    std::atomic<bool> m_bReconnectPending{false};
};
