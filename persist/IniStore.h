// CQWIniFilePersistence: settings as key=value lines of one INI-file section.
// A save collects every value and then rewrites the section in one step, so
// the file holds the old section or the whole new one.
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
    // Replaces the section with what the writes collected; S_OK when nothing
    // was written.
    HRESULT Commit();

private:
    std::string m_file;
    std::string m_section;
    // "name=text" entries, each ending in a zero: the section a save rewrites
    // from nothing, so keys the serializer does not write disappear.
    std::string m_entries;
    bool m_written = false;
};
