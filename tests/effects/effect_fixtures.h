// Shared pieces for the effect tests: an in-memory settings store, 24-bit
// frames over vectors, and a connected-filter helper.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame/CommonImpl.h"
#include "frame/EffectFilter.h"
#include "frame/test_effect.h"
#include "frame/video_fixtures.h"
#include "persist/PersistenceImpl.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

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
        return FrameBuffers{src.data(), dst.data(), src.data(), dst.data(),
                            width,      height,     stride,     static_cast<LONG>(src.size())};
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
    std::vector<BYTE> InPixel(LONG x, LONG row) { return {In(x, row), In(x, row) + 3}; }
    // Fills the input with a pattern in which neighbouring bytes differ.
    Frame24& Patterned()
    {
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 7 + 3);
        return *this;
    }

    LONG width, height, stride;
    std::vector<BYTE> src, dst;
};

// Connects the filter's input to an imaginary upstream pin at w x h, 24 bits.
inline HRESULT ConnectRgb24(CQEFXCommon* filter, CUpstreamPin& upstream, LONG w, LONG h)
{
    const CMediaType mt = MakeRgb24(w, h);
    return filter->GetPin(0)->ReceiveConnection(&upstream, &mt);
}

// Connects `filter` at width x height (a negative height is a top-down
// frame), runs one frame through Transform and disconnects again. The output
// starts as 0xEE; empty when the connection or the transform fails.
inline std::vector<BYTE> TransformOnce(CQEFXCommon* filter, LONG width, LONG height, const std::vector<BYTE>& in)
{
    CUpstreamPin upstream;
    std::vector<BYTE> out;
    if (ConnectRgb24(filter, upstream, width, height) != S_OK) return out;
    TestSample input(in.size()), output(in.size(), 0xEE);
    input.Fill(in);
    if (filter->Transform(input.sample, output.sample) == S_OK) out = output.data;
    filter->GetPin(0)->Disconnect();
    return out;
}

// The rows of a frame in the opposite order: a bottom-up frame as top-down.
inline std::vector<BYTE> FlipRows(const std::vector<BYTE>& frame, LONG stride)
{
    std::vector<BYTE> flipped(frame.size());
    const size_t rows = frame.size() / static_cast<size_t>(stride);
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(&flipped[r * stride], &frame[(rows - 1 - r) * stride], static_cast<size_t>(stride));
    return flipped;
}

// The name, page list and settings key every effect filter states.
inline void ExpectIdentity(CQEFXCommon& filter, const CQDAVCmnImp* settings, const char* name, const CLSID& page,
                           const CLSID& about, const char* keyName)
{
    BSTR display = nullptr;
    ASSERT_EQ(filter.GetDisplayName(&display), S_OK);
    EXPECT_EQ(BstrToUtf8(display), name);
    SysFreeString(display);
    CAUUID pages{};
    ASSERT_EQ(filter.GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], page);
    EXPECT_EQ(pages.pElems[1], about);
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(settings->RegistryPath(),
              std::string("SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\") + keyName);
}

// Gives input pixel (x, row) blue x, green row and red x * 16 + row, so an
// output pixel tells which input pixel it came from (frames up to 256 wide).
inline Frame24& FillCoordinates(Frame24& frame)
{
    for (LONG row = 0; row < frame.height; ++row)
        for (LONG x = 0; x < frame.width; ++x)
            frame.SetIn(x, row, {static_cast<BYTE>(x), static_cast<BYTE>(row), static_cast<BYTE>(x * 16 + row)});
    return frame;
}

// Whether output pixel (x, row) equals input pixel (sx, srow).
inline bool OutIs(Frame24& frame, LONG x, LONG row, LONG sx, LONG srow)
{
    return std::memcmp(frame.Out(x, row), frame.In(sx, srow), 3) == 0;
}
