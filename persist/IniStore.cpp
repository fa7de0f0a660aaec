/*
 * Keeps scalars and strings as text in one INI section. Reads go straight to the file, while
 * writes only gather entries in memory until Commit replaces the section, so a read before then
 * still sees the old values.
 */
#include "persist/IniStore.h"

#include <cstring>

#include "persist/ScalarText.h"
#include "platform/win32/profile.h"

HRESULT CQWIniFilePersistence::ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type)
{
    if (!data || !name) return E_POINTER;
    char text[260] = {};
    const DWORD got = GetPrivateProfileStringA(m_section.c_str(), name, nullptr, text, sizeof text, m_file.c_str());
    // A length of 0 means a missing key or an empty value alike; only a string may be empty.
    if (got == 0 && kind != String) return E_FAIL;
    switch (kind) {
        case Scalar: return TextToScalar(std::string(text, got), data, size, type);
        case String:
            // `size` bounds the caller's buffer, terminator included.
            if (size == 0 || got + 1 > size) return E_FAIL;
            std::memcpy(data, text, got + 1);
            return S_OK;
        case Binary: return E_NOTIMPL;
        default: return S_OK;
    }
}

HRESULT CQWIniFilePersistence::WriteValue(const void* data, ULONG size, const char* name, ValueKind kind,
                                          VARTYPE type)
{
    if (!data || !name) return E_POINTER;
    if (kind == Binary) return E_NOTIMPL;
    std::string text;
    if (FAILED(ValueToText(data, size, kind, type, &text))) return E_FAIL;
    if (text.empty() && kind != String) return E_FAIL;
    m_entries += std::string(name) + "=" + text;
    // This zero ends the entry, and the one c_str() adds in Commit ends the list, as in
    // "a=1\0b=2\0\0".
    m_entries += '\0';
    m_written = true;
    return S_OK;
}

HRESULT CQWIniFilePersistence::Commit()
{
    // Without this test an empty list would replace the existing section.
    if (!m_written) return S_OK;
    return WritePrivateProfileSectionA(m_section.c_str(), m_entries.c_str(), m_file.c_str()) ? S_OK : E_FAIL;
}
