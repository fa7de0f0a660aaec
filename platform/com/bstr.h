// BSTR: length-prefixed UTF-16 text. A 32-bit byte count sits just before the
// first character and a zero character follows the last one, so a BSTR can be
// passed wherever a zero-terminated wide string is expected and may still hold
// embedded zeros. A null BSTR means the empty string.
//
// The 8-bit "ANSI code page" of this platform is UTF-8; the helpers below are the
// one place where wide and 8-bit text meet.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

// Null input gives a null BSTR. Every allocator returns null when out of memory.
BSTR SysAllocString(const OLECHAR* psz);
// ui characters copied from strIn, or zero-filled when strIn is null.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// len bytes copied from psz, or zero-filled when psz is null; SysStringLen of
// the result is len / 2.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr with a copy of psz (a null psz gives an empty string). Returns
// FALSE, leaving *pbstr as it was, when pbstr is null or memory runs out. psz may
// point into *pbstr.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// Invalid input (bad or truncated UTF-8, unpaired surrogates) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// A new BSTR of the UTF-8 text, null when out of memory.
BSTR BstrFromUtf8(std::string_view text);
// The whole BSTR, embedded zeros included; a null BSTR gives "".
std::string BstrToUtf8(BSTR bstr);
inline std::u16string_view BstrView(BSTR bstr) { return {bstr, SysStringLen(bstr)}; }

// Owns one BSTR and frees it when it goes.
class BStr {
public:
    BStr() = default;
    explicit BStr(std::u16string_view text)
        : m_s(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    static BStr FromUtf8(std::string_view text) { return Attach(BstrFromUtf8(text)); }
    // Adopts a BSTR the caller owns.
    static BStr Attach(BSTR s)
    {
        BStr b;
        b.m_s = s;
        return b;
    }
    BStr(BStr&& o) noexcept : m_s(std::exchange(o.m_s, nullptr)) {}
    BStr& operator=(BStr&& o) noexcept
    {
        if (this != &o) {
            SysFreeString(m_s);
            m_s = std::exchange(o.m_s, nullptr);
        }
        return *this;
    }
    BStr(const BStr&) = delete;
    BStr& operator=(const BStr&) = delete;
    ~BStr() { SysFreeString(m_s); }

    BSTR Get() const { return m_s; }
    UINT Length() const { return SysStringLen(m_s); }
    std::u16string_view View() const { return BstrView(m_s); }
    std::string Utf8() const { return BstrToUtf8(m_s); }
    // A new copy for the caller to own (null when this is null or memory runs out).
    BSTR Copy() const
    {
        return m_s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_s), SysStringByteLen(m_s))
                   : nullptr;
    }
    BSTR Detach() { return std::exchange(m_s, nullptr); }
    void Reset()
    {
        SysFreeString(m_s);
        m_s = nullptr;
    }
    // For BSTR out-parameters: frees what is held and returns the slot.
    BSTR* Receive()
    {
        Reset();
        return &m_s;
    }

private:
    BSTR m_s = nullptr;
};
