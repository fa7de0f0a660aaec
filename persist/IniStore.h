// CQWIniFilePersistence: settings as key=value lines of one INI-file section.
#pragma once
#include <string>

#include "persist/Archive.h"

class CQWIniFilePersistence final : public CRefCountImpl<IQWPersistence> {
public:
    CQWIniFilePersistence(const char* file, const char* section)
        : m_file(file ? file : ""), m_section(section ? section : "")
    {
    }

    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;
    HRESULT WriteValue(const void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;

private:
    std::string m_file;
    std::string m_section;
    // A save rewrites the section from nothing: the first write deletes it.
    int32_t m_firstWrite = 1;
};
