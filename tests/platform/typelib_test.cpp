/*
 * Describes a small dispatch interface in a table, builds a type library from it and checks name
 * lookup, invocation, member listing and registration. A call runs from a VARIANT through
 * DISPPARAMS and the type info's Invoke to a method of CSample, whose public fields then show what
 * arrived. CSample's own IDispatch methods all fail, so a passing call owes nothing to them. The
 * registry test redirects the registry to a temporary directory before it writes anything.
 */
#include "platform/com/typelib.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/win32/registry.h"
#include "tests/platform/temp_dir.h"

namespace {
constexpr IID IID_ISample{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

class ISample : public IDispatch {
public:
    virtual HRESULT get_Width(LONG* v) = 0;
    virtual HRESULT put_Width(LONG v) = 0;
    virtual HRESULT get_On(VARIANT_BOOL* v) = 0;
    virtual HRESULT put_On(VARIANT_BOOL v) = 0;
    virtual HRESULT Resize(LONG w, LONG h) = 0;
};

// Held by value inside Dispatcher, so the reference counts are constants and no release ever
// deletes it.
class CSample final : public ISample {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT get_Width(LONG* v) override
    {
        if (!v) return E_POINTER;
        *v = width;
        return S_OK;
    }
    HRESULT put_Width(LONG v) override
    {
        // The clamp shows that a put went through this method and not straight to the field:
        // putting 1 leaves 2.
        width = v < 2 ? 2 : v;
        return S_OK;
    }
    HRESULT get_On(VARIANT_BOOL* v) override
    {
        *v = on ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_On(VARIANT_BOOL v) override
    {
        // Any nonzero value counts as on; VARIANT_TRUE itself is -1.
        on = v != 0;
        return S_OK;
    }
    HRESULT Resize(LONG w, LONG h) override
    {
        width = w;
        height = h;
        return S_OK;
    }
    LONG width = 5, height = 0;
    bool on = false;
};

const TypeLibDesc& SampleLib()
{
    // Static, so the address handed to the library functions stays valid for the whole run. A
    // getter and its setter share an id, 7 for Width and 1 for On, and the flag given to Invoke
    // chooses between them. Functions are also listed by index in this order, which puts Resize at
    // index 4.
    static const TypeLibDesc lib{
        "SampleLib", GUID{0x99, 0, 0, {}}, 1, 0, "Sample library",
        {TypeDesc{TypeKind::Dispatch, "ISample", IID_ISample, "ISample interface", "", &IID_IDispatch, true,
                  {PropGet<&ISample::get_Width>("Width", 7, "width"), PropPut<&ISample::put_Width>("Width", 7, "width"),
                   PropGet<&ISample::get_On>("On", 1, "on"), PropPut<&ISample::put_On>("On", 1, "on"),
                   Method<&ISample::Resize>("Resize", 20, "resize", {"w", "h"})},
                  {},
                  {}}}};
    return lib;
}

// Holds one reference each to the library and its type info and gives both back at the end. The
// constructor uses EXPECT because ASSERT cannot return from a constructor.
struct Dispatcher {
    Dispatcher()
    {
        EXPECT_EQ(CreateTypeLibFromDesc(&SampleLib(), &lib), S_OK);
        EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_ISample, &info), S_OK);
    }
    ~Dispatcher()
    {
        info->Release();
        lib->Release();
    }
    HRESULT Put(DISPID id, VARIANT v, UINT* argErr = nullptr)
    {
        // A property put has to name its value argument with this id. InvokeErrors shows the same
        // call being refused without it.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p{&v, &named, 1, 1};
        // The cast matters: the table holds member pointers of ISample and Invoke receives an
        // untyped pointer, so it must be given the ISample part of the object. The variant is a
        // shallow copy, so a string in it still belongs to the caller.
        return info->Invoke(static_cast<ISample*>(&obj), id, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, argErr);
    }
    HRESULT Get(DISPID id, VARIANT* out)
    {
        DISPPARAMS p{nullptr, nullptr, 0, 0};
        return info->Invoke(static_cast<ISample*>(&obj), id, DISPATCH_PROPERTYGET, &p, out, nullptr, nullptr);
    }
    ITypeLib* lib = nullptr;
    ITypeInfo* info = nullptr;
    CSample obj;
};

// The caller owns the string and must clear the variant.
VARIANT Text(const char16_t* s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}
}  // namespace

TEST(TypeInfo, NamesResolveWithoutRegardToCase)
{
    Dispatcher d;
    // An array and not a literal, because the names are passed as pointers to writable characters.
    OLECHAR name[] = u"wIDTH";
    LPOLESTR names[] = {name};
    MEMBERID id = 0;
    EXPECT_EQ(d.info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 7);
    OLECHAR resize[] = u"resize", h[] = u"H", bogus[] = u"z";
    // The first name is the member and the others are its parameters, numbered from 0, so h gives
    // 1. One unknown name fails the call, yet the ids of the known ones are still filled in.
    LPOLESTR withParams[] = {resize, h, bogus};
    MEMBERID ids[3];
    EXPECT_EQ(d.info->GetIDsOfNames(withParams, 3, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 20);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    // CSample has a height field, but the table does not list it, and only the table counts.
    OLECHAR nope[] = u"Height";
    LPOLESTR unknown[] = {nope};
    EXPECT_EQ(d.info->GetIDsOfNames(unknown, 1, &id), DISP_E_UNKNOWNNAME);
}

TEST(TypeInfo, InvokeConvertsAndReachesTheMethod)
{
    Dispatcher d;
    VARIANT v;
    VariantInit(&v);
    // A 16-bit value is widened to the LONG that put_Width takes.
    v.vt = VT_I2;
    v.iVal = 1;
    EXPECT_EQ(d.Put(7, v), S_OK);
    EXPECT_EQ(d.obj.width, 2);  // the method's own clamp
    // The spaces around the number are ignored, so 40 arrives.
    VARIANT text = Text(u" 40 ");
    EXPECT_EQ(d.Put(7, text), S_OK);
    VariantClear(&text);
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(d.Get(7, &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 40);

    VARIANT yes = Text(u"True");
    EXPECT_EQ(d.Put(1, yes), S_OK);
    VariantClear(&yes);
    EXPECT_TRUE(d.obj.on);

    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;  // last argument first
    args[0].lVal = 9;
    args[1].vt = VT_I4;
    args[1].lVal = 8;
    // Positional arguments run backwards: args[1], 8, becomes w and args[0], 9, becomes h.
    DISPPARAMS p{args, nullptr, 2, 0};
    EXPECT_EQ(d.info->Invoke(static_cast<ISample*>(&d.obj), 20, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(d.obj.width, 8);
    EXPECT_EQ(d.obj.height, 9);
}

TEST(TypeInfo, InvokeErrors)
{
    Dispatcher d;
    UINT argErr = 99;
    VARIANT bad = Text(u"wide");
    EXPECT_EQ(d.Put(7, bad, &argErr), DISP_E_TYPEMISMATCH);
    // An index into the argument array, here the only element.
    EXPECT_EQ(argErr, 0u);
    VariantClear(&bad);
    // A well-formed number beyond 2147483647, hence overflow and not a type mismatch.
    VARIANT huge = Text(u"99999999999");
    EXPECT_EQ(d.Put(7, huge), DISP_E_OVERFLOW);
    VariantClear(&huge);

    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(d.Get(99, &out), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(d.Get(20, &out), DISP_E_MEMBERNOTFOUND);  // a method is not a property

    VARIANT one;
    VariantInit(&one);
    one.vt = VT_I4;
    // The value is there but is not named as the put value, so it counts as missing.
    DISPPARAMS unnamed{&one, nullptr, 1, 0};
    EXPECT_EQ(d.info->Invoke(static_cast<ISample*>(&d.obj), 7, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTOPTIONAL);
    // Resize needs two arguments and gets one.
    DISPPARAMS tooFew{&one, nullptr, 1, 0};
    EXPECT_EQ(d.info->Invoke(static_cast<ISample*>(&d.obj), 20, DISPATCH_METHOD, &tooFew, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTOPTIONAL);
    // Width's getter takes no argument from the caller; its pointer parameter stands for the
    // result.
    DISPPARAMS tooMany{&one, nullptr, 1, 0};
    EXPECT_EQ(d.info->Invoke(static_cast<ISample*>(&d.obj), 7, DISPATCH_PROPERTYGET, &tooMany, &out, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}

TEST(TypeInfo, ListsMembersAndNames)
{
    Dispatcher d;
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(d.info->GetTypeAttr(&attr), S_OK);
    // Getters and setters count separately: two for each of the two properties, plus Resize.
    EXPECT_EQ(attr->cFuncs, 5);
    EXPECT_EQ(attr->guid, IID_ISample);
    // Descriptions go back to the type info that handed them out.
    d.info->ReleaseTypeAttr(attr);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(d.info->GetFuncDesc(4, &f), S_OK);
    EXPECT_EQ(f->memid, 20);
    EXPECT_EQ(f->cParams, 2);
    EXPECT_EQ(f->paramTypes[1], VT_I4);
    d.info->ReleaseFuncDesc(f);
    BSTR names[3] = {};
    UINT count = 0;
    // The member's name comes first and its parameters follow, which makes three: Resize, w and h.
    ASSERT_EQ(d.info->GetNames(20, names, 3, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(BstrToUtf8(names[2]), "h");
    // The names are copies owned by the caller.
    for (BSTR b : names) SysFreeString(b);
    BSTR doc = nullptr;
    // Index -1 means the library itself and not one of its types.
    ASSERT_EQ(d.lib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(BstrToUtf8(doc), "Sample library");
    SysFreeString(doc);
}

TEST(TypeLib, EmbeddedLibrariesLoadByModulePath)
{
    RegisterEmbeddedTypeLib("/opt/sample.so", &SampleLib());
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(u"/opt/sample.so", &lib), S_OK);
    EXPECT_EQ(lib->Describe()->name, "SampleLib");
    lib->Release();
    // No library was registered under this path, so the load fails and also clears the pointer
    // left from the first load.
    EXPECT_EQ(LoadTypeLib(u"/opt/other.so", &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib, nullptr);
}

namespace {
// Gives no value when the key or the value is missing or is not text. A null name reads the key's
// default value.
std::optional<std::string> ClassesValue(const std::string& path, const char* name = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char buf[512] = {};
    DWORD size = sizeof buf;
    DWORD type = 0;
    // The result is kept so that the key is closed before either return.
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::string(buf);
}

// Separate from ClassesValue, which cannot tell a missing key from a key without a default value.
bool ClassesKeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}
}  // namespace

TEST(TypeLib, RegistrationWritesAndRemovesTheLibraryAndInterfaceKeys)
{
    // Must come first, so that the keys below go to the temporary directory and disappear with it.
    ScopedRegistryDir registry;
    RegisterEmbeddedTypeLib("/opt/kal/sample.so", &SampleLib());
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(u"/opt/kal/sample.so", &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, u"/opt/kal/sample.so", nullptr), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, u"/opt/kal/sample.so", nullptr), S_OK);  // again: same content
    lib->Release();

    // Keys spell ids in full: 0x99 is padded to eight digits, and the eight bytes of 4 in the
    // interface id are split into two and six.
    const std::string libKey = "TypeLib\\{00000099-0000-0000-0000-000000000000}";
    const std::string iface = "Interface\\{11111111-2222-3333-0404-040404040404}";
    const std::string psoa = "{00020424-0000-0000-C000-000000000046}";
    EXPECT_EQ(ClassesValue(libKey + "\\1.0"), "Sample library");
    EXPECT_EQ(ClassesValue(libKey + "\\1.0\\0\\win32"), "/opt/kal/sample.so");
    EXPECT_EQ(ClassesValue(libKey + "\\1.0\\FLAGS"), "0");
    // No help directory was passed, so the directory part of the library's path is used.
    EXPECT_EQ(ClassesValue(libKey + "\\1.0\\HELPDIR"), "/opt/kal");
    EXPECT_EQ(ClassesValue(iface), "ISample");
    EXPECT_EQ(ClassesValue(iface + "\\ProxyStubClsid32"), psoa);
    EXPECT_EQ(ClassesValue(iface + "\\TypeLib"), "{00000099-0000-0000-0000-000000000000}");
    EXPECT_EQ(ClassesValue(iface + "\\TypeLib", "Version"), "1.0");

    // One call removes the library's key and the keys of its interfaces. A second call finds
    // nothing and reports an error.
    EXPECT_EQ(UnRegisterTypeLib(GUID{0x99, 0, 0, {}}, 1, 0, 0, SYS_WIN32), S_OK);
    EXPECT_FALSE(ClassesKeyExists(libKey));
    EXPECT_FALSE(ClassesKeyExists(iface));
    EXPECT_EQ(UnRegisterTypeLib(GUID{0x99, 0, 0, {}}, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

TEST(TypeLib, RegistrationRefusesMissingArguments)
{
    ITypeLib* lib = nullptr;
    ASSERT_EQ(CreateTypeLibFromDesc(&SampleLib(), &lib), S_OK);
    EXPECT_EQ(RegisterTypeLib(nullptr, u"/x.so", nullptr), E_INVALIDARG);
    EXPECT_EQ(RegisterTypeLib(lib, nullptr, nullptr), E_INVALIDARG);
    lib->Release();
}
