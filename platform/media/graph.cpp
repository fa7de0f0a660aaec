/*
 * Owns a set of filters and drives them as one: it joins and removes them, connects their pins,
 * and moves them between states in an order computed from the current connections. The filter list
 * and graph state sit under a recursive lock, because public methods call each other and filters
 * may call back on the same thread. Events use a separate mutex, so a streaming thread can post
 * one while a state change holds the graph lock. Reconnect swaps one connection in a live graph by
 * stopping and restarting just the filter downstream of it.
 */
#include "platform/media/graph.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/media/sync.h"

CFilterGraph::CFilterGraph(const char* name, IUnknown* outer, HRESULT*) : CUnknown(name, outer) {}

CFilterGraph::~CFilterGraph()
{
    // Stops the whole graph while it is still connected, so the downstream-first order applies;
    // RemoveFilter then erases one entry per pass until the list is empty.
    Stop();
    while (!m_filters.empty()) RemoveFilter(m_filters.back().filter);
}

HRESULT CFilterGraph::Create(CFilterGraph** graph)
{
    if (!graph) return E_POINTER;
    *graph = new (std::nothrow) CFilterGraph("Filter graph", nullptr, nullptr);
    // The nothrow form of new returns null instead of throwing, which is what makes this test
    // meaningful. On success the caller owns the reference taken below.
    if (!*graph) return E_OUTOFMEMORY;
    (*graph)->AddRef();
    return S_OK;
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IFilterGraph) return GetInterface(static_cast<IFilterGraph*>(this), ppv);
    if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (riid == IID_IGraphConfig) return GetInterface(static_cast<IGraphConfig*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name)
{
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    // Compares filter pointers, not names. Two filters may share a name, and FindFilterByName then
    // returns the one added first.
    for (const Entry& e : m_filters)
        if (e.filter == filter) return VFW_E_DUPLICATE_NAME;
    std::u16string n = name ? name : u"";
    HRESULT hr = filter->JoinFilterGraph(this, n.c_str());
    if (FAILED(hr)) return hr;
    // The reference is taken only after the join succeeded, so a refused filter leaves neither a
    // count nor a list entry behind.
    filter->AddRef();
    m_filters.push_back({filter, n});
    return S_OK;
}

namespace {
// Calls `f` for every pin of the filter.
void ForEachPin(IBaseFilter* filter, const std::function<void(IPin*)>& f)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())) || !pins) return;
    IPin* pin = nullptr;
    ULONG got = 0;
    // Next hands over a counted pin. It is released right after the callback, so a callback that
    // wants to keep the pin must add its own reference.
    while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
        f(pin);
        pin->Release();
    }
}

// Returns a borrowed pointer, or null when the query fails or the pin has no owner. Callers must
// not release it, and may use it only while the filter stays in the graph.
IBaseFilter* OwnerOf(IPin* pin)
{
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
    if (info.pFilter) info.pFilter->Release();  // the graph holds it
    return info.pFilter;
}
}  // namespace

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter)
{
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    // The iterator is used again after calls into the filter and its pins. The lock is recursive,
    // so code called from here must not add or remove filters on this thread, or the iterator
    // becomes invalid.
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter == filter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    filter->Stop();
    ForEachPin(filter, [](IPin* pin) {
        IPin* peer = nullptr;
        // The peer is looked up before anything is disconnected, since afterwards the pin could no
        // longer name it. Both ends are then disconnected separately.
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            peer->Disconnect();
            peer->Release();
        }
        pin->Disconnect();
    });
    filter->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    // Comes last because it may destroy the filter; by now no list entry refers to it.
    filter->Release();
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters**) { return E_NOTIMPL; }

HRESULT CFilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter)
{
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    *filter = nullptr;
    for (const Entry& e : m_filters) {
        if (e.name == name) {
            *filter = e.filter;
            e.filter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt)
{
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    PIN_DIRECTION dir;
    // Only the first pin's direction is tested here; accepting or refusing the second is left to
    // the pins' own negotiation.
    if (FAILED(out->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, mt);
}

HRESULT CFilterGraph::Connect(IPin* out, IPin* in) { return ConnectDirect(out, in, nullptr); }

HRESULT CFilterGraph::Reconnect(IPin* pin)
{
    if (!pin) return E_POINTER;
    // The pin is treated as the output end and its current peer is looked up. Without an abort
    // event the call waits until it gets the graph lock.
    return Reconnect(pin, nullptr, nullptr, nullptr, nullptr, 0);
}

HRESULT CFilterGraph::Disconnect(IPin* pin)
{
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    return pin->Disconnect();
}

HRESULT CFilterGraph::SetDefaultSyncSource() { return S_OK; }

HRESULT CFilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard<std::mutex> g(m_eventMutex);
        m_events.push_back({eventCode, param1, param2});
    }
    // Wakes every waiter because GetEvent and WaitForCompletion wait for different things: waking
    // just one could pick a thread that cannot use this event. The mutex is released first, so a
    // woken thread need not block on it again.
    m_eventReady.notify_all();
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(GraphEvent* event, DWORD timeoutMs)
{
    if (!event) return E_POINTER;
    std::unique_lock<std::mutex> g(m_eventMutex);
    auto ready = [this] { return !m_events.empty(); };
    // INFINITE is a marker, not a duration, so it needs the untimed wait. A timeout of 0 only
    // polls the queue.
    if (timeoutMs == INFINITE)
        m_eventReady.wait(g, ready);
    else if (!m_eventReady.wait_for(g, std::chrono::milliseconds(timeoutMs), ready))
        return E_ABORT;
    *event = m_events.front();
    m_events.pop_front();
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(DWORD timeoutMs, LONG* code)
{
    if (!code) return E_POINTER;
    std::unique_lock<std::mutex> g(m_eventMutex);
    std::deque<GraphEvent>::iterator found;
    // Remembers the match for use after the wait. The mutex is held from the successful test to
    // the erase, so the iterator stays valid. With EC_REPAINT then EC_COMPLETE queued, the code
    // returned is 1 and EC_REPAINT remains.
    auto ready = [&] {
        found = std::find_if(m_events.begin(), m_events.end(), [](const GraphEvent& e) {
            return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT;
        });
        return found != m_events.end();
    };
    if (timeoutMs == INFINITE)
        m_eventReady.wait(g, ready);
    else if (!m_eventReady.wait_for(g, std::chrono::milliseconds(timeoutMs), ready))
        return E_ABORT;
    *code = found->code;
    m_events.erase(found);
    return S_OK;
}

std::vector<GraphEvent> CFilterGraph::Events()
{
    std::lock_guard<std::mutex> g(m_eventMutex);
    return {m_events.begin(), m_events.end()};
}

void CFilterGraph::ClearEvents()
{
    std::lock_guard<std::mutex> g(m_eventMutex);
    m_events.clear();
}

std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst()
{
    // Height: 0 for a filter with nothing connected downstream, else one more
    // than its highest downstream neighbour.
    std::map<IBaseFilter*, int> height;
    std::function<int(IBaseFilter*, int)> measure = [&](IBaseFilter* f, int depth) -> int {
        auto it = height.find(f);
        // Each filter is measured once, so branches that meet again downstream do not repeat the
        // walk.
        if (it != height.end()) return it->second;
        int h = 0;
        // The depth limit ends the recursion if connections form a loop.
        if (depth < 64) {
            ForEachPin(f, [&](IPin* pin) {
                PIN_DIRECTION dir;
                IPin* peer = nullptr;
                if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return;
                if (FAILED(pin->ConnectedTo(&peer)) || !peer) return;
                if (IBaseFilter* down = OwnerOf(peer)) h = std::max(h, measure(down, depth + 1) + 1);
                peer->Release();
            });
        }
        height[f] = h;
        return h;
    };
    std::vector<IBaseFilter*> order;
    for (const Entry& e : m_filters) {
        measure(e.filter, 0);
        order.push_back(e.filter);
    }
    // For source, decoder, renderer in a chain the heights are 2, 1, 0, giving renderer, decoder,
    // source. The stable sort keeps filters of equal height in the order they were added.
    std::stable_sort(order.begin(), order.end(), [&](IBaseFilter* a, IBaseFilter* b) { return height[a] < height[b]; });
    return order;
}

HRESULT CFilterGraph::SetStateAll(FILTER_STATE target)
{
    HRESULT first = S_OK;
    for (IBaseFilter* f : DownstreamFirst()) {
        HRESULT hr = target == State_Stopped ? f->Stop() : target == State_Paused ? f->Pause() : f->Run(m_tStart);
        // A failure does not end the pass; the remaining filters are still asked to change, and
        // the first error is reported.
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

HRESULT CFilterGraph::Run()
{
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    if (m_state == State_Running) return S_OK;
    if (m_state == State_Stopped) {
        // Every filter is paused before the first one runs, so no filter starts while another is
        // still stopped.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = SetStateAll(State_Running);
    m_state = State_Running;
    return hr;
}

HRESULT CFilterGraph::Pause()
{
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    HRESULT hr = SetStateAll(State_Paused);
    m_state = State_Paused;
    return hr;
}

HRESULT CFilterGraph::Stop()
{
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    HRESULT hr = SetStateAll(State_Stopped);
    m_state = State_Stopped;
    return hr;
}

HRESULT CFilterGraph::GetState(DWORD, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    *state = m_state;
    return S_OK;
}

HRESULT CFilterGraph::Reconnect(IPin* outputPin, IPin* inputPin, const AM_MEDIA_TYPE* mt, IBaseFilter*,
                                HANDLE abortEvent, DWORD)
{
    if (!outputPin) return E_POINTER;
    // HANDLE is a plain void pointer, so this cast is unchecked: the caller must pass a CAMEvent
    // or null.
    auto* abort = static_cast<CAMEvent*>(abortEvent);
    // The caller is normally the streaming thread, inside its use of the pin;
    // a state change holding the graph lock may be waiting for that thread, so
    // never wait for the lock without watching the abort event.
    std::unique_lock<std::recursive_mutex> g(m_graphLock, std::defer_lock);
    while (!g.try_lock()) {
        if (abort && abort->Check()) return VFW_E_STATE_CHANGED;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked again because the event may have been set by the state change that held the lock
    // until now.
    if (abort && abort->Check()) return VFW_E_STATE_CHANGED;

    ComPtr<IPin> in(inputPin);
    if (!in) {
        IPin* peer = nullptr;
        if (FAILED(outputPin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
        in = ComPtr<IPin>::Attach(peer);
    }
    IBaseFilter* downstream = OwnerOf(in.Get());
    // Must precede the disconnects: CBaseFilter::Stop deactivates connected pins only, so a pin
    // disconnected first would be skipped.
    if (downstream && m_state != State_Stopped) downstream->Stop();
    outputPin->Disconnect();
    in->Disconnect();
    HRESULT hr = outputPin->Connect(in.Get(), mt);
    // Restarts the filter after the new connection exists, because Pause activates connected pins
    // only. This also happens when Connect failed, and the Connect error then takes precedence
    // over a restart error.
    if (downstream && m_state != State_Stopped) {
        HRESULT h = downstream->Pause();
        if (SUCCEEDED(h) && m_state == State_Running) h = downstream->Run(m_tStart);
        if (SUCCEEDED(hr) && FAILED(h)) hr = h;
    }
    return hr;
}

HRESULT CFilterGraph::Reconfigure(IGraphConfigCallback* callback, void* context, DWORD flags, HANDLE)
{
    if (!callback) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    // Runs with the graph lock held; as the lock is recursive, the callback may call graph methods
    // on this same thread.
    return callback->Reconfigure(context, flags);
}

HRESULT CFilterGraph::AddFilterToCache(IBaseFilter*) { return E_NOTIMPL; }
HRESULT CFilterGraph::EnumCacheFilter(IEnumFilters**) { return E_NOTIMPL; }
HRESULT CFilterGraph::RemoveFilterFromCache(IBaseFilter*) { return E_NOTIMPL; }

HRESULT CFilterGraph::GetStartTime(REFERENCE_TIME* start)
{
    if (!start) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_graphLock);
    *start = m_tStart;
    return S_OK;
}

HRESULT CFilterGraph::PushThroughData(IPin*, IPinConnection*, HANDLE) { return E_NOTIMPL; }
HRESULT CFilterGraph::SetFilterFlags(IBaseFilter*, DWORD) { return E_NOTIMPL; }
HRESULT CFilterGraph::GetFilterFlags(IBaseFilter*, DWORD*) { return E_NOTIMPL; }
HRESULT CFilterGraph::RemoveFilterEx(IBaseFilter* filter, DWORD) { return RemoveFilter(filter); }
