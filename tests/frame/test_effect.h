// A minimal effect on the filter base, and the pieces to drive it: an upstream
// pin to connect from and samples over plain memory.
#pragma once
#include <algorithm>
#include <vector>

#include "effects/LensDescription.h"
#include "frame/EffectFilter.h"
#include "frame/Pins.h"
#include "platform/media/sample.h"

// Whole frame: every pixel byte becomes 255 - value; area: copy, then invert
// the area. Records what it was handed.
class CTestEffect : public CQEFXCommon {
public:
    explicit CTestEffect(HRESULT* phr = nullptr) : CQEFXCommon("Test Effect", nullptr, GUID_NULL, phr) {}

    void ProcessFrame(const FrameBuffers& f) override
    {
        ++frames;
        lastFrame = f;
        for (LONG y = 0; y < f.height; ++y)
            for (LONG x = 0; x < f.width * 3; ++x) f.DstRow(y)[x] = static_cast<BYTE>(255 - f.SrcRow(y)[x]);
    }
    void ProcessArea(const FrameBuffers& f, const EffectArea& a) override
    {
        ++areas;
        lastArea = a;
        CopyFrame(f);
        for (LONG i = 0; i < a.Height(); ++i) {
            const LONG row = a.originRow + i;
            for (LONG x = a.left * 3; x < a.right * 3; ++x)
                f.DstRow(row)[x] = static_cast<BYTE>(255 - f.SrcRow(row)[x]);
        }
    }

    int frames = 0;
    int areas = 0;
    FrameBuffers lastFrame{};
    EffectArea lastArea{};

protected:
    const char* DisplayName() const override { return "Test Effect"; }
    const CLSID* PropertyPages(ULONG* count) const override
    {
        static const CLSID pages[2] = {CLSID_QMVLensPropertyPage, CLSID_QMVLensAbout};
        *count = 2;
        return pages;
    }
};

// The output pin of an imaginary upstream filter.
class CUpstreamPin final : public IPin {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPin) {
            *ppv = static_cast<IPin*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT ConnectedTo(IPin**) override { return E_NOTIMPL; }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* dir) override
    {
        *dir = PINDIR_OUTPUT;
        return S_OK;
    }
    HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    int refs = 0;
};

// A sample over a vector the test owns.
struct TestSample {
    explicit TestSample(size_t bytes, BYTE fill = 0) : data(bytes, fill)
    {
        sample = new CMediaSample("test", nullptr, data.data(), static_cast<LONG>(data.size()));
        sample->AddRef();
    }
    ~TestSample() { sample->Release(); }
    TestSample(const TestSample&) = delete;
    // Overwrites the bytes in place; the sample keeps pointing at them.
    void Fill(const std::vector<BYTE>& bytes) { std::copy(bytes.begin(), bytes.end(), data.begin()); }
    TestSample& operator=(const TestSample&) = delete;

    std::vector<BYTE> data;
    CMediaSample* sample;
};
