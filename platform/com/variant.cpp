/*
 * Clears, copies and converts VARIANT values. For a conversion, Deref makes a by-value view of the
 * source, Convert builds an owning result in a fresh variant, and Replace clears the destination
 * and moves the result in. Since the result is complete before the destination is touched, a
 * failed conversion leaves the destination as it was, and source and destination may be the same
 * variant. Numbers travel between types through Number, so reading and storing are each written
 * once, not once per pair of types.
 */
#include "platform/com/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/com/dispatch.h"

namespace {

// The types a VARIANT here can hold by value.
bool IsValueType(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: case VT_R4: case VT_R8:
    case VT_BOOL: case VT_BSTR: case VT_ERROR: case VT_UNKNOWN: case VT_DISPATCH:
        return true;
    default:
        return false;
    }
}

// A by-value VT_VARIANT and a bare VT_BYREF are both refused. Other flag bits stay in base and
// make IsValueType fail.
bool IsValidType(VARTYPE vt)
{
    if (!(vt & VT_BYREF)) return IsValueType(vt);
    const auto base = static_cast<VARTYPE>(vt & ~VT_BYREF);
    return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsValueType(base));
}

// A by-value, non-owning view of what src holds or points to.
HRESULT Deref(const VARIANT& src, VARIANT& view)
{
    if (!IsValidType(src.vt)) return DISP_E_BADVARTYPE;
    const VARIANT* v = &src;
    // Follows one VARIANT reference. The inner variant may itself refer to a scalar, which the
    // switch below reads, but a second VARIANT reference is refused, so a chain or cycle cannot
    // form.
    if (v->vt == (VT_BYREF | VT_VARIANT)) {
        if (!v->pvarVal) return E_INVALIDARG;
        v = v->pvarVal;
        if (!IsValidType(v->vt) || v->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
    }
    view = *v;
    if (!(v->vt & VT_BYREF)) return S_OK;
    if (!v->byref) return E_INVALIDARG;
    view.vt = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    switch (view.vt) {
    case VT_I1: view.cVal = *v->pcVal; break;
    case VT_I2: view.iVal = *v->piVal; break;
    case VT_I4: view.lVal = *v->plVal; break;
    case VT_I8: view.llVal = *v->pllVal; break;
    case VT_INT: view.intVal = *v->pintVal; break;
    case VT_UI1: view.bVal = *v->pbVal; break;
    case VT_UI2: view.uiVal = *v->puiVal; break;
    case VT_UI4: view.ulVal = *v->pulVal; break;
    case VT_UI8: view.ullVal = *v->pullVal; break;
    case VT_UINT: view.uintVal = *v->puintVal; break;
    case VT_R4: view.fltVal = *v->pfltVal; break;
    case VT_R8: view.dblVal = *v->pdblVal; break;
    case VT_BOOL: view.boolVal = *v->pboolVal; break;
    case VT_ERROR: view.scode = *v->pscode; break;
    // Strings and interfaces are borrowed: only the pointer is copied and no reference is added,
    // so the view must not be passed to VariantClear.
    case VT_BSTR: view.bstrVal = *v->pbstrVal; break;
    case VT_UNKNOWN: view.punkVal = *v->ppunkVal; break;
    case VT_DISPATCH: view.pdispVal = *v->ppdispVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// out becomes an owning copy of src: a new BSTR, an added reference.
HRESULT CopyValue(const VARIANT& src, VARIANT& out)
{
    // The plain assignment is enough for scalars. By-reference types match no branch below either,
    // so a copy of one points to the same storage as src.
    out = src;
    if (src.vt == VT_BSTR && src.bstrVal) {
        // Copying by byte length keeps embedded null characters and an odd trailing byte. A null
        // BSTR skips this branch and stays null.
        out.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src.bstrVal),
                                            SysStringByteLen(src.bstrVal));
        if (!out.bstrVal) {
            VariantInit(&out);
            return E_OUTOFMEMORY;
        }
    } else if (src.vt == VT_UNKNOWN && src.punkVal) {
        src.punkVal->AddRef();
    } else if (src.vt == VT_DISPATCH && src.pdispVal) {
        src.pdispVal->AddRef();
    }
    return S_OK;
}

// A numeric value on its way between types.
struct Number {
    // Tells which of the three fields holds the value; the other two stay 0 and must not be read.
    enum Kind { Signed, Unsigned, Real } kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
};

// Every integer type except VT_UI8 fits in int64_t, so only that one needs the Unsigned kind.
// VARIANT_TRUE reads as -1, so converting it to VT_I4 gives -1 and to VT_UI1 gives
// DISP_E_OVERFLOW.
bool ReadNumber(const VARIANT& v, Number& n)
{
    n = {Number::Signed};
    switch (v.vt) {
    case VT_EMPTY: n.i = 0; return true;
    case VT_I1: n.i = v.cVal; return true;
    case VT_I2: n.i = v.iVal; return true;
    case VT_I4: n.i = v.lVal; return true;
    case VT_I8: n.i = v.llVal; return true;
    case VT_INT: n.i = v.intVal; return true;
    case VT_BOOL: n.i = v.boolVal; return true;
    case VT_UI1: n.i = v.bVal; return true;
    case VT_UI2: n.i = v.uiVal; return true;
    case VT_UI4: n.i = v.ulVal; return true;
    case VT_UINT: n.i = v.uintVal; return true;
    case VT_UI8: n.kind = Number::Unsigned; n.u = v.ullVal; return true;
    case VT_R4: n.kind = Number::Real; n.d = v.fltVal; return true;
    case VT_R8: n.kind = Number::Real; n.d = v.dblVal; return true;
    default: return false;
    }
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd, so
// it gives -2. NaN and infinities come out unchanged, for the caller's range test to refuse.
double RoundHalfEven(double d)
{
    const double fl = std::floor(d);
    const double frac = d - fl;
    if (frac > 0.5) return fl + 1;
    if (frac < 0.5) return fl;
    return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

template <class T>
HRESULT ToInteger(const Number& n, T& out)
{
    switch (n.kind) {
    case Number::Signed:
        if (!std::in_range<T>(n.i)) return DISP_E_OVERFLOW;
        out = static_cast<T>(n.i);
        return S_OK;
    case Number::Unsigned:
        if (!std::in_range<T>(n.u)) return DISP_E_OVERFLOW;
        out = static_cast<T>(n.u);
        return S_OK;
    case Number::Real: {
        // Both bounds are powers of two and exact as doubles; NaN fails both.
        const double r = RoundHalfEven(n.d);
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        // digits leaves out the sign bit, so for VT_I1 the limit is 2^7 = 128: 127.4 rounds to 127
        // and fits, while 127.5 rounds to 128 and overflows. The maximum itself would not do as a
        // bound, since INT64_MAX is not exact as a double.
        const double hiExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (!(r >= lo && r < hiExclusive)) return DISP_E_OVERFLOW;
        out = static_cast<T>(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

double AsDouble(const Number& n)
{
    switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.i);
    case Number::Unsigned: return static_cast<double>(n.u);
    case Number::Real: return n.d;
    }
    return 0;
}

HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT& out)
{
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_I1: hr = ToInteger(n, out.cVal); break;
    case VT_I2: hr = ToInteger(n, out.iVal); break;
    case VT_I4: hr = ToInteger(n, out.lVal); break;
    case VT_I8: hr = ToInteger(n, out.llVal); break;
    case VT_INT: hr = ToInteger(n, out.intVal); break;
    case VT_UI1: hr = ToInteger(n, out.bVal); break;
    case VT_UI2: hr = ToInteger(n, out.uiVal); break;
    case VT_UI4: hr = ToInteger(n, out.ulVal); break;
    case VT_UI8: hr = ToInteger(n, out.ullVal); break;
    case VT_UINT: hr = ToInteger(n, out.uintVal); break;
    case VT_R8: out.dblVal = AsDouble(n); break;
    case VT_R4: {
        const double d = AsDouble(n);
        // Only finite values can overflow here; infinities and NaN carry over to float.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
    }
    case VT_BOOL: {
        const bool nonZero = n.kind == Number::Signed     ? n.i != 0
                             : n.kind == Number::Unsigned ? n.u != 0
                                                          : n.d != 0;
        out.boolVal = nonZero ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    // The type is set last, so after a failure out is still VT_EMPTY and owns nothing.
    if (SUCCEEDED(hr)) out.vt = vt;
    return hr;
}

// Shortest text that reads back as the same number at the type's usual
// precision, with an upper-case exponent ("1.5", "-12", "1E+20").
template <class T>
std::string FormatReal(T value, int digits)
{
    char buf[64];
    // Precision counts significant digits and trailing zeros are dropped. With 15 digits, 1e14 is
    // written in full but 1e15 becomes "1E+15".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string text(buf, r.ptr);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

HRESULT ToText(const VARIANT& v, VARIANT& out)
{
    std::string text;
    switch (v.vt) {
    // An empty variant becomes a zero-length BSTR, not a null one.
    case VT_EMPTY: break;
    case VT_BOOL: text = v.boolVal != VARIANT_FALSE ? "True" : "False"; break;
    case VT_R4: text = FormatReal(v.fltVal, 7); break;
    case VT_R8: text = FormatReal(v.dblVal, 15); break;
    default: {
        Number n;
        if (!ReadNumber(v, n)) return DISP_E_TYPEMISMATCH;
        // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run
        // out of room.
        char buf[32];
        const auto r = n.kind == Number::Unsigned ? std::to_chars(buf, buf + sizeof buf, n.u)
                                                  : std::to_chars(buf, buf + sizeof buf, n.i);
        text.assign(buf, r.ptr);
    }
    }
    BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (!s) return E_OUTOFMEMORY;
    // The text is plain ASCII, so widening each char gives the right UTF-16 unit.
    for (size_t k = 0; k < text.size(); ++k) s[k] = static_cast<OLECHAR>(text[k]);
    out.vt = VT_BSTR;
    out.bstrVal = s;
    return S_OK;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Removes at most one sign from the caller's view. In "--5" the second sign remains and fails the
// callers' digit checks.
bool TakeSign(std::u16string_view& s)
{
    if (s.empty() || (s[0] != u'+' && s[0] != u'-')) return false;
    const bool negative = s[0] == u'-';
    s.remove_prefix(1);
    return negative;
}

// Blanks, an optional sign, decimal digits, blanks.
HRESULT ParseInteger(std::u16string_view s, Number& n)
{
    s = Trim(s);
    const bool negative = TakeSign(s);
    if (s.empty()) return DISP_E_TYPEMISMATCH;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return DISP_E_TYPEMISMATCH;
        const unsigned digit = c - u'0';
        // Tests before multiplying, so magnitude never wraps: after 1844674407370955161 a 5 still
        // fits, but a 6 does not. The loop goes on after an overflow so that a later bad character
        // still gives a type mismatch.
        if (magnitude > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
    if (overflow || (negative && magnitude > kMinMagnitude)) return DISP_E_OVERFLOW;
    if (negative) {
        n = {Number::Signed};
        // 2^63 is one more than INT64_MAX, so it cannot be cast and negated like the smaller
        // magnitudes.
        n.i = magnitude == kMinMagnitude ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
        // Non-negative text stays unsigned so that values up to UINT64_MAX can reach VT_UI8;
        // StoreNumber then checks the target's range.
        n = {Number::Unsigned};
        n.u = magnitude;
    }
    return S_OK;
}

// Blanks, an optional sign, decimal digits with an optional point and exponent,
// blanks. No "inf", "nan" or hexadecimal forms.
template <class T>
HRESULT ParseReal(std::u16string_view s, T& out)
{
    s = Trim(s);
    const bool negative = TakeSign(s);
    // from_chars would accept "inf", "nan" and a minus sign of its own, so the first character
    // must be a digit or a point.
    if (s.empty() || !((s[0] >= u'0' && s[0] <= u'9') || s[0] == u'.')) return DISP_E_TYPEMISMATCH;
    std::string narrow;
    narrow.reserve(s.size());
    for (char16_t c : s) {
        // Without this test, narrowing could turn a foreign character into a digit: U+0135 would
        // become 0x35, which is '5'.
        if (c >= 0x80) return DISP_E_TYPEMISMATCH;
        narrow.push_back(static_cast<char>(c));
    }
    // Parsing straight into T rounds the text once and applies the range of float itself for
    // VT_R4.
    T value{};
    const char* end = narrow.data() + narrow.size();
    const auto r = std::from_chars(narrow.data(), end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // The whole text must be used up, so "1.5x" is a type mismatch and not 1.5.
    if (r.ec != std::errc{} || r.ptr != end) return DISP_E_TYPEMISMATCH;
    out = negative ? -value : value;
    return S_OK;
}

// Folds only A to Z in s; the caller must pass lower already in lower case.
bool EqualsNoCase(std::u16string_view s, std::u16string_view lower)
{
    if (s.size() != lower.size()) return false;
    for (size_t k = 0; k < s.size(); ++k) {
        const char16_t c = s[k] >= u'A' && s[k] <= u'Z' ? s[k] - u'A' + u'a' : s[k];
        if (c != lower[k]) return false;
    }
    return true;
}

HRESULT FromText(std::u16string_view s, VARTYPE vt, VARIANT& out)
{
    HRESULT hr;
    switch (vt) {
    case VT_R4: hr = ParseReal(s, out.fltVal); break;
    case VT_R8: hr = ParseReal(s, out.dblVal); break;
    case VT_BOOL: {
        const std::u16string_view word = Trim(s);
        if (EqualsNoCase(word, u"true") || EqualsNoCase(word, u"false")) {
            // The word is already known to be one of the two, so a length of 4 means "true".
            out.boolVal = word.size() == 4 ? VARIANT_TRUE : VARIANT_FALSE;
            hr = S_OK;
            break;
        }
        // Other text counts as a number: "0" is false, "2" is true, and "yes" is a type mismatch.
        double d;
        hr = ParseReal(word, d);
        if (SUCCEEDED(hr)) out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    // Integer targets take whole numbers only: the text "1.5" is a type mismatch for VT_I4,
    // although the VT_R8 value 1.5 rounds to 2.
    default: {
        Number n;
        hr = ParseInteger(s, n);
        return SUCCEEDED(hr) ? StoreNumber(n, vt, out) : hr;
    }
    }
    if (SUCCEEDED(hr)) out.vt = vt;
    return hr;
}

HRESULT ToInterface(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    IUnknown* from = src.vt == VT_UNKNOWN ? src.punkVal : src.pdispVal;
    // A null source pointer skips the query and gives a null pointer of the target type. Otherwise
    // out owns the reference that QueryInterface returned.
    void* p = nullptr;
    if (from && FAILED(from->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
        return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    if (vt == VT_DISPATCH)
        out.pdispVal = static_cast<IDispatch*>(p);
    else
        out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
}

// src is a by-value view; out is a fresh VT_EMPTY variant.
HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    if (!IsValueType(vt)) return DISP_E_BADVARTYPE;
    // The order of these tests matters. Equal types are copied first, so VT_NULL and VT_ERROR can
    // still convert to themselves, and VT_EMPTY as a target succeeds for any source before those
    // two types are refused.
    if (vt == src.vt) return CopyValue(src, out);
    if (vt == VT_EMPTY) return S_OK;
    if (src.vt == VT_NULL || vt == VT_NULL || vt == VT_ERROR || src.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(src, vt, out);
    if (vt == VT_BSTR) return ToText(src, out);
    if (src.vt == VT_BSTR) return FromText(BstrView(src.bstrVal), vt, out);
    Number n;
    if (!ReadNumber(src, n)) return DISP_E_TYPEMISMATCH;
    return StoreNumber(n, vt, out);
}

// Puts a finished value into dest; if dest cannot be cleared it keeps its value
// and the new one is dropped.
HRESULT Replace(VARIANT* dest, VARIANT& value)
{
    // dest must hold an initialised variant, because its old type decides what is freed. The later
    // assignment hands over ownership, so after success the caller must not clear value.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    return S_OK;
}

} // namespace

// Frees nothing, so it suits raw storage; on a variant that owns a string or interface, that
// resource would be lost.
void VariantInit(VARIANTARG* pvarg)
{
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

// By-reference types reach the default case because the variant does not own what they point to.
// After success the variant is VT_EMPTY, so clearing it again does no harm; an invalid type is
// left untouched.
HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
    switch (pvarg->vt) {
    case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
    case VT_UNKNOWN: if (pvarg->punkVal) pvarg->punkVal->Release(); break;
    case VT_DISPATCH: if (pvarg->pdispVal) pvarg->pdispVal->Release(); break;
    default: break;
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src)
{
    if (!dest || !src) return E_INVALIDARG;
    if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
    if (dest == src) return S_OK;
    VARIANT copy;
    // Copying before dest is cleared means that running out of memory leaves dest unchanged.
    const HRESULT hr = CopyValue(*src, copy);
    return FAILED(hr) ? hr : Replace(dest, copy);
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt)
{
    if (!dest || !src) return E_INVALIDARG;
    // Nothing to do when a variant already has the wanted value type. Other types go on to the
    // checks in Deref and Convert.
    if (dest == src && src->vt == vt && IsValueType(vt)) return S_OK;
    // Building text in std::string can throw, and callers expect an HRESULT.
    try {
        VARIANT view;
        HRESULT hr = Deref(*src, view);
        if (FAILED(hr)) return hr;
        VARIANT result;
        VariantInit(&result);
        hr = Convert(view, vt, result);
        // Clearing dest may free what src held; the result no longer needs it.
        return FAILED(hr) ? hr : Replace(dest, result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The result is the same for every lcid: numbers use a decimal point, and Booleans are "True" and
// "False".
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags,
                            VARTYPE vt)
{
    return VariantChangeType(dest, src, flags, vt);
}
