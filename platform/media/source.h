// A push source: one output pin and a streaming thread of its own that asks a
// callback to fill each frame, stamps it with its start and stop times, and
// sends end of stream after the last frame. Seeking goes through the pin's
// IMediaSeeking in media time (100 ns units).
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/media/basepins.h"
#include "platform/media/filter.h"

// Fills the frame `index` into `sample` (its buffer and data length). S_OK
// delivers it, S_FALSE ends the stream, a failure ends it with EC_ERRORABORT.
using FrameCallback = std::function<HRESULT(LONGLONG index, IMediaSample* sample)>;

class CPushSource;

class CPushSourcePin : public CBaseOutputPin, public IMediaSeeking {
public:
    CPushSourcePin(CPushSource* filter, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Notify(IBaseFilter* self, Quality q) override;

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

private:
    void ThreadProc();
    CPushSource* m_pSource;
    std::thread m_thread;
};

class CPushSource : public CBaseFilter {
public:
    // Frames of `frameDuration` each, `frameCount` of them, in type `mt`.
    CPushSource(const CMediaType& mt, REFERENCE_TIME frameDuration, LONGLONG frameCount, FrameCallback callback);
    ~CPushSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CPushSourcePin* OutputPin() { return &m_pin; }

    // Quality messages that reached the source.
    LONG QualityMessages() const { return m_quality.load(); }

private:
    friend class CPushSourcePin;
    CCritSec m_csFilter;
    CMediaType m_type;
    REFERENCE_TIME m_tFrame;
    LONGLONG m_nFrames;
    FrameCallback m_callback;
    std::atomic<LONG> m_quality{0};

    // Guarded by m_posMutex: the position the thread delivers next.
    std::mutex m_posMutex;
    std::condition_variable m_posChanged;
    LONGLONG m_next = 0;      // frame index
    LONGLONG m_stopFrame;     // one past the last frame
    bool m_bSeeked = false;   // a new segment starts at m_next
    bool m_bQuit = false;
    bool m_bEosSent = false;
    LONGLONG m_segmentFirst = 0;  // frame at time 0 of the current segment
    // Held by the thread around each frame, so a seek sees no stale delivery.
    std::mutex m_deliverMutex;
    CPushSourcePin m_pin;
};
