// The XML DOM document of the XML settings store, over pugixml.
//
// The calls keep the DOM's names, arguments and results so the store can
// follow the DOM step by step: creation, the three parse options, load from a
// file, loadXML from text, documentElement, getElementsByTagName, createNode,
// appendChild, text, childNodes, nodeName and save. Text is UTF-8; paths are
// Windows or Linux paths (backslashes are read as slashes).
//
// Parsing never validates, never reads anything but the given file (of at most
// kMaxSettingsFileBytes) or text, and never expands entities: a document type
// declaration is skipped, and a reference to any entity other than the five
// predefined ones and character references makes the document not
// well-formed, as do control characters other than tab and line breaks, which
// put_text refuses too, so a saved document always loads. Whitespace-only text is
// dropped unless preserveWhiteSpace is on, and with it off an element's text
// is reported without leading and trailing whitespace. Comments and processing
// instructions are not kept.
//
// Nodes share ownership of the tree they belong to, so a node stays valid
// after a later load replaces the document's tree. A document and its nodes are
// used by one thread at a time.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace pugi {
struct xml_node_struct;
}

enum DOMNodeType : LONG {
    NODE_ELEMENT = 1,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
};

struct XmlTree;
class XMLDOMNodeList;

class XMLDOMNode {
public:
    XMLDOMNode() = default;
    bool IsNull() const { return m_node == nullptr; }

    // "#text" and "#cdata-section" for text nodes.
    HRESULT get_nodeName(std::string* name) const;
    // An element's text is the text of all text nodes below it, in order.
    HRESULT get_text(std::string* text) const;
    // Replaces an element's children with one text node (none for "").
    HRESULT put_text(const std::string& text);
    HRESULT get_childNodes(XMLDOMNodeList* children) const;
    // Moves newChild, a node of the same document, to the end of this element's
    // children. E_FAIL when it cannot go there (a text node as parent, or a
    // parent inside newChild); outNewChild may be null.
    HRESULT appendChild(const XMLDOMNode& newChild, XMLDOMNode* outNewChild);

private:
    friend class XMLDOMDocument;
    friend class XMLDOMNodeList;
    XMLDOMNode(std::shared_ptr<XmlTree> tree, pugi::xml_node_struct* node);

    std::shared_ptr<XmlTree> m_tree;
    pugi::xml_node_struct* m_node = nullptr;
};

// The nodes as they were when the list was made.
class XMLDOMNodeList {
public:
    HRESULT get_length(LONG* length) const;
    // S_FALSE and a null node for an index outside the list.
    HRESULT get_item(LONG index, XMLDOMNode* node) const;

private:
    friend class XMLDOMNode;
    friend class XMLDOMDocument;

    std::shared_ptr<XmlTree> m_tree;
    std::vector<pugi::xml_node_struct*> m_nodes;
};

class XMLDOMDocument {
public:
    // The document starts empty with all three options off.
    static HRESULT Create(std::unique_ptr<XMLDOMDocument>* document);
    XMLDOMDocument(const XMLDOMDocument&) = delete;
    XMLDOMDocument& operator=(const XMLDOMDocument&) = delete;
    ~XMLDOMDocument();

    // Validation and external resources do not exist here: turning them on is
    // E_NOTIMPL.
    HRESULT put_validateOnParse(VARIANT_BOOL validate);
    HRESULT put_resolveExternals(VARIANT_BOOL resolve);
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve);

    // S_OK and VARIANT_TRUE when the file or text is a well-formed document;
    // otherwise S_FALSE, VARIANT_FALSE and an empty document.
    HRESULT load(const std::string& path, VARIANT_BOOL* isSuccessful);
    HRESULT loadXML(const std::string& text, VARIANT_BOOL* isSuccessful);

    // S_FALSE and a null node when the document has no element.
    HRESULT get_documentElement(XMLDOMNode* element) const;
    // Every element of that name, in document order.
    HRESULT getElementsByTagName(const std::string& tagName, XMLDOMNodeList* elements) const;
    // A new element outside the tree, to be placed with appendChild. Only
    // NODE_ELEMENT without a namespace is made (E_NOTIMPL otherwise); a name
    // that is not an XML name is E_FAIL.
    HRESULT createNode(LONG type, const std::string& name, const std::string& namespaceURI, XMLDOMNode* node);
    HRESULT createElement(const std::string& tagName, XMLDOMNode* element);

    // Writes the document as UTF-8 with an XML declaration, indented with tabs,
    // replacing the file atomically.
    HRESULT save(const std::string& path) const;

private:
    XMLDOMDocument();
    HRESULT Parse(const std::string& data, bool fromFile, VARIANT_BOOL* isSuccessful);

    std::shared_ptr<XmlTree> m_tree;
    bool m_preserveWhiteSpace = false;
};
