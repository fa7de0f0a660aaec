/*
 * Implements a media sample: a borrowed buffer with times, flags and an optional format, recycled
 * by reference count. Bits in m_dwFlags say whether the stream times and the format are valid; the
 * setters change the bit along with the value, and the getters test it before they answer. Media
 * time has its own bool instead. GetProperties and SetProperties move much of the same state as
 * one block, cut to the size the caller passes.
 */
#include "platform/media/sample.h"

#include <cstring>

// The count starts at zero, so the first holder must call AddRef before any Release.
CMediaSample::CMediaSample(const char*, IMemAllocator* allocator, BYTE* buffer, LONG length)
    : m_pBuffer(buffer), m_cbBuffer(length), m_pAllocator(allocator)
{
}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // IMediaSample2 extends IMediaSample, so one pointer serves all three ids.
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

ULONG CMediaSample::Release()
{
    LONG left = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        if (m_pAllocator) {
            // The reset comes before ReleaseBuffer, because the allocator may hand the sample to
            // another thread as soon as it has it back. After that call only the local count is
            // used.
            ResetProperties();
            m_pAllocator->ReleaseBuffer(this);
        } else {
            delete this;
        }
    }
    return static_cast<ULONG>(left);
}

// Clears the validity bits and frees the format copy. The old times stay in their fields, but
// GetTime and GetMediaTime refuse to report them until they are set again.
void CMediaSample::ResetProperties()
{
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_mediaTimeValid = false;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

void CMediaSample::SetBuffer(BYTE* buffer, LONG length)
{
    m_pBuffer = buffer;
    m_cbBuffer = length;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer) return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
        if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
        if (start) *start = m_Start;
        // Without a stop time the end is reported one unit after the start: a start of 400000
        // gives an end of 400001.
        if (end) *end = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    if (start) *start = m_Start;
    if (end) *end = m_End;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // A null start withdraws both times, whatever end holds.
    if (!start) {
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_Start = *start;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (end) {
        m_End = *end;
        m_dwFlags |= AM_SAMPLE_STOPVALID;
    } else {
        m_dwFlags &= ~AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetSyncPoint(BOOL sync)
{
    if (sync)
        m_dwFlags |= AM_SAMPLE_SPLICEPOINT;
    else
        m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
    return S_OK;
}

HRESULT CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetPreroll(BOOL preroll)
{
    if (preroll)
        m_dwFlags |= AM_SAMPLE_PREROLL;
    else
        m_dwFlags &= ~AM_SAMPLE_PREROLL;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    // The length may equal the whole buffer, and 0 is allowed for an empty sample.
    if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt)
{
    if (!mt) return E_POINTER;
    if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType) {
        *mt = nullptr;
        return S_FALSE;
    }
    *mt = CreateMediaType(m_pMediaType);
    // The caller owns this copy and must free it.
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt)
{
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    if (!mt) {
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(mt);
    if (!m_pMediaType) {
        // The bit is cleared on a failed copy too, because the old format is already gone and the
        // bit must not announce a missing one.
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() { return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    if (discontinuity)
        m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
    else
        m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start || !end) return E_POINTER;
    if (!m_mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
    *start = m_MediaStart;
    *end = m_MediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start) {
        m_mediaTimeValid = false;
        return S_OK;
    }
    if (!end) return E_POINTER;
    m_MediaStart = *start;
    m_MediaEnd = *end;
    m_mediaTimeValid = true;
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD size, BYTE* properties)
{
    if (!properties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES p{};
    p.cbData = size < sizeof p ? size : static_cast<DWORD>(sizeof p);
    p.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    p.dwSampleFlags = m_dwFlags & ~AM_SAMPLE_TYPECHANGED;
    if (m_dwFlags & AM_SAMPLE_TYPECHANGED) p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    p.lActual = m_lActual;
    p.tStart = m_Start;
    p.tStop = m_End;
    p.dwStreamId = m_dwStreamId;
    // This is the sample's own format, not a copy, so the pointer lasts only until the format is
    // replaced or the sample is recycled.
    p.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
    p.pbBuffer = m_pBuffer;
    p.cbBuffer = m_cbBuffer;
    std::memcpy(properties, &p, p.cbData);
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD size, const BYTE* properties)
{
    if (!properties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES p{};
    std::memcpy(&p, properties, size < sizeof p ? size : sizeof p);
    const DWORD have = size;
    // A field is taken only when the caller's size reaches its end. With a size of 16 the flags
    // and lActual are covered, but the times, which end at byte 32, are left as they were.
    auto covers = [&](size_t end) { return have >= end; };
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags) + sizeof(DWORD)))
        m_dwTypeSpecificFlags = p.dwTypeSpecificFlags;
    // AM_SAMPLE_TYPECHANGED keeps its present state here, since SetMediaType below changes it
    // together with m_pMediaType.
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags) + sizeof(DWORD)))
        m_dwFlags = (m_dwFlags & AM_SAMPLE_TYPECHANGED) | (p.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, lActual) + sizeof(LONG))) {
        if (p.lActual < 0 || p.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
        m_lActual = p.lActual;
    }
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, tStop) + sizeof(REFERENCE_TIME))) {
        m_Start = p.tStart;
        m_End = p.tStop;
    }
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) + sizeof(DWORD))) m_dwStreamId = p.dwStreamId;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(void*)) &&
        (p.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
        HRESULT hr = SetMediaType(p.pMediaType);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
