/*
 * Keeps settings as elements of an in-memory XML document. The first ReadValue or WriteValue calls
 * Open, which fixes the store's direction and either loads the file or builds an empty document.
 * Writes turn each value into text and append an element; reads look the element up by name and
 * convert its text back. Nothing reaches the disk until Commit, so a save is a series of
 * WriteValue calls followed by one Commit.
 */
#include "persist/XmlStore.h"

#include <cstring>
#include <vector>

#include "persist/Base64.h"
#include "persist/ScalarText.h"
#include "platform/win32/files.h"

namespace {
std::string Lower(std::string text)
{
    // Only ASCII letters fold; other bytes of the UTF-8 text compare as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

HRESULT NewDocument(std::unique_ptr<XMLDOMDocument>* document)
{
    HRESULT hr = XMLDOMDocument::Create(document);
    if (FAILED(hr)) return hr;
    XMLDOMDocument& doc = **document;
    // These options must be set before load or loadXML, since they govern how the parser treats
    // the input: no validation, no fetching of external entities, no nodes for whitespace between
    // elements.
    if (FAILED(hr = doc.put_validateOnParse(VARIANT_FALSE))) return hr;
    if (FAILED(hr = doc.put_resolveExternals(VARIANT_FALSE))) return hr;
    return doc.put_preserveWhiteSpace(VARIANT_FALSE);
}

XMLDOMNode FirstParameters(const XMLDOMDocument& document)
{
    // An index past the end of a list gives S_FALSE, which FAILED would let through, hence the
    // comparison with S_OK.
    XMLDOMNodeList list;
    XMLDOMNode node;
    if (FAILED(document.getElementsByTagName(kParametersElement, &list)) || list.get_item(0, &node) != S_OK)
        return XMLDOMNode();
    return node;
}

std::string Base64Text(const void* data, ULONG size)
{
    // For 100 encoded characters the buffer is 100 + 2 * (1 + 1) = 104 bytes; the resize then cuts
    // it to the length Encode reports.
    const size_t encoded = CQWBase64Encoder::EncodedSize(size);
    // Room for a CR LF after every full line as well.
    std::string text(encoded + 2 * (encoded / 72 + 1), '\0');
    text.resize(CQWBase64Encoder().Encode(data, size, text.data(), text.size()));
    return text;
}
}  // namespace

void CreateDirectoriesOfPath(const std::string& path)
{
    const size_t last = path.find_last_of("\\/");
    if (last == std::string::npos) return;
    std::string dirs = path.substr(0, last + 1);
    for (char& c : dirs)
        if (c == '/') c = '\\';
    // Parents come before children because each prefix ends at the next backslash. For
    // C:\a\b\x.xml the prefix C: is skipped, then C:\a and C:\a\b are created; the file name was
    // cut off above.
    for (size_t at = dirs.find('\\'); at != std::string::npos; at = dirs.find('\\', at + 1)) {
        const std::string prefix = dirs.substr(0, at);
        if (prefix.empty() || prefix.back() == ':') continue;
        CreateDirectoryA(prefix.c_str(), nullptr);
    }
}

HRESULT CQWXMLFilePersistence::Commit()
{
    if (m_state == NotOpened) return S_OK;
    // A store that was used for reading, or whose opening failed, has nothing to save and reports
    // failure.
    if (m_state != Writing || !m_document) return E_FAIL;
    CreateDirectoriesOfPath(m_file);
    return m_document->save(m_file);
}

HRESULT CQWXMLFilePersistence::Open(State direction)
{
    if (m_state != NotOpened) return m_state == direction && m_document ? S_OK : E_FAIL;
    // Recorded before any work, so that a failure below, the throw included, leaves the direction
    // set with a null document. That pair is what makes later values and Commit fail.
    m_state = direction;
    std::unique_ptr<XMLDOMDocument> document;
    const HRESULT created = NewDocument(&document);
    if (FAILED(created)) {
        // A save that cannot even build a document aborts the whole operation.
        if (direction == Writing) throw CQWHRFailedException{created};
        return E_FAIL;
    }
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr;
    if (direction == Reading) {
        hr = document->load(m_file, &loaded);
    } else {
        // The title goes in as it stands: one that is not well-formed there
        // fails the save, and nothing is written.
        hr = document->loadXML("<?xml version='1.0'?>\n<doc title='" + m_title + "'>\n</doc>\n", &loaded);
    }
    // A parse failure may come back as the success code S_FALSE, so both the result and the flag
    // are checked.
    if (hr != S_OK || loaded == VARIANT_FALSE) return E_FAIL;
    m_document = std::move(document);
    return S_OK;
}

HRESULT CQWXMLFilePersistence::AppendValue(const char* name, const std::string& text)
{
    // The first value finds no PARAMETERS element and creates it under the root; later values find
    // that one and append to it.
    XMLDOMNode parameters = FirstParameters(*m_document);
    if (parameters.IsNull()) {
        XMLDOMNode root;
        XMLDOMNode created;
        if (m_document->get_documentElement(&root) != S_OK ||
            FAILED(m_document->createNode(NODE_ELEMENT, kParametersElement, "", &created)) ||
            FAILED(root.appendChild(created, &parameters)))
            return E_FAIL;
    }
    XMLDOMNode element;
    XMLDOMNode appended;
    // The text is set on the node that appendChild returns, the one that sits in the tree. An
    // existing element of the same name is not replaced; LookUp settles duplicates.
    if (FAILED(m_document->createNode(NODE_ELEMENT, name, "", &element)) ||
        FAILED(parameters.appendChild(element, &appended)) || FAILED(appended.put_text(text)))
        return E_FAIL;
    return S_OK;
}

std::string CQWXMLFilePersistence::LookUp(const char* name) const
{
    const XMLDOMNode parameters = FirstParameters(*m_document);
    if (parameters.IsNull()) return std::string();
    XMLDOMNodeList children;
    LONG count = 0;
    if (FAILED(parameters.get_childNodes(&children)) || FAILED(children.get_length(&count))) return std::string();
    const std::string key = Lower(name);
    std::string value;
    // The loop runs to the end without stopping at a match, so a later non-empty duplicate
    // overwrites an earlier one.
    for (LONG i = 0; i < count; ++i) {
        XMLDOMNode child;
        std::string childName;
        std::string text;
        if (children.get_item(i, &child) != S_OK || FAILED(child.get_nodeName(&childName)) ||
            Lower(childName) != key || FAILED(child.get_text(&text)) || text.empty())
            continue;
        value = std::move(text);
    }
    return value;
}

HRESULT CQWXMLFilePersistence::WriteValue(const void* data, ULONG size, const char* name, ValueKind kind,
                                          VARTYPE type)
{
    if (!data || !name) return E_POINTER;
    const HRESULT hr = Open(Writing);
    if (FAILED(hr)) return hr;
    std::string text;
    if (kind == Binary)
        text = Base64Text(data, size);
    else if (FAILED(ValueToText(data, size, kind, type, &text)))
        return E_FAIL;
    // An empty string is a legitimate value and gets an empty element. For other kinds, empty text
    // means there is nothing to store, and ReadValue would reject it anyway.
    if (text.empty() && kind != String) return E_FAIL;
    return AppendValue(name, text);
}

HRESULT CQWXMLFilePersistence::ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type)
{
    if (!data || !name) return E_POINTER;
    const HRESULT hr = Open(Reading);
    if (FAILED(hr)) return hr;
    const std::string text = LookUp(name);
    // A missing String cannot be told from an empty one: both succeed and leave just a terminator
    // in the caller's buffer.
    if (text.empty() && kind != String) return E_FAIL;
    switch (kind) {
        case Scalar: return TextToScalar(text, data, size, type);
        case String:
            // `size` bounds the caller's buffer, terminator included.
            if (size == 0 || text.size() + 1 > size) return E_FAIL;
            std::memcpy(data, text.c_str(), text.size() + 1);
            return S_OK;
        case Binary: {
            // Decoding goes to a temporary buffer first, so data longer than the caller's buffer
            // is refused before a byte of it is touched.
            std::vector<unsigned char> bytes(CQWBase64Encoder::DecodedSize(text.size()));
            const size_t got = CQWBase64Encoder().Decode(text.data(), text.size(), bytes.data(), bytes.size());
            if (got > size) return E_FAIL;
            // Bytes beyond a shorter text keep what they held.
            if (got > 0) std::memcpy(data, bytes.data(), got);
            return S_OK;
        }
        default: return S_OK;
    }
}
