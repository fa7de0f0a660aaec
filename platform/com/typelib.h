// Type libraries described in code: interfaces with their members (name,
// DISPID, kind, parameter and result types, help string), enumerations and
// coclasses, and the ITypeLib/ITypeInfo that dispatch through them. Each
// member carries an invoker bound to the C++ method it stands for.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/com/dispatch.h"

enum class MemberKind : int32_t { PropertyGet = 2, PropertyPut = 4, Method = 1 };  // INVOKEKIND values
enum class TypeKind : int32_t { Enum = 0, Interface = 3, Dispatch = 4, CoClass = 5 };

// Calls the bound method on `instance` with `args` already converted to the
// declared types, in declared order; fills `result` for property gets.
using MemberInvoker = HRESULT (*)(void* instance, VARIANT* args, VARIANT* result);

struct ParamDesc {
    std::string name;
    VARTYPE vt;
};

struct MemberDesc {
    std::string name;
    DISPID dispid;
    MemberKind kind;
    std::vector<ParamDesc> params;  // the property value of a put is its one parameter
    VARTYPE resultType;             // VT_EMPTY for puts and methods without a result
    std::string help;
    MemberInvoker invoke;
    std::string typeName{};  // an enumeration's alias when the value has that type, e.g. "MOVIE_COLORS"
};

struct EnumValueDesc {
    std::string name;
    LONG value;
};

struct TypeDesc {
    TypeKind kind;
    std::string name;
    GUID guid;
    std::string help;
    std::string alias;                 // enumerations: the typedef name clients use
    const GUID* base = nullptr;        // interfaces: the one they derive from
    bool dual = false;
    std::vector<MemberDesc> members;   // interfaces
    std::vector<EnumValueDesc> values; // enumerations
    std::vector<GUID> implemented;     // coclasses: default interface first
};

struct TypeLibDesc {
    std::string name;
    GUID libid;
    WORD major;
    WORD minor;
    std::string help;
    std::vector<TypeDesc> types;

    const TypeDesc* Find(REFGUID guid) const;
};

class ITypeLib;

struct TYPEATTR {
    GUID guid;
    TypeKind typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct FUNCDESC {
    MEMBERID memid;
    MemberKind invkind;
    SHORT cParams;
    VARTYPE resultType;
    const VARTYPE* paramTypes;
};

inline constexpr IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib{0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The part of the platform's ITypeInfo that clients here use, in its order.
class ITypeInfo : public IUnknown {
public:
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
    virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    virtual HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    // The member listing behind GetFuncDesc, for callers that want names and help at once.
    virtual const TypeDesc* Describe() = 0;

protected:
    ~ITypeInfo() = default;
};

class ITypeLib : public IUnknown {
public:
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) = 0;
    virtual const TypeLibDesc* Describe() = 0;

protected:
    ~ITypeLib() = default;
};

// A type library over a description that lives as long as the process.
HRESULT CreateTypeLibFromDesc(const TypeLibDesc* desc, ITypeLib** lib);

// Libraries embedded in a binary register themselves under its file path, so
// LoadTypeLib given a module's path finds the library built into it.
void RegisterEmbeddedTypeLib(const std::string& modulePath, const TypeLibDesc* desc);
// Forgets the library of a module that unloads.
void UnregisterEmbeddedTypeLib(const std::string& modulePath);
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib);

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

// Records the library under HKEY_CLASSES_ROOT: TypeLib\{libid}\<major.minor>
// (its help string, FLAGS, HELPDIR, 0\win32 = fullPath) and, for each
// dispatchable interface, Interface\{iid} (its name, ProxyStubClsid32,
// TypeLib). A null helpDir records the directory of fullPath.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);
// Removes what RegisterTypeLib wrote for that version, locale and system; the
// interface keys go when the library can still be loaded from its recorded path.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);

// ---- Binding members to C++ methods ----------------------------------------

template <class T, class = void>
struct VariantTraits;

template <>
struct VariantTraits<LONG> {
    static constexpr VARTYPE vt = VT_I4;
    static LONG Get(const VARIANT& v) { return v.lVal; }
    static void Set(VARIANT& v, LONG x) { v.vt = VT_I4; v.lVal = x; }
};
template <>
struct VariantTraits<ULONG> {
    static constexpr VARTYPE vt = VT_UI4;
    static ULONG Get(const VARIANT& v) { return v.ulVal; }
    static void Set(VARIANT& v, ULONG x) { v.vt = VT_UI4; v.ulVal = x; }
};
template <>
struct VariantTraits<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL Get(const VARIANT& v) { return v.boolVal; }
    static void Set(VARIANT& v, VARIANT_BOOL x) { v.vt = VT_BOOL; v.boolVal = x; }
};
template <>
struct VariantTraits<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR Get(const VARIANT& v) { return v.bstrVal; }
    static void Set(VARIANT& v, BSTR x) { v.vt = VT_BSTR; v.bstrVal = x; }
};
template <>
struct VariantTraits<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double Get(const VARIANT& v) { return v.dblVal; }
    static void Set(VARIANT& v, double x) { v.vt = VT_R8; v.dblVal = x; }
};
// Raw memory (not an automation type): passed by reference to bytes.
template <>
struct VariantTraits<BYTE*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_UI1;
    static BYTE* Get(const VARIANT& v) { return v.pbVal; }
    static void Set(VARIANT& v, BYTE* x) { v.vt = VT_BYREF | VT_UI1; v.pbVal = x; }
};
template <>
struct VariantTraits<char*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_I1;
    static char* Get(const VARIANT& v) { return reinterpret_cast<char*>(v.pcVal); }
    static void Set(VARIANT& v, char* x) { v.vt = VT_BYREF | VT_I1; v.pcVal = reinterpret_cast<int8_t*>(x); }
};
// An in/out count, passed by reference.
template <>
struct VariantTraits<LONG*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_I4;
    static LONG* Get(const VARIANT& v) { return v.plVal; }
    static void Set(VARIANT& v, LONG* x) { v.vt = VT_BYREF | VT_I4; v.plVal = x; }
};
// Enumerations travel as VT_I4.
template <class E>
struct VariantTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr VARTYPE vt = VT_I4;
    static E Get(const VARIANT& v) { return static_cast<E>(v.lVal); }
    static void Set(VARIANT& v, E x) { v.vt = VT_I4; v.lVal = static_cast<LONG>(x); }
};

namespace typelib_detail {
template <class I, class... A, size_t... N>
HRESULT CallIn(HRESULT (I::*m)(A...), void* instance, VARIANT* args, std::index_sequence<N...>)
{
    return (static_cast<I*>(instance)->*m)(VariantTraits<std::decay_t<A>>::Get(args[N])...);
}

template <auto M>
struct Binder;

// A method whose parameters are all inputs.
template <class I, class... A, HRESULT (I::*M)(A...)>
struct Binder<M> {
    static HRESULT Invoke(void* instance, VARIANT* args, VARIANT*)
    {
        return CallIn(M, instance, args, std::index_sequence_for<A...>{});
    }
    static std::vector<ParamDesc> Params(std::initializer_list<const char*> names)
    {
        std::vector<ParamDesc> out;
        const VARTYPE vts[] = {VariantTraits<std::decay_t<A>>::vt..., VT_EMPTY};
        size_t i = 0;
        for (const char* n : names) out.push_back({n, vts[i++]});
        while (i < sizeof...(A)) out.push_back({"arg" + std::to_string(i), vts[i]}), ++i;
        return out;
    }
};

template <class T>
struct GetterOf;
template <class I, class T>
struct GetterOf<HRESULT (I::*)(T*)> {
    using Interface = I;
    using Value = T;
    static constexpr bool indexed = false;
    using Index = void;
};
// An indexed property: the index comes first, the value last.
template <class I, class A, class T>
struct GetterOf<HRESULT (I::*)(A, T*)> {
    using Interface = I;
    using Value = T;
    static constexpr bool indexed = true;
    using Index = A;
};
}  // namespace typelib_detail

// A property get: HRESULT (I::*)(T*), or HRESULT (I::*)(A, T*) for one
// indexed by an argument of type A (named `indexName`).
template <auto M>
MemberDesc PropGet(const char* name, DISPID id, const char* help, const char* indexName = "nIndex")
{
    using G = typelib_detail::GetterOf<decltype(M)>;
    using T = typename G::Value;
    MemberInvoker inv = [](void* instance, VARIANT* args, VARIANT* result) -> HRESULT {
        T value{};
        auto* object = static_cast<typename G::Interface*>(instance);
        HRESULT hr;
        if constexpr (G::indexed)
            hr = (object->*M)(VariantTraits<std::decay_t<typename G::Index>>::Get(args[0]), &value);
        else
            hr = (object->*M)(&value);
        if (SUCCEEDED(hr) && result) VariantTraits<T>::Set(*result, value);
        return hr;
    };
    std::vector<ParamDesc> params;
    if constexpr (G::indexed) params.push_back({indexName, VariantTraits<std::decay_t<typename G::Index>>::vt});
    return MemberDesc{name, id, MemberKind::PropertyGet, std::move(params), VariantTraits<T>::vt, help, inv};
}

// A property put: HRESULT (I::*)(T).
template <auto M>
MemberDesc PropPut(const char* name, DISPID id, const char* help)
{
    using B = typelib_detail::Binder<M>;
    return MemberDesc{name, id, MemberKind::PropertyPut, B::Params({"newVal"}), VT_EMPTY, help, &B::Invoke};
}

// A method with input parameters only.
template <auto M>
MemberDesc Method(const char* name, DISPID id, const char* help, std::initializer_list<const char*> paramNames = {})
{
    using B = typelib_detail::Binder<M>;
    return MemberDesc{name, id, MemberKind::Method, B::Params(paramNames), VT_EMPTY, help, &B::Invoke};
}
