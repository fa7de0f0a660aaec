// The filter graph manager: holds filters, connects their pins, changes the
// state of all of them (downstream first), queues their events for the host,
// and reconnects a dynamic output pin while the graph streams.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/media/interfaces.h"

struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class CFilterGraph : public CUnknown, public IFilterGraph, public IMediaEventSink, public IGraphConfig {
public:
    CFilterGraph(const char* name, IUnknown* outer, HRESULT* phr);
    ~CFilterGraph() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;

    // IMediaEventSink
    HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

    // IGraphConfig: Reconnect and GetStartTime; the filter cache is not kept.
    HRESULT Reconnect(IPin* outputPin, IPin* inputPin, const AM_MEDIA_TYPE* mtFirstConnection,
                      IBaseFilter* usingFilter, HANDLE abortEvent, DWORD flags) override;
    HRESULT Reconfigure(IGraphConfigCallback* callback, void* context, DWORD flags, HANDLE abortEvent) override;
    HRESULT AddFilterToCache(IBaseFilter* filter) override;
    HRESULT EnumCacheFilter(IEnumFilters** filters) override;
    HRESULT RemoveFilterFromCache(IBaseFilter* filter) override;
    HRESULT GetStartTime(REFERENCE_TIME* start) override;
    HRESULT PushThroughData(IPin* outputPin, IPinConnection* connection, HANDLE eventAbort) override;
    HRESULT SetFilterFlags(IBaseFilter* filter, DWORD flags) override;
    HRESULT GetFilterFlags(IBaseFilter* filter, DWORD* flags) override;
    HRESULT RemoveFilterEx(IBaseFilter* filter, DWORD flags) override;

    // Media control. Connect is a direct connection with any agreed type.
    HRESULT Connect(IPin* out, IPin* in);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state);

    // Events: the oldest queued event, waiting up to timeoutMs (E_ABORT on timeout).
    HRESULT GetEvent(GraphEvent* event, DWORD timeoutMs);
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT; other events stay queued.
    HRESULT WaitForCompletion(DWORD timeoutMs, LONG* code);
    // Every event queued so far, oldest first, without removing them.
    std::vector<GraphEvent> Events();
    void ClearEvents();

    static HRESULT Create(CFilterGraph** graph);

private:
    struct Entry {
        IBaseFilter* filter;
        std::u16string name;
    };
    // The filters ordered so that each comes before the filters upstream of it.
    std::vector<IBaseFilter*> DownstreamFirst();
    HRESULT SetStateAll(FILTER_STATE target);

    std::recursive_mutex m_graphLock;
    std::vector<Entry> m_filters;
    FILTER_STATE m_state = State_Stopped;
    REFERENCE_TIME m_tStart = 0;

    std::mutex m_eventMutex;
    std::condition_variable m_eventReady;
    std::deque<GraphEvent> m_events;
};
