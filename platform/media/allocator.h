// A memory allocator: a fixed set of samples over buffers of one size.
#pragma once
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/media/interfaces.h"
#include "platform/media/sample.h"

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator(const char* name, IUnknown* outer, HRESULT* phr);
    ~CMemAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    // Waits for a free buffer unless AM_GBF_NOWAIT; fails once decommitted.
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // A new allocator with one reference.
    static HRESULT Create(IMemAllocator** allocator);

private:
    void FreeMemory();

    std::mutex m_mutex;
    std::condition_variable m_free;
    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
    bool m_bCommitted = false;
    bool m_bPropsSet = false;
    LONG m_lOutstanding = 0;
    std::vector<CMediaSample*> m_all;
    std::vector<CMediaSample*> m_freeList;
    std::vector<BYTE> m_memory;
};
