/*
 * Walks a filter's pins and a pin's media types for callers that want a few at a time. Both
 * enumerators hold a reference on the object they walk and a position in it, and ask that object
 * for each item instead of keeping a copy of the list. The pin enumerator also remembers the
 * filter's pin version and refuses to go on once it has changed, until Reset takes the new one.
 */
#include "platform/media/enums.h"

#include "platform/media/filter.h"
#include "platform/media/pin.h"

namespace {
// Enumerators count their own references and keep their position.
template <class Interface, const IID& Iid>
class EnumBase : public CSimpleUnknown<Interface, Iid> {
protected:
    // Index of the next item to hand out. Clone passes it on, so a copy continues from the same
    // place.
    ULONG m_position = 0;
};

class PinEnumerator final : public EnumBase<IEnumPins, IID_IEnumPins> {
public:
    explicit PinEnumerator(CBaseFilter* filter, ULONG position = 0) : m_filter(filter)
    {
        m_filter->AddRef();
        m_position = position;
        m_version = filter->GetPinVersion();
    }
    ~PinEnumerator() override { m_filter->Release(); }

    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (!pins) return E_POINTER;
        if (fetched) *fetched = 0;
        // Without fetched a caller could not tell how many of several entries were filled; for a
        // single one the return code says it.
        if (count > 1 && !fetched) return E_INVALIDARG;
        if (m_version != m_filter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG got = 0;
        while (got < count && static_cast<int>(m_position) < m_filter->GetPinCount()) {
            CBasePin* pin = m_filter->GetPin(static_cast<int>(m_position++));
            if (!pin) break;
            pins[got] = pin;
            pin->AddRef();
            ++got;
        }
        if (fetched) *fetched = got;
        // Running out is not an error: with 3 pins, position 2 and a count of 4, one pin is
        // returned, fetched is 1 and the result is S_FALSE.
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        if (m_version != m_filter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG total = static_cast<ULONG>(m_filter->GetPinCount());
        // A skip past the end stops at the end: 3 pins, position 1 and a count of 5 leave position
        // 3.
        if (m_position + count > total) {
            m_position = total;
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_version = m_filter->GetPinVersion();
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumPins** clone) override
    {
        if (!clone) return E_POINTER;
        *clone = new (std::nothrow) PinEnumerator(m_filter, m_position);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    CBaseFilter* m_filter;
    LONG m_version;
};

class MediaTypeEnumerator final : public EnumBase<IEnumMediaTypes, IID_IEnumMediaTypes> {
public:
    explicit MediaTypeEnumerator(CBasePin* pin, ULONG position = 0) : m_pin(pin)
    {
        m_pin->AddRef();
        m_position = position;
    }
    ~MediaTypeEnumerator() override { m_pin->Release(); }

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override
    {
        if (!types) return E_POINTER;
        if (fetched) *fetched = 0;
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG got = 0;
        while (got < count) {
            CMediaType mt;
            HRESULT hr = m_pin->GetMediaType(static_cast<int>(m_position), &mt);
            if (hr != S_OK) break;
            ++m_position;
            // The caller owns this copy; mt goes away at the end of the pass.
            types[got] = CreateMediaType(&mt);
            if (!types[got]) break;
            ++got;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // The number of types is not known beforehand, so each one is fetched to learn whether it
        // exists. With 2 types, skipping 3 from the start ends at position 2 with S_FALSE.
        for (ULONG i = 0; i < count; ++i) {
            CMediaType mt;
            if (m_pin->GetMediaType(static_cast<int>(m_position), &mt) != S_OK) return S_FALSE;
            ++m_position;
        }
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumMediaTypes** clone) override
    {
        if (!clone) return E_POINTER;
        *clone = new (std::nothrow) MediaTypeEnumerator(m_pin, m_position);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    CBasePin* m_pin;
};
}  // namespace

// Returns null when memory runs out, as does the function below.
IEnumPins* CreatePinEnumerator(CBaseFilter* filter) { return new (std::nothrow) PinEnumerator(filter); }

IEnumMediaTypes* CreateMediaTypeEnumerator(CBasePin* pin) { return new (std::nothrow) MediaTypeEnumerator(pin); }
