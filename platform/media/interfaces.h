// The media framework's interfaces, in slot order.
#pragma once
#include "platform/com/unknown.h"
#include "platform/media/mediatype.h"

using HANDLE = void*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using HEVENT = HANDLE;

// These interfaces refer to each other through pointers, so the names must be known before the
// full definitions.
class IPin;
class IBaseFilter;
class IFilterGraph;
class IEnumMediaTypes;
class IMemAllocator;
class IMediaSample;
class IReferenceClock;
class IPinConnection;

// The identifiers built here differ only in their first field; for example IID_IPin is
// 56A86891-0AD4-11CE-B03A-0020AF0BA770. The values are a binary contract and must not change.
#define KALEIDOS_DS_IID(d1) GUID{d1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}
inline constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPin = KALEIDOS_DS_IID(0x56A86891);
inline constexpr IID IID_IEnumPins = KALEIDOS_DS_IID(0x56A86892);
inline constexpr IID IID_IBaseFilter = KALEIDOS_DS_IID(0x56A86895);
inline constexpr IID IID_IReferenceClock = KALEIDOS_DS_IID(0x56A86897);
inline constexpr IID IID_IMediaFilter = KALEIDOS_DS_IID(0x56A86899);
inline constexpr IID IID_IMediaSample = KALEIDOS_DS_IID(0x56A8689A);
inline constexpr IID IID_IMemAllocator = KALEIDOS_DS_IID(0x56A8689C);
inline constexpr IID IID_IMemInputPin = KALEIDOS_DS_IID(0x56A8689D);
inline constexpr IID IID_IFilterGraph = KALEIDOS_DS_IID(0x56A8689F);
inline constexpr IID IID_IMediaEventSink = KALEIDOS_DS_IID(0x56A868A2);
inline constexpr IID IID_IQualityControl = KALEIDOS_DS_IID(0x56A868A5);
#undef KALEIDOS_DS_IID
inline constexpr IID IID_IEnumMediaTypes{0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// Differs from IID_IMediaSeeking in the last digit of the first field only, 4 against 0.
inline constexpr IID IID_IMediaSample2{0x36B73884, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr IID IID_IMediaSeeking{0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr IID IID_IPinFlowControl{0xC56E9858, 0xDBF3, 0x4F6B, {0x81, 0x19, 0x38, 0x4A, 0xF2, 0x06, 0x0D, 0xEB}};
inline constexpr IID IID_IGraphConfig{0x03A1EB8E, 0x32BF, 0x4245, {0x85, 0x02, 0x11, 0x4D, 0x08, 0xA9, 0xCB, 0x88}};
inline constexpr IID IID_IGraphConfigCallback{0xADE0FD60, 0xD19D, 0x11D2, {0xAB, 0xF6, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};

enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

inline constexpr int MAX_PIN_NAME = 128;
// Counts the terminating zero, so a name holds at most 127 characters.
inline constexpr int MAX_FILTER_NAME = 128;

struct PIN_INFO {
    // Returned with a reference that the caller must release, as OwnerOf in graph.cpp does.
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    char16_t achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    char16_t achName[MAX_FILTER_NAME];
    // Null when the filter is in no graph; otherwise counted, and released by the caller.
    IFilterGraph* pGraph;
};

// cBuffers is a number of buffers; the three cb fields are byte amounts that apply to each buffer.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

enum QualityMessageType : int32_t { Famine = 0, Flood = 1 };
struct Quality {
    QualityMessageType Type;
    // Expressed in thousandths: 1000 asks for the present rate, 800 for 80 percent of it.
    LONG Proportion;
    // REFERENCE_TIME counts units of 100 nanoseconds, so 10,000,000 is one second.
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

// Sample flags of AM_SAMPLE2_PROPERTIES::dwSampleFlags.
inline constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x01;
inline constexpr DWORD AM_SAMPLE_PREROLL = 0x02;
inline constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x04;
inline constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x08;
// Says that tStart holds a time; AM_SAMPLE_STOPVALID says the same of tStop. A sample with both
// has 0x110 set, and one with only 0x10 has no usable stop time.
inline constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
inline constexpr DWORD AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
inline constexpr DWORD AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
inline constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
inline constexpr DWORD AM_SAMPLE_ENDOFSTREAM = 0x200;
// Stream identifiers are values to compare with dwStreamId, not bits: a mask test against 0 could
// never succeed.
inline constexpr DWORD AM_STREAM_MEDIA = 0;
inline constexpr DWORD AM_STREAM_CONTROL = 1;

// Passed through IMediaSample2 as raw bytes with a size, so field order and types fix the layout
// and must stay as they are. cbData holds the structure's size in bytes.
struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

// GetBuffer flags.
inline constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
inline constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
// Makes GetBuffer fail at once instead of waiting when no buffer is free.
inline constexpr DWORD AM_GBF_NOWAIT = 4;

// Graph events.
inline constexpr LONG EC_COMPLETE = 0x01;
inline constexpr LONG EC_USERABORT = 0x02;
// Event codes are plain numbers, not bits: 0x03 is not a mix of 0x01 and 0x02, so compare for
// equality. WaitForCompletion ends on these first three codes; the stream error codes below do not
// end it.
inline constexpr LONG EC_ERRORABORT = 0x03;
inline constexpr LONG EC_TIME = 0x04;
inline constexpr LONG EC_REPAINT = 0x05;
inline constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
inline constexpr LONG EC_STREAM_ERROR_STILLPLAYING = 0x07;
inline constexpr LONG EC_QUALITY_CHANGE = 0x0B;

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    // Protected, so nobody can delete an object through an interface pointer and lifetime goes
    // through Release. Not virtual, because a virtual destructor would add entries to the slot
    // table and shift the methods of derived interfaces. The interfaces below follow the same
    // pattern.
    ~IPersist() = default;
};

class IReferenceClock : public IUnknown {
public:
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Requests one signal of the event when the clock reaches baseTime plus streamTime. The cookie
    // identifies the request for Unadvise.
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event, DWORD_PTR* cookie) = 0;
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HANDLE semaphore, DWORD_PTR* cookie) = 0;
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;

protected:
    ~IReferenceClock() = default;
};

class IMediaFilter : public IPersist {
public:
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // start is the clock time at which stream time is zero. With start at 50,000,000 and the clock
    // at 70,000,000, stream time is 20,000,000, or two seconds.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliSecsTimeout, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

protected:
    ~IMediaFilter() = default;
};

class IEnumPins : public IUnknown {
public:
    // S_OK means that all requested pins were delivered; a shorter result gives S_FALSE. Each
    // delivered pin carries a reference for the caller to release.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** clone) = 0;

protected:
    ~IEnumPins() = default;
};

// Extends IMediaFilter, which extends IPersist, so one pointer serves all three and the inherited
// slots come first. Adding a method to a base would move every slot here.
class IBaseFilter : public IMediaFilter {
public:
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // A null graph tells the filter that it is leaving its graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* vendorInfo) = 0;

protected:
    ~IBaseFilter() = default;
};

class IEnumMediaTypes : public IUnknown {
public:
    // The caller owns each returned type and must free both the structure and its format block.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** clone) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

class IPin : public IUnknown {
public:
    // Called on the output pin, which in turn calls ReceiveConnection on the other one. A null
    // type leaves the choice to the two pins.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Disconnect() = 0;
    // On success the peer comes with a reference that the caller must release.
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT EndOfStream() = 0;
    // Starts discarding queued data and refusing new samples until EndFlush, which also frees
    // threads blocked in delivery. The two calls must be paired.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    // Times of the samples that follow are relative to start: after a seek to five seconds, start
    // is 50,000,000 and a sample stamped 0 belongs at that position.
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPin() = default;
};

class IMediaSample : public IUnknown {
public:
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    // The capacity of the buffer; GetActualDataLength gives the number of valid bytes in it, which
    // may be smaller.
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    // Answers yes with S_OK and no with S_FALSE. Both pass SUCCEEDED, so callers must compare with
    // S_OK; IsPreroll and IsDiscontinuity work the same way.
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // Yields a type only when it changed with this sample; otherwise the result is S_FALSE and a
    // null pointer.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;

protected:
    ~IMediaSample() = default;
};

class IMediaSample2 : public IMediaSample {
public:
    virtual HRESULT GetProperties(DWORD size, BYTE* properties) = 0;
    virtual HRESULT SetProperties(DWORD size, const BYTE* properties) = 0;

protected:
    ~IMediaSample2() = default;
};

class IMemAllocator : public IUnknown {
public:
    // The allocator may settle on other values than requested, so callers must read actual before
    // relying on a buffer size.
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    // Makes GetBuffer fail from here on and wakes threads waiting in it, which lets a streaming
    // thread leave during a stop.
    virtual HRESULT Decommit() = 0;
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

protected:
    ~IMemAllocator() = default;
};

class IMemInputPin : public IUnknown {
public:
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    // Announces the allocator finally chosen, which need not be the one GetAllocator offered. With
    // readOnly set, the receiver must not modify the samples in place.
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // A sender should stop delivering on any result but S_OK; S_FALSE also means that no more data
    // is wanted.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};

class IEnumFilters : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** clone) = 0;

protected:
    ~IEnumFilters() = default;
};

class IFilterGraph : public IUnknown {
public:
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;

protected:
    ~IFilterGraph() = default;
};

class IMediaEventSink : public IUnknown {
public:
    // CFilterGraph implements this by queuing the event and returning, so the sender does not wait
    // for the host to handle it.
    virtual HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~IMediaEventSink() = default;
};

class IQualityControl : public IUnknown {
public:
    virtual HRESULT Notify(IBaseFilter* self, Quality q) = 0;
    virtual HRESULT SetSink(IQualityControl* sink) = 0;

protected:
    ~IQualityControl() = default;
};

class IPinFlowControl : public IUnknown {
public:
    // With the block flag it holds up data flow at the pin, and with 0 it lets it resume. A
    // non-null event is signalled once the block is in effect.
    virtual HRESULT Block(DWORD flags, HANDLE event) = 0;

protected:
    ~IPinFlowControl() = default;
};
inline constexpr DWORD AM_PIN_FLOW_CONTROL_BLOCK = 0x1;

class IGraphConfigCallback : public IUnknown {
public:
    // CFilterGraph makes this call on the thread that called Reconfigure, passing context and
    // flags on unchanged.
    virtual HRESULT Reconfigure(void* context, DWORD flags) = 0;

protected:
    ~IGraphConfigCallback() = default;
};

class IGraphConfig : public IUnknown {
public:
    // Shares its name with the one-argument IFilterGraph::Reconnect; CFilterGraph implements both,
    // and the argument list decides which is called. A null inputPin there means the current peer.
    virtual HRESULT Reconnect(IPin* outputPin, IPin* inputPin, const AM_MEDIA_TYPE* mtFirstConnection,
                              IBaseFilter* usingFilter, HANDLE abortEvent, DWORD flags) = 0;
    virtual HRESULT Reconfigure(IGraphConfigCallback* callback, void* context, DWORD flags, HANDLE abortEvent) = 0;
    virtual HRESULT AddFilterToCache(IBaseFilter* filter) = 0;
    virtual HRESULT EnumCacheFilter(IEnumFilters** filters) = 0;
    virtual HRESULT RemoveFilterFromCache(IBaseFilter* filter) = 0;
    virtual HRESULT GetStartTime(REFERENCE_TIME* start) = 0;
    virtual HRESULT PushThroughData(IPin* outputPin, IPinConnection* connection, HANDLE eventAbort) = 0;
    virtual HRESULT SetFilterFlags(IBaseFilter* filter, DWORD flags) = 0;
    virtual HRESULT GetFilterFlags(IBaseFilter* filter, DWORD* flags) = 0;
    virtual HRESULT RemoveFilterEx(IBaseFilter* filter, DWORD flags) = 0;

protected:
    ~IGraphConfig() = default;
};

// Reconnect flags of IGraphConfig.
inline constexpr DWORD AM_GRAPH_CONFIG_RECONNECT_DIRECTCONNECT = 0x1;
// Separate bits that can be combined. CFilterGraph::Reconnect does not read its flags argument and
// always connects the two pins directly.
inline constexpr DWORD AM_GRAPH_CONFIG_RECONNECT_CACHE_REMOVED_FILTERS = 0x2;
inline constexpr DWORD AM_GRAPH_CONFIG_RECONNECT_USE_ONLY_CACHED_FILTERS = 0x4;

class IMediaSeeking : public IUnknown {
public:
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    // The mask goes both ways: the caller passes the capabilities it wants and gets back those
    // available. S_FALSE reports that only some of them are.
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
    // Each position has its own flags, so one can move while the other stays: pass
    // AM_SEEKING_NoPositioning for the one to keep.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;

protected:
    ~IMediaSeeking() = default;
};

// Seeking: the one time format, capabilities and positioning flags.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// Capabilities are independent bits; seeking absolutely, forwards and backwards together is 0x7.
inline constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
inline constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
inline constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
// Valid for the stop position, which is then measured from the current one: a current position of
// 10 seconds and a stop value of 5 seconds end at 15.
inline constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
// The low two bits form one number from 0 to 3, so 0x3 is incremental, not absolute plus relative.
// Apply this mask and compare the result instead of testing single bits.
inline constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
