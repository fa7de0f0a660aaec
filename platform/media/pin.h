// Base pin: connection state and the connection protocol.
#pragma once
#include <string>

#include "platform/com/comptr.h"
#include "platform/media/interfaces.h"
#include "platform/media/sync.h"

class CBaseFilter;

// Holds one pin's half of a connection. A derived pin must supply CheckMediaType, BeginFlush and
// EndFlush, and refines the handshake through the other overridables. The filter and the lock are
// plain pointers and must outlive the pin.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
             const char16_t* name, PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The pin lives inside its filter: its count is the filter's.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // IPin
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* dir) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override = 0;
    HRESULT EndFlush() override = 0;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl
    HRESULT Notify(IBaseFilter* self, Quality q) override;
    HRESULT SetSink(IQualityControl* sink) override;

    // Overridables of the connection protocol.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    // Called with m_Connected already set. A failure cancels the attempt, and an override that
    // does not call the base leaves m_mt unset.
    virtual HRESULT SetMediaType(const CMediaType* mt);
    // Runs before anything is stored, so a refusal needs no cleanup and BreakConnect does not
    // follow.
    virtual HRESULT CheckConnect(IPin* pin);
    // Also called after a failed attempt, even one that failed before CompleteConnect, so an
    // override must cope with resources that were not yet set up. Failing in DisconnectInternal
    // keeps the connection.
    virtual HRESULT BreakConnect();
    // The last step on either side. On the connecting pin it runs after the peer has accepted, and
    // a failure there disconnects the peer again.
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT GetMediaType(int position, CMediaType* mt);
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    bool IsConnected() const { return m_Connected != nullptr; }
    // Adds no reference, unlike ConnectedTo.
    IPin* GetConnected() const { return m_Connected; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    PIN_DIRECTION Direction() const { return m_dir; }
    const std::u16string& Name() const { return m_name; }
    bool IsStopped();
    // Whether Connect and Disconnect are allowed now; a dynamic output pin
    // also allows them while the filter runs.
    virtual bool CanChangeConnection() { return IsStopped(); }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

    // Forgets the connection without telling the peer.
    HRESULT DisconnectInternal();

protected:
    // Connect enters this chain with m_pLock held.
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* mt);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* mt);

    std::u16string m_name;
    // Holds a reference while not null, and being non-null is what counts as connected.
    IPin* m_Connected = nullptr;
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;
    // The agreed type; reset to an empty one whenever the connection is dropped.
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    // Until NewSegment is called, the segment has no practical end.
    REFERENCE_TIME m_tStop = INT64_MAX;
    double m_dRate = 1.0;
};
