// Shared pieces for the effect tests: an in-memory settings store, 24-bit
// frames over vectors, and a connected-filter helper.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame/EffectFilter.h"
#include "frame/test_effect.h"
#include "frame/video_fixtures.h"
#include "persist/PersistenceImpl.h"

// Keeps settings by name and remembers the order of the keys written; a
// missing name fails the read as the text stores do.
class CMemorySettings final : public CRefCountImpl<IQWPersistence> {
public:
    CMemorySettings(std::map<std::string, LONG>& values, std::vector<std::string>* order)
        : m_values(values), m_order(order)
    {
    }
    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind, VARTYPE) override
    {
        auto it = m_values.find(name);
        if (it == m_values.end() || size != sizeof(LONG)) return E_FAIL;
        std::memcpy(data, &it->second, sizeof(LONG));
        return S_OK;
    }
    HRESULT WriteValue(const void* data, ULONG, const char* name, ValueKind, VARTYPE) override
    {
        std::memcpy(&m_values[name], data, sizeof(LONG));
        if (m_order) m_order->push_back(name);
        return S_OK;
    }

private:
    std::map<std::string, LONG>& m_values;
    std::vector<std::string>* m_order;
};

inline HRESULT SaveSettings(IQWSerializable* object, std::map<std::string, LONG>& values,
                            std::vector<std::string>* order = nullptr)
{
    return CQWPersistenceImpl::RunSerialize([&] { return new CMemorySettings(values, order); }, CQWArchive::Storing,
                                            object);
}

inline HRESULT LoadSettings(IQWSerializable* object, std::map<std::string, LONG> values)
{
    return CQWPersistenceImpl::RunSerialize([&] { return new CMemorySettings(values, nullptr); },
                                            CQWArchive::Loading, object);
}

// One 24-bit frame, input and output, laid out as the transform hands it to
// an effect routine (bottom-up rows, stride rounded up to 4 bytes).
struct Frame24 {
    Frame24(LONG w, LONG h, BYTE outFill = 0xEE)
        : width(w), height(h), stride(Stride(w, 24)), src(static_cast<size_t>(stride * h)),
          dst(static_cast<size_t>(stride * h), outFill)
    {
    }

    FrameBuffers Buffers()
    {
        return FrameBuffers{src.data(), dst.data(), src.data(), dst.data(), width,
                            height,     stride,     3,          static_cast<LONG>(src.size())};
    }
    // The area as the transform computes it for a bottom-up frame.
    EffectArea Area(LONG left, LONG top, LONG right, LONG bottom) const
    {
        return EffectArea{left, top, right, bottom, height - bottom};
    }
    BYTE* In(LONG x, LONG row) { return src.data() + row * stride + x * 3; }
    const BYTE* Out(LONG x, LONG row) const { return dst.data() + row * stride + x * 3; }
    std::vector<BYTE> OutPixel(LONG x, LONG row) const { return {Out(x, row), Out(x, row) + 3}; }
    void SetIn(LONG x, LONG row, std::vector<BYTE> bgr) { std::memcpy(In(x, row), bgr.data(), 3); }

    LONG width, height, stride;
    std::vector<BYTE> src, dst;
};

// Connects the filter's input to an imaginary upstream pin at w x h, 24 bits.
inline HRESULT ConnectRgb24(CQEFXCommon* filter, CUpstreamPin& upstream, LONG w, LONG h)
{
    const CMediaType mt = MakeRgb24(w, h);
    return filter->GetPin(0)->ReceiveConnection(&upstream, &mt);
}
