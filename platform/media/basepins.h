// Streaming pins: the input pin with its allocator and flushing state, the
// output pin with allocator negotiation and delivery, and the dynamic output
// pin whose use can be blocked and which reconnects through the graph.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/media/pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const char16_t* name);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // Checks the stream state and records the sample's properties; S_OK means
    // the derived pin may process it.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT ReceiveCanBlock() override;

    // IPin
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // IQualityControl: quality goes upstream; an input pin has nowhere to send it.
    HRESULT Notify(IBaseFilter* self, Quality q) override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be processed, S_FALSE while flushing, else why not.
    virtual HRESULT CheckStreaming();
    // Passes a quality message to the quality sink, else to the upstream pin.
    HRESULT PassNotify(Quality& q);

    bool IsFlushing() const { return m_bFlushing.load(std::memory_order_acquire); }
    bool IsReadOnly() const { return m_bReadOnly; }
    IMemAllocator* Allocator() const { return m_pAllocator; }
    // Properties of the sample in Receive; valid on the streaming thread.
    const AM_SAMPLE2_PROPERTIES& SampleProps() const { return m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator = nullptr;
    bool m_bReadOnly = false;
    std::atomic<bool> m_bFlushing{false};
    AM_SAMPLE2_PROPERTIES m_SampleProps{};
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const char16_t* name);
    ~CBaseOutputPin() override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IPin: an output pin receives no stream control.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    // Sizes the buffers of the allocator the pins agreed on.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return m_pAllocator; }
    IMemInputPin* InputPin() const { return m_pInputPin; }

protected:
    IMemAllocator* m_pAllocator = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
};

class CDynamicOutputPin : public CBaseOutputPin, public IPinFlowControl {
public:
    CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                      const char16_t* name);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPinFlowControl. With AM_PIN_FLOW_CONTROL_BLOCK and an event (a CAMEvent*)
    // the call returns at once and the event is set once no one uses the pin;
    // without an event it waits for that. Flags 0 unblock.
    HRESULT Block(DWORD flags, HANDLE event) override;

    // Brackets every streaming use of the pin. Waits while the pin is blocked;
    // VFW_E_STATE_CHANGED when the stop event is set meanwhile.
    HRESULT StartUsingOutputPin();
    void StopUsingOutputPin();

    bool CanChangeConnection() override { return true; }
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Inactive() override;

    // Graph configuration and the abort event, from the filter's JoinFilterGraph.
    void SetConfigInfo(IGraphConfig* config, CAMEvent* stopEvent);
    // Reconnects this pin through the graph; E_FAIL without graph configuration.
    HRESULT DynamicReconnect(const AM_MEDIA_TYPE* mt);
    // Switches the connection's type when the peer accepts it, else reconnects.
    HRESULT ChangeMediaType(const CMediaType* mt);

protected:
    enum class BlockState { NotBlocked, Pending, Blocked };

    IGraphConfig* m_pGraphConfig = nullptr;  // no reference: the graph owns the filter
    std::atomic<CAMEvent*> m_pStopEvent{nullptr};
    std::mutex m_blockMutex;
    std::condition_variable m_blockChanged;
    BlockState m_BlockState = BlockState::NotBlocked;
    LONG m_lUsers = 0;
    CAMEvent* m_pBlockedEvent = nullptr;
};
