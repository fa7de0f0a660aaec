// CQEFXCommon, the base of the seven effect filters: media-type rules, frame
// geometry, the common parameters and effect area, and the per-frame dispatch
// to an effect's whole-frame or effect-area routine.
#pragma once
#include <atomic>

#include "frame/IQMAVBase.h"
#include "frame/TransformFilter.h"
#include "frame/mediatypes.h"
#include "platform/com/proppages.h"
#include "platform/media/persiststream.h"

class CQWPersistenceImpl;
class IQWSerializable;

// One 24-bit frame as an effect routine sees it. Rows are `stride` bytes
// apart, and row 0 is the bottom row of the picture for ProcessFrame.
struct FrameBuffers {
    const BYTE* src;   // buffer row 0
    BYTE* dst;
    const BYTE* srcBase;  // first byte of the buffers, whatever the row order
    BYTE* dstBase;
    LONG width;
    LONG height;        // rows in the buffer, always >= 0 here
    ptrdiff_t stride;   // negative when the rows are walked against memory order
    LONG frameBytes;    // stride x rows, the whole buffer

    const BYTE* SrcRow(LONG y) const { return src + y * stride; }
    BYTE* DstRow(LONG y) const { return dst + y * stride; }
};

// The effect area of one frame, already intersected with the frame, so that
// 0 <= left <= right <= width and 0 <= top <= bottom <= |height|.
struct EffectArea {
    LONG left, top, right, bottom;
    LONG originRow;  // buffer row of the area's first row (the area origin)

    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
};

// Common parameters, signed 32-bit, read by the streaming thread without locks.
struct CommonParams {
    std::atomic<LONG> enabled{1};
    std::atomic<LONG> effectAreaEnabled{0};
    std::atomic<LONG> left{0};
    std::atomic<LONG> top{0};
    std::atomic<LONG> right{1};
    std::atomic<LONG> bottom{1};
};

class CQEFXCommon : public CQUILTransformFilter,
                    public CPersistStream,
                    public ISpecifyPropertyPages,
                    public IQMAVBase {
public:
    CQEFXCommon(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr);
    ~CQEFXCommon() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Negotiation.
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
    HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pin) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pin) override;
    HRESULT BreakConnect(PIN_DIRECTION dir) override;

    // Per frame.
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    virtual HRESULT Transform8(IMediaSample* in, IMediaSample* out);
    virtual HRESULT Transform24(IMediaSample* in, IMediaSample* out);
    virtual HRESULT SetOutputSampleLength(IMediaSample* in, IMediaSample* out);
    static BOOL IsGrayPalette(const AM_MEDIA_TYPE* mt);

    // The effect routines. Before either runs nothing is written to the output.
    virtual void ProcessFrame(const FrameBuffers& frame) = 0;
    virtual void ProcessArea(const FrameBuffers& frame, const EffectArea& area) = 0;

    // Stores a clamped rectangle. Each pair is settled on its own, the
    // columns against the frame width W, then the rows against |height|:
    // a negative low edge becomes 0, otherwise a high edge not above it
    // pulls it to high - 1; a high edge above low is cut to W, otherwise it
    // becomes low + 1; then low is made 0 or at most high - 1 once more.
    // With W = 640: (100, 20) gives (19, 20), (700, 900) gives (639, 640).
    // The results need not be a valid area when W is 0 or high is negative.
    void SetEffectArea(LONG left, LONG right, LONG top, LONG bottom);

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override;
    // IQMAVBase
    HRESULT GetDisplayName(BSTR* name) override;
    // IPersist, for the filter and its IPersistStream alike.
    HRESULT GetClassID(CLSID* clsid) override { return CQUILTransformFilter::GetClassID(clsid); }

    // The serializer and persistence front behind IPersistStream; the
    // effect's common-interface object attaches itself while it is built.
    // Without one the stream operations fail with E_NOTIMPL.
    void AttachSettings(IQWSerializable* object, CQWPersistenceImpl* front)
    {
        m_settings = object;
        m_settingsFront = front;
    }

    LONG FrameWidth() const { return m_lFrameWidth.load(std::memory_order_relaxed); }
    LONG FrameHeight() const { return m_lFrameHeight.load(std::memory_order_relaxed); }
    CommonParams& Common() { return m_common; }
    const CommonParams& Common() const { return m_common; }
    CCritSec* EffectLock() { return &m_csEffect; }

    // The common properties of every effect interface.
    HRESULT GetEnabled(VARIANT_BOOL* value) const { return GetFlag(m_common.enabled, value); }
    HRESULT PutEnabled(VARIANT_BOOL value) { return PutFlag(m_common.enabled, value); }
    HRESULT GetEffectAreaEnabled(VARIANT_BOOL* value) const { return GetFlag(m_common.effectAreaEnabled, value); }
    HRESULT PutEffectAreaEnabled(VARIANT_BOOL value) { return PutFlag(m_common.effectAreaEnabled, value); }
    HRESULT GetLeft(LONG* value) const { return GetLong(m_common.left, value); }
    HRESULT GetTop(LONG* value) const { return GetLong(m_common.top, value); }
    HRESULT GetRight(LONG* value) const { return GetLong(m_common.right, value); }
    HRESULT GetBottom(LONG* value) const { return GetLong(m_common.bottom, value); }
    HRESULT PutLeft(LONG value);
    HRESULT PutTop(LONG value);
    HRESULT PutRight(LONG value);
    HRESULT PutBottom(LONG value);

    // Property helpers shared by every effect: flags are VARIANT_TRUE when the
    // field is > 0; a put stores 1 for any non-zero value; clamped puts never fail.
    static HRESULT GetFlag(const std::atomic<LONG>& field, VARIANT_BOOL* value);
    static HRESULT PutFlag(std::atomic<LONG>& field, VARIANT_BOOL value);
    static HRESULT GetLong(const std::atomic<LONG>& field, LONG* value);
    static HRESULT PutClamped(std::atomic<LONG>& field, LONG value, LONG low, LONG high);

protected:
    // The effect's fixed display name and its two pages (property page, About).
    virtual const char* DisplayName() const = 0;
    virtual const CLSID* PropertyPages(ULONG* count) const = 0;
    // Runs after the common area clamp when a connection completes; effects
    // with further size-bound parameters clamp them here.
    virtual void ClampToFrame(LONG width, LONG height) {}
    // Output reconnection requests take the effect lock.
    CCritSec* ReconnectLock() override { return &m_csEffect; }

    // CPersistStream: the settings' binary form after the version header.
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    uint64_t SizeMax() override;

    // Copies the whole 24-bit frame; the start of every area routine.
    static void CopyFrame(const FrameBuffers& frame);

private:
    void ClampEffectAreaToFrame();
    void DisconnectOutput();
    static void ClampPair(LONG& low, LONG& high, LONG limit);

    CommonParams m_common;
    std::atomic<LONG> m_lFrameWidth{1600};
    std::atomic<LONG> m_lFrameHeight{1600};
    CCritSec m_csEffect;
    IQWSerializable* m_settings = nullptr;
    CQWPersistenceImpl* m_settingsFront = nullptr;
};

// Implements the common properties of an effect interface over CQEFXCommon.
// `Derived` is the effect filter, `Interface` its automation interface.
template <class Derived, class Interface>
class CQEffectProperties : public Interface {
public:
    HRESULT get_Enabled(VARIANT_BOOL* v) override { return Self().GetEnabled(v); }
    HRESULT put_Enabled(VARIANT_BOOL v) override { return Self().PutEnabled(v); }
    HRESULT get_Left(LONG* v) override { return Self().GetLeft(v); }
    HRESULT put_Left(LONG v) override { return Self().PutLeft(v); }
    HRESULT get_Top(LONG* v) override { return Self().GetTop(v); }
    HRESULT put_Top(LONG v) override { return Self().PutTop(v); }
    HRESULT get_Right(LONG* v) override { return Self().GetRight(v); }
    HRESULT put_Right(LONG v) override { return Self().PutRight(v); }
    HRESULT get_Bottom(LONG* v) override { return Self().GetBottom(v); }
    HRESULT put_Bottom(LONG v) override { return Self().PutBottom(v); }
    HRESULT get_EffectAreaEnabled(VARIANT_BOOL* v) override { return Self().GetEffectAreaEnabled(v); }
    HRESULT put_EffectAreaEnabled(VARIANT_BOOL v) override { return Self().PutEffectAreaEnabled(v); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};
