// CQWXMLFilePersistence: settings as the child elements of one PARAMETERS
// element of a small XML document. The whole document lives in memory and is
// saved by Commit once every value is in, replacing the file in one step: a
// save that fails or stops part-way leaves the old file as it was.
#pragma once
#include <memory>
#include <string>

#include "persist/Archive.h"
#include "platform/xml/dom.h"

// The element that holds the settings.
inline constexpr const char kParametersElement[] = "PARAMETERS";

class CQWXMLFilePersistence final : public CRefCountImpl<IQWPersistence> {
public:
    CQWXMLFilePersistence(const char* file, const char* title) : m_file(file ? file : ""), m_title(title ? title : "")
    {
    }
    ~CQWXMLFilePersistence() override = default;
    CQWXMLFilePersistence(const CQWXMLFilePersistence&) = delete;
    CQWXMLFilePersistence& operator=(const CQWXMLFilePersistence&) = delete;

    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;
    HRESULT WriteValue(const void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;

    // Saves the document that the writes built, creating the file's missing
    // directories first; S_OK when nothing was written.
    HRESULT Commit();

    enum State : int32_t { NotOpened = 0, Reading = 1, Writing = 2 };

private:
    // Opens the document for one direction on the first value; one store never
    // switches direction, and a failed opening fails every later value.
    HRESULT Open(State direction);
    HRESULT AppendValue(const char* name, const std::string& text);
    // The text of the last non-empty child of PARAMETERS named `name` in any
    // letter case; empty when there is none.
    std::string LookUp(const char* name) const;

    std::string m_file;
    std::string m_title;
    std::unique_ptr<XMLDOMDocument> m_document;  // null until opened successfully
    State m_state = NotOpened;
};

// Creates every missing directory of `path` up to its last slash or backslash,
// ignoring failures (an existing directory among them).
void CreateDirectoriesOfPath(const std::string& path);
