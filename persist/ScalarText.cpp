/*
 * Converts between a raw scalar and its UTF-8 text by way of a VARIANT, leaving formatting and
 * parsing to VariantChangeType. ValueToText is the entry for saving: scalars go through
 * ScalarToText and strings are copied as they are. TextToScalar is the way back for scalars.
 */
#include "persist/ScalarText.h"

#include <cstring>

#include "platform/com/variant.h"

namespace {
// Sizes of the value field each scalar type occupies.
bool FitsValueField(ULONG size) { return size <= sizeof(VARIANT) - offsetof(VARIANT, llVal); }
}  // namespace

HRESULT ScalarToText(const void* data, ULONG size, VARTYPE type, std::string* text)
{
    if (!data || !text || !FitsValueField(size)) return E_POINTER;
    VARIANT v;
    VariantInit(&v);
    // The raw bytes land at the start of the union, so the type tag set next decides how they are
    // read.
    std::memcpy(&v.llVal, data, size);
    v.vt = type;
    if (type != VT_BSTR) {
        const HRESULT hr = VariantChangeType(&v, &v, 0, VT_BSTR);
        if (FAILED(hr)) return E_FAIL;
        *text = BstrToUtf8(v.bstrVal);
        // The conversion in place left a new BSTR in v, which has to be freed once its text is
        // copied.
        VariantClear(&v);
    } else {
        // The caller keeps ownership of a BSTR it hands us.
        *text = BstrToUtf8(v.bstrVal);
    }
    return text->empty() ? E_FAIL : S_OK;
}

HRESULT TextToScalar(const std::string& text, void* data, ULONG size, VARTYPE type)
{
    if (!data || !FitsValueField(size)) return E_POINTER;
    if (text.empty()) return E_FAIL;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = BstrFromUtf8(text);
    if (!v.bstrVal) return E_OUTOFMEMORY;
    const HRESULT hr = VariantChangeType(&v, &v, 0, type);
    if (FAILED(hr)) {
        VariantClear(&v);
        return E_FAIL;
    }
    if (type == VT_BSTR) {
        // A BSTR result is handed over to the caller.
        std::memcpy(data, &v.bstrVal, size < sizeof(BSTR) ? size : sizeof(BSTR));
        // Clearing v here would free the string whose pointer the caller has just received.
        return S_OK;
    }
    std::memcpy(data, &v.llVal, size);
    VariantClear(&v);
    return S_OK;
}

HRESULT ValueToText(const void* data, ULONG size, ValueKind kind, VARTYPE type, std::string* text)
{
    text->clear();
    if (kind == Scalar) return FAILED(ScalarToText(data, size, type, text)) ? E_FAIL : S_OK;
    if (kind == String) *text = static_cast<const char*>(data);
    return S_OK;
}
