/*
 * Hands out a fixed pool of samples that share one block of memory. SetProperties records the
 * sizes, Commit carves the block into samples and fills the free list, GetBuffer takes a sample
 * off that list, and ReleaseBuffer puts it back and wakes a waiter. Decommit stops the handing out
 * but keeps the memory, so a later Commit with unchanged properties reuses it. One mutex guards
 * the lists, the flags and the count of samples out.
 */
#include "platform/media/allocator.h"

#include <new>

CMemAllocator::CMemAllocator(const char* name, IUnknown* outer, HRESULT*) : CUnknown(name, outer) {}

CMemAllocator::~CMemAllocator() { FreeMemory(); }

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::Create(IMemAllocator** allocator)
{
    if (!allocator) return E_POINTER;
    auto* a = new (std::nothrow) CMemAllocator("Memory allocator", nullptr, nullptr);
    *allocator = a;
    if (!a) return E_OUTOFMEMORY;
    a->AddRef();
    return S_OK;
}

void CMemAllocator::FreeMemory()
{
    for (CMediaSample* s : m_all) delete s;
    m_all.clear();
    m_freeList.clear();
    m_memory.clear();
    m_memory.shrink_to_fit();
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> g(m_mutex);
    // Properties change only while decommitted and with no sample out, because FreeMemory below
    // deletes every sample.
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (m_lOutstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    const LONG align = request->cbAlign == 0 ? 1 : request->cbAlign;
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 12 & 11 is 8
    // and fails.
    if (align < 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
    ALLOCATOR_PROPERTIES p = *request;
    p.cbAlign = align;
    // Each buffer (prefix included) starts on the alignment.
    const int64_t slot = ((static_cast<int64_t>(p.cbBuffer) + p.cbPrefix + align - 1) / align) * align;
    if (slot * (p.cBuffers == 0 ? 1 : p.cBuffers) > INT32_MAX) return E_OUTOFMEMORY;
    FreeMemory();
    m_props = p;
    m_bPropsSet = true;
    *actual = p;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    if (!props) return E_POINTER;
    std::lock_guard<std::mutex> g(m_mutex);
    *props = m_props;
    return S_OK;
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_bCommitted) return S_OK;
    if (!m_bPropsSet || m_props.cbBuffer <= 0 || m_props.cBuffers <= 0) return VFW_E_SIZENOTSET;
    if (m_all.empty()) {
        const LONG align = m_props.cbAlign;
        const size_t slot = ((static_cast<size_t>(m_props.cbBuffer) + m_props.cbPrefix + align - 1) / align) * align;
        try {
            // The extra align bytes leave room for the skew, which is at most align - 1. With
            // cbBuffer 100, cbPrefix 4 and cbAlign 16 a slot is 112 bytes; a base 8 past a
            // boundary gives a skew of 8, an aligned one gives 0.
            m_memory.assign(slot * m_props.cBuffers + align, 0);
            auto base = reinterpret_cast<uintptr_t>(m_memory.data());
            const size_t skew = (align - base % align) % align;
            for (LONG i = 0; i < m_props.cBuffers; ++i) {
                BYTE* start = m_memory.data() + skew + slot * i + m_props.cbPrefix;
                m_all.push_back(new CMediaSample("Memory sample", this, start, m_props.cbBuffer));
            }
        } catch (const std::bad_alloc&) {
            FreeMemory();
            return E_OUTOFMEMORY;
        }
        m_freeList = m_all;
    }
    m_bCommitted = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    {
        // The flag changes under the mutex so that a thread between testing it and going to sleep
        // in GetBuffer cannot miss the wake-up.
        std::lock_guard<std::mutex> g(m_mutex);
        m_bCommitted = false;
    }
    m_free.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags)
{
    if (!sample) return E_POINTER;
    *sample = nullptr;
    CMediaSample* s = nullptr;
    {
        std::unique_lock<std::mutex> g(m_mutex);
        if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
        if (m_freeList.empty() && (flags & AM_GBF_NOWAIT)) return VFW_E_TIMEOUT;
        m_free.wait(g, [this] { return !m_bCommitted || !m_freeList.empty(); });
        // Decommit also ends the wait, so the flag decides first, even when a sample is free.
        if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
        s = m_freeList.back();
        m_freeList.pop_back();
        ++m_lOutstanding;
    }
    // An outstanding sample keeps its allocator alive.
    AddRef();
    s->ResetProperties();
    s->SetActualDataLength(0);
    s->SetTime(start, start ? end : nullptr);
    s->AddRef();
    *sample = s;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_freeList.push_back(static_cast<CMediaSample*>(sample));
        --m_lOutstanding;
    }
    m_free.notify_one();
    // Drops the reference GetBuffer took. It may be the last and destroy this object, mutex
    // included, so it comes after the unlock and the notification.
    Release();
    return S_OK;
}
