// VARIANT: a type tag and one value, as automation and the text stores pass
// values around. The value union starts at offset 8, after the tag and three
// reserved words, so code that copies raw bytes into it (lVal and friends)
// finds every member at the same address.
#pragma once
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

using SCODE = LONG;

class IDispatch;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Of the types above a VARIANT here holds VT_EMPTY, VT_NULL, the integer, real
// and boolean types, VT_BSTR, VT_ERROR, VT_UNKNOWN and VT_DISPATCH, each also as
// VT_BYREF, and VT_BYREF | VT_VARIANT. Currency, dates, decimals, records and
// arrays are not supported and count as bad types.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        int8_t cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        int8_t* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
using VARIANTARG = VARIANT;
static_assert(offsetof(VARIANT, lVal) == 8);
static_assert(sizeof(VARIANT) == 16);

void VariantInit(VARIANTARG* pvarg);
// Frees an owned BSTR, releases an owned interface and leaves VT_EMPTY. By-reference
// values are not owned. DISP_E_BADVARTYPE, with the variant untouched, for a type
// this VARIANT cannot hold.
HRESULT VariantClear(VARIANTARG* pvarg);
// Deep copy: a new BSTR, an added reference. By-reference values copy the pointer.
// The destination is cleared first; on failure it is left as it was.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// Converts src to vt into dest (dest == src allowed); a by-reference src converts
// the value it points to. On failure dest is left as it was. Flags and locale are
// accepted and ignored: text is always the invariant form ("-12", "1.5", "True").
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags,
                            VARTYPE vt);
