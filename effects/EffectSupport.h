// Pieces every effect filter shares: the filter template that builds an
// effect filter from its description, the settings exchange, the area
// adjustment after a complete load, and per-stream buffers that grow only
// when a frame outgrows them.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "effects/EffectDescription.h"
#include "frame/CommonImpl.h"
#include "frame/EffectFilter.h"
#include "frame/FilterDispatch.h"
#include "persist/Archive.h"

// The most rows an effect has; the settings exchange keeps its fields on the stack.
inline constexpr size_t kMaxRows = 32;

// Exchanges the field of every row of `desc` in its stored order; `fields`
// holds them in row order. A load first sets every field to its default,
// then stops at the first failing read with that read's result; a save stops
// at the first failing write.
HRESULT ExchangeSettings(CQWArchive& archive, const kaleidos_desc::Effect& desc, std::atomic<LONG>* const* fields);

// The common parameter a common row (Enabled, the area, EffectAreaEnabled)
// stands for, or null for the effect's own rows.
std::atomic<LONG>* CommonField(CommonParams& common, const kaleidos_desc::Param& row);

// After a complete load: Left and Top at least 0, Right and Bottom at least 1.
void AdjustLoadedArea(CommonParams& common);

// Copies the pixels of every row, leaving the row padding alone.
void CopyFramePixels(const FrameBuffers& frame);

// Makes `buffer` hold at least `count` elements without ever shrinking it,
// so a steady stream allocates nothing. False when memory runs out.
template <class T>
bool EnsureSize(std::vector<T>& buffer, size_t count) noexcept
{
    if (buffer.size() >= count) return true;
    try {
        buffer.resize(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// ---- The effect-filter template -------------------------------------------------

// An effect's own stored field: the row it stands for and the member holding it.
template <class Filter>
struct OwnField {
    uint8_t row;
    std::atomic<LONG> Filter::*field;
};

// True when the common rows and `own` together bind every row once.
template <class Filter, size_t N>
constexpr bool BindsEveryRow(const kaleidos_desc::Effect& desc, const OwnField<Filter> (&own)[N])
{
    if (desc.params.size() > kMaxRows) return false;
    for (size_t r = 0; r < desc.params.size(); ++r) {
        size_t count = kaleidos_desc::IsCommonRow(desc.params[r]) ? 1 : 0;
        for (const OwnField<Filter>& f : own) count += f.row == r ? 1 : 0;
        if (count != 1) return false;
    }
    return true;
}

template <const kaleidos_desc::Effect& Desc>
inline constexpr IID kInterfaceIdOf = Desc.Iid();

template <class Effect>
class CQEffectFilter;

// What every effect filter is beyond its parameters and pixel code, read
// from its description: construction of the filter layers with its name,
// class id and settings key, the interface map, the page list, the display
// name, the minimum frame size, and the serializer. `Self` is the effect's
// class; it lists its stored fields as `kFields`, an array of OwnField.
template <class Self, class Interface, const kaleidos_desc::Effect& Desc>
class CQEffectFilterBase : public CQEFXCommon,
                           public CFilterDispatchImpl<CQEffectProperties<Self, Interface>, &kInterfaceIdOf<Desc>>,
                           public CQDAVCmnImp {
public:
    static constexpr const kaleidos_desc::Effect& kDesc = Desc;

    // A new filter, with the user's stored settings loaded.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr)
    {
        auto* filter = new (std::nothrow) CQEffectFilter<Self>(outer, phr);
        if (!filter && phr) *phr = E_OUTOFMEMORY;
        return filter;
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        return QueryEffectFilterInterface<Interface>(this, kInterfaceIdOf<Desc>, riid, ppv);
    }

    HRESULT CheckInputType(const CMediaType* in) override
    {
        const HRESULT hr = CQEFXCommon::CheckInputType(in);
        if (FAILED(hr) || (Desc.minWidth <= 1 && Desc.minHeight <= 1)) return hr;
        // A minimum above one also refuses top-down frames.
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(in);
        if (!bih || bih->biWidth < Desc.minWidth || bih->biHeight < Desc.minHeight) return E_INVALIDARG;
        return hr;
    }

    HRESULT Serialize(CQWArchive& archive) override
    {
        static_assert(BindsEveryRow(Desc, Self::kFields), "every row needs one stored field");
        std::array<std::atomic<LONG>*, kMaxRows> fields{};
        for (size_t r = 0; r < Desc.params.size(); ++r) fields[r] = CommonField(Common(), Desc.params[r]);
        for (const OwnField<Self>& f : Self::kFields) fields[f.row] = &(static_cast<Self&>(*this).*f.field);
        const HRESULT hr = ExchangeSettings(archive, Desc, fields.data());
        if (archive.IsLoading()) {
            if (SUCCEEDED(hr)) AdjustLoadedArea(Common());
            AfterLoad(SUCCEEDED(hr));
        }
        return FAILED(hr) ? hr : S_OK;
    }

protected:
    CQEffectFilterBase(IUnknown* outer, HRESULT* phr)
        : CQEFXCommon(Desc.displayName, outer, Desc.Clsid(), phr), CQDAVCmnImp(this, Desc.settingsKey)
    {
    }

    static constexpr LONG Default(size_t row) { return Desc.params[row].defaultValue; }
    // The put of a row with a fixed range.
    static HRESULT PutRow(std::atomic<LONG>& field, LONG value, size_t row)
    {
        return PutClamped(field, value, Desc.params[row].minimum, Desc.params[row].maximum);
    }

    // After a read pass; `complete` when every key was read, the effect
    // area then already adjusted.
    virtual void AfterLoad(bool complete) {}

    const char* DisplayName() const override { return Desc.displayName; }
    const CLSID* PropertyPages(ULONG* count) const override
    {
        static constexpr CLSID pages[] = {Desc.PageClsid(), Desc.AboutClsid()};
        *count = 2;
        return pages;
    }
};

// The creatable filter: the effect with its settings loaded once its fields
// exist, and what changed committed while they still do.
template <class Effect>
class CQEffectFilter : public Effect {
public:
    CQEffectFilter(IUnknown* outer, HRESULT* phr) : Effect(outer, phr) { this->LoadSettings(); }
    ~CQEffectFilter() override { this->CommitSettingsAtDestruction(); }
};

