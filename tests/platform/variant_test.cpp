/*
 * Pins down how VARIANT values are converted, copied and cleared. Val is a plain description of a
 * value: Make builds a VARIANT from one and Holds compares a VARIANT with one. Each row of the
 * conversion table goes through both, once into a separate destination and once in place. The
 * remaining tests cover what a table cannot show: by-reference values, reference counts, and types
 * that are refused. Whatever Make returns belongs to the caller, who has to clear it.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/dispatch.h"

namespace {

// A value to build a VARIANT from, or to compare one with.
struct Val {
    VARTYPE vt;
    // Only the field that fits vt is read. The integer is 64 bits wide so that it can hold both
    // -2147483648 and 4294967295.
    int64_t i = 0;
    double d = 0;
    std::u16string s = {};
};
Val I4(int64_t v) { return {VT_I4, v}; }
Val I2(int64_t v) { return {VT_I2, v}; }
Val UI1(int64_t v) { return {VT_UI1, v}; }
Val UI4(int64_t v) { return {VT_UI4, v}; }
// True is stored as -1, so a true converted to VT_I4 is expected to give -1.
Val Bool(bool v) { return {VT_BOOL, v ? VARIANT_TRUE : VARIANT_FALSE}; }
Val R8(double v) { return {VT_R8, 0, v}; }
Val R4(double v) { return {VT_R4, 0, v}; }
Val Str(std::u16string v) { return {VT_BSTR, 0, 0, std::move(v)}; }
const Val kEmpty{VT_EMPTY};
const Val kNull{VT_NULL};

VARIANT Make(const Val& v)
{
    VARIANT x;
    VariantInit(&x);
    // A type without a case below, such as VT_NULL or 0x0FFF, gets its tag and nothing else.
    x.vt = v.vt;
    switch (v.vt) {
    case VT_I2: x.iVal = static_cast<SHORT>(v.i); break;
    case VT_I4: x.lVal = static_cast<LONG>(v.i); break;
    case VT_UI1: x.bVal = static_cast<BYTE>(v.i); break;
    case VT_UI4: x.ulVal = static_cast<ULONG>(v.i); break;
    case VT_BOOL: x.boolVal = static_cast<VARIANT_BOOL>(v.i); break;
    case VT_ERROR: x.scode = static_cast<SCODE>(v.i); break;
    case VT_R4: x.fltVal = static_cast<float>(v.d); break;
    case VT_R8: x.dblVal = v.d; break;
    // Built by length, so a zero character inside the text survives; one row depends on "1\0"
    // being two characters long.
    case VT_BSTR: x.bstrVal = SysAllocStringLen(v.s.data(), static_cast<UINT>(v.s.size())); break;
    default: break;
    }
    return x;
}

::testing::AssertionResult Holds(const VARIANT& x, const Val& v)
{
    // The tag is compared first, because it decides which member of the union may be read.
    if (x.vt != v.vt) return ::testing::AssertionFailure() << "vt " << x.vt << ", expected " << v.vt;
    bool same = true;
    switch (v.vt) {
    case VT_I2: same = x.iVal == v.i; break;
    case VT_I4: same = x.lVal == v.i; break;
    case VT_UI1: same = x.bVal == v.i; break;
    case VT_UI4: same = x.ulVal == v.i; break;
    case VT_BOOL: same = x.boolVal == v.i; break;
    // The expected value is narrowed too: 0.1 as a float differs from 0.1 as a double.
    case VT_R4: same = x.fltVal == static_cast<float>(v.d); break;
    // NaN never equals itself, so two NaNs are matched separately.
    case VT_R8: same = x.dblVal == v.d || (std::isnan(x.dblVal) && std::isnan(v.d)); break;
    case VT_BSTR: same = BstrView(x.bstrVal) == v.s; break;
    default: break;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "value differs";
}

struct ChangeCase {
    Val from;
    VARTYPE to;
    // For text, malformed input is told apart from input out of range, and malformed wins:
    // "99999999999999999999x" is a type mismatch although its digits alone would overflow.
    HRESULT hr;
    // Left empty in rows that fail, where the test compares with the old value instead.
    Val expected;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reals are rounded first and checked against the range afterwards. So 2147483647.4 becomes
// 2147483647 and fits, 2147483647.5 rounds up to 2147483648 and overflows, and -2147483648.5 goes
// to the even neighbour -2147483648 and fits. In the same way 254.5 gives 254 for VT_UI1, while
// 255.5 gives 256 and is refused. A true boolean counts as -1, which is why it does not fit an
// unsigned byte.
const ChangeCase kChanges[] = {
    // Integers to text: plain signed decimal.
    {I4(1600), VT_BSTR, S_OK, Str(u"1600")},
    {I4(-1061109568), VT_BSTR, S_OK, Str(u"-1061109568")},
    {I4(0), VT_BSTR, S_OK, Str(u"0")},
    {I4(INT32_MIN), VT_BSTR, S_OK, Str(u"-2147483648")},
    {UI4(4294967295), VT_BSTR, S_OK, Str(u"4294967295")},
    {I2(-5), VT_BSTR, S_OK, Str(u"-5")},
    {UI1(255), VT_BSTR, S_OK, Str(u"255")},
    {Bool(true), VT_BSTR, S_OK, Str(u"True")},
    {Bool(false), VT_BSTR, S_OK, Str(u"False")},
    {R8(1.5), VT_BSTR, S_OK, Str(u"1.5")},
    {R8(-0.25), VT_BSTR, S_OK, Str(u"-0.25")},
    {R8(0.1), VT_BSTR, S_OK, Str(u"0.1")},
    {R8(1e20), VT_BSTR, S_OK, Str(u"1E+20")},
    {R4(0.1), VT_BSTR, S_OK, Str(u"0.1")},
    {kEmpty, VT_BSTR, S_OK, Str(u"")},
    // Text to integers.
    {Str(u"1600"), VT_I4, S_OK, I4(1600)},
    {Str(u" -12 "), VT_I4, S_OK, I4(-12)},
    {Str(u"\t+7\t"), VT_I4, S_OK, I4(7)},
    {Str(u"007"), VT_I4, S_OK, I4(7)},
    {Str(u"2147483647"), VT_I4, S_OK, I4(INT32_MAX)},
    {Str(u"-2147483648"), VT_I4, S_OK, I4(INT32_MIN)},
    {Str(u"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
    {Str(u"-2147483649"), VT_I4, DISP_E_OVERFLOW, {}},
    {Str(u"99999999999999999999999"), VT_I4, DISP_E_OVERFLOW, {}},
    {Str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"   "), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1 2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"- 1"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1.5"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"99999999999999999999x"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(std::u16string(u"1\0", 2)), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"-0"), VT_UI4, S_OK, UI4(0)},
    {Str(u"4294967295"), VT_UI4, S_OK, UI4(4294967295)},
    {Str(u"-1"), VT_UI4, DISP_E_OVERFLOW, {}},
    {Str(u"255"), VT_UI1, S_OK, UI1(255)},
    {Str(u"256"), VT_UI1, DISP_E_OVERFLOW, {}},
    {Str(u"-32768"), VT_I2, S_OK, I2(-32768)},
    {Str(u"32768"), VT_I2, DISP_E_OVERFLOW, {}},
    // Text to booleans and reals.
    {Str(u"True"), VT_BOOL, S_OK, Bool(true)},
    {Str(u"fALSE"), VT_BOOL, S_OK, Bool(false)},
    {Str(u" TRUE "), VT_BOOL, S_OK, Bool(true)},
    {Str(u"2"), VT_BOOL, S_OK, Bool(true)},
    {Str(u"-1"), VT_BOOL, S_OK, Bool(true)},
    {Str(u"0"), VT_BOOL, S_OK, Bool(false)},
    {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Str(u""), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1.5"), VT_R8, S_OK, R8(1.5)},
    {Str(u"-2.5e3"), VT_R8, S_OK, R8(-2500)},
    {Str(u" .5 "), VT_R8, S_OK, R8(0.5)},
    {Str(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
    // Between numbers: range checks, rounding half to even.
    {I4(70000), VT_I2, DISP_E_OVERFLOW, {}},
    {I4(-1), VT_UI4, DISP_E_OVERFLOW, {}},
    {I4(-1), VT_UI1, DISP_E_OVERFLOW, {}},
    {I4(255), VT_UI1, S_OK, UI1(255)},
    {I4(256), VT_UI1, DISP_E_OVERFLOW, {}},
    {UI4(4294967295), VT_I4, DISP_E_OVERFLOW, {}},
    {UI4(2147483647), VT_I4, S_OK, I4(INT32_MAX)},
    {I4(2), VT_BOOL, S_OK, Bool(true)},
    {I4(0), VT_BOOL, S_OK, Bool(false)},
    {Bool(true), VT_I4, S_OK, I4(-1)},
    {Bool(true), VT_UI1, DISP_E_OVERFLOW, {}},
    {R8(2.5), VT_I4, S_OK, I4(2)},
    {R8(3.5), VT_I4, S_OK, I4(4)},
    {R8(-2.5), VT_I4, S_OK, I4(-2)},
    {R8(2.6), VT_I4, S_OK, I4(3)},
    {R8(-0.4), VT_I4, S_OK, I4(0)},
    {R8(2147483647.4), VT_I4, S_OK, I4(INT32_MAX)},
    {R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
    {R8(-2147483648.5), VT_I4, S_OK, I4(INT32_MIN)},
    {R8(1e10), VT_I4, DISP_E_OVERFLOW, {}},
    {R8(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
    {R8(254.5), VT_UI1, S_OK, UI1(254)},
    {R8(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
    {R8(0.0), VT_BOOL, S_OK, Bool(false)},
    {I4(-7), VT_R8, S_OK, R8(-7)},
    {R8(0.5), VT_R4, S_OK, R4(0.5)},
    {R8(1e39), VT_R4, DISP_E_OVERFLOW, {}},
    // Empty, null, errors and bad types.
    {kEmpty, VT_I4, S_OK, I4(0)},
    {kEmpty, VT_BOOL, S_OK, Bool(false)},
    {I4(5), VT_EMPTY, S_OK, kEmpty},
    {Str(u"x"), VT_BSTR, S_OK, Str(u"x")},
    {I4(5), VT_I4, S_OK, I4(5)},
    {kNull, VT_NULL, S_OK, kNull},
    {kNull, VT_I4, DISP_E_TYPEMISMATCH, {}},
    {kNull, VT_BSTR, DISP_E_TYPEMISMATCH, {}},
    {I4(5), VT_NULL, DISP_E_TYPEMISMATCH, {}},
    {{VT_ERROR, 5}, VT_I4, DISP_E_TYPEMISMATCH, {}},
    {I4(5), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
    {I4(5), VT_CY, DISP_E_BADVARTYPE, {}},
    {I4(5), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, {}},
    {I4(5), 0x0FFF, DISP_E_BADVARTYPE, {}},
    {{0x0FFF}, VT_I4, DISP_E_BADVARTYPE, {}},
};

TEST(VariantChangeType, Table)
{
    for (const ChangeCase& c : kChanges) {
        // Rows have no names, so a failure is identified by the source value and the target type.
        SCOPED_TRACE(::testing::Message() << "from vt " << c.from.vt << " \""
                                          << Utf16ToUtf8(c.from.s) << "\" i=" << c.from.i
                                          << " d=" << c.from.d << " to vt " << c.to);
        // Into a separate destination that holds a string: freed on success, kept on failure.
        VARIANT src = Make(c.from);
        VARIANT dest = Make(Str(u"before"));
        EXPECT_EQ(VariantChangeType(&dest, &src, 0, c.to), c.hr);
        EXPECT_TRUE(Holds(dest, SUCCEEDED(c.hr) ? c.expected : Str(u"before")));
        // A conversion into another variant must leave the source untouched.
        EXPECT_TRUE(Holds(src, c.from));
        VariantClear(&dest);

        // In place.
        EXPECT_EQ(VariantChangeTypeEx(&src, &src, LOCALE_USER_DEFAULT, 0, c.to), c.hr);
        EXPECT_TRUE(Holds(src, SUCCEEDED(c.hr) ? c.expected : c.from));
        // Frees whichever string is held now: the converted one after success, the original after
        // failure.
        VariantClear(&src);
    }
}

TEST(VariantChangeType, ReadsThroughReferences)
{
    LONG n = -42;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &n;
    VARIANT out;
    VariantInit(&out);
    // The result is a value of its own, not a reference to n.
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(out, Str(u"-42")));
    VariantClear(&out);

    VARIANT inner = Make(Str(u"17"));
    VARIANT vref;
    VariantInit(&vref);
    vref.vt = VT_BYREF | VT_VARIANT;
    vref.pvarVal = &inner;
    // Two steps in one call: the reference leads to inner, and inner's text is then converted to
    // 17. The next checks show that inner keeps its string.
    ASSERT_EQ(VariantChangeType(&out, &vref, 0, VT_I4), S_OK);
    EXPECT_TRUE(Holds(out, I4(17)));
    EXPECT_TRUE(Holds(inner, Str(u"17")));
    VariantClear(&inner);

    // A reference to nothing is reported as a bad argument and is not followed.
    ref.plVal = nullptr;
    EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(nullptr, &ref, 0, VT_I4), E_INVALIDARG);
}

// Counts references; answers IDispatch only when asked to.
class Counted final : public IDispatch {
public:
    // The objects live on the stack, so Release only counts and the tests can read refs at any
    // time.
    explicit Counted(bool dispatch) : m_dispatch(dispatch) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Without the flag an IDispatch query fails even though the class derives from it, which
        // gives the tests an object that cannot be converted.
        if (riid == IID_IUnknown || (m_dispatch && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // Starts at 1 for the test's own reference.
    ULONG refs = 1;

private:
    bool m_dispatch;
};

TEST(Variant, ClearAndCopyOwnInterfacesAndStrings)
{
    Counted obj(true);
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_UNKNOWN;
    a.punkVal = &obj;
    // The pointer was stored by hand, so the variant's reference has to be added by hand too. The
    // count is now 2.
    obj.AddRef();

    VARIANT b = Make(Str(std::u16string(u"x\0y", 3)));
    ASSERT_EQ(VariantCopy(&b, &a), S_OK); // b's string is freed (the leak checker sees it)
    EXPECT_EQ(obj.refs, 3u);
    // Copying a variant onto itself must change nothing. Clearing the destination first would
    // destroy the source.
    EXPECT_EQ(VariantCopy(&b, &b), S_OK);
    EXPECT_EQ(obj.refs, 3u);
    // Clearing drops the copy's reference, 3 to 2, and resets the tag, so b can be used again as a
    // destination.
    EXPECT_EQ(VariantClear(&b), S_OK);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(obj.refs, 2u);

    VARIANT s = Make(Str(std::u16string(u"x\0y", 3)));
    ASSERT_EQ(VariantCopy(&b, &s), S_OK);
    // Strings are duplicated, not shared, so each variant is cleared on its own.
    EXPECT_NE(b.bstrVal, s.bstrVal);
    EXPECT_EQ(BstrView(b.bstrVal), std::u16string_view(u"x\0y", 3));
    VariantClear(&s);
    VariantClear(&b);

    ASSERT_EQ(VariantChangeType(&a, &a, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(a.vt, VT_DISPATCH);
    EXPECT_EQ(a.pdispVal, static_cast<IDispatch*>(&obj));
    EXPECT_EQ(obj.refs, 2u); // the query's reference replaced the cleared one
    VariantClear(&a);
    EXPECT_EQ(obj.refs, 1u);

    Counted plain(false);
    // This time a only borrows the object: no reference is added, so a must not be cleared
    // afterwards. The count of 1 at the end shows that the failed query kept nothing.
    a.vt = VT_UNKNOWN;
    a.punkVal = &plain;
    EXPECT_EQ(VariantChangeType(&b, &a, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(plain.refs, 1u);
}

TEST(Variant, BadTypesAreRefusedAndLeftAlone)
{
    VARIANT bad;
    VariantInit(&bad);
    // Arrays are not supported here. Clearing one is refused and keeps the tag, so the caller can
    // still see what it holds.
    bad.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, VT_ARRAY | VT_I4);

    VARIANT dest = Make(I4(3));
    // The source is rejected before the destination is cleared, so the 3 is still there.
    EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
    EXPECT_TRUE(Holds(dest, I4(3)));

    // A destination that cannot be cleared keeps its value and the copy is dropped.
    VARIANT s = Make(Str(u"abc"));
    EXPECT_EQ(VariantCopy(&bad, &s), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&bad, &s, 0, VT_BSTR), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, VT_ARRAY | VT_I4);
    VariantClear(&s);

    // By-reference values are copied as references and never freed.
    BSTR owned = SysAllocString(u"kept");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &owned;
    ASSERT_EQ(VariantCopy(&dest, &ref), S_OK);
    // The same address and not a second string: the copy points at the variable owned.
    EXPECT_EQ(dest.pbstrVal, &owned);
    // Only the reference is dropped. The string still belongs to owned and is freed once, below.
    EXPECT_EQ(VariantClear(&dest), S_OK);
    EXPECT_EQ(BstrView(owned), u"kept");
    SysFreeString(owned);
}

} // namespace
