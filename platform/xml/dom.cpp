/*
 * Wraps a pugixml tree in DOM-style calls that report through HRESULT values. A document, its
 * nodes and its node lists share ownership of one XmlTree, so a node stays usable after the
 * document object is gone or has parsed something else. Parse checks the raw text for what pugixml
 * lets through, then loads it into a fresh tree that replaces the old one. New elements wait under
 * the tree's holder until appendChild moves them into place, and save writes out the top-level
 * nodes except the holder.
 */
#include "platform/xml/dom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

#include "platform/win32/files.h"

// One parsed document. Nodes made by createNode, and nodes taken out of the tree
// by put_text, live under the holder element until the tree goes, so no node a
// caller holds is ever freed early. The holder is skipped by every search and by
// save.
struct XmlTree {
    pugi::xml_document doc;
    pugi::xml_node holder;
    bool preserveWhiteSpace = false;

    pugi::xml_node Holder()
    {
        // Created on first need, as a nameless element beside the document element. Code that
        // walks the top level therefore has to leave it out.
        if (!holder) holder = doc.append_child(pugi::node_element);
        return holder;
    }
};

namespace {

// Visits every node below root in document order, leaving out skip's subtree.
// Iterative, so a deeply nested document cannot exhaust the stack.
template <class Visit>
void ForEachBelow(pugi::xml_node root, pugi::xml_node skip, Visit&& visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        // A skipped node is neither visited nor entered and goes straight on to its sibling. The
        // visitor runs before the node's children are read, so it must not remove the node it is
        // given.
        if (node != skip) {
            visit(node);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        // Climbing back to root means that the last subtree is finished; going on would walk
        // root's own siblings.
        if (node == root) break;
        node = node.next_sibling();
    }
}

bool IsText(pugi::xml_node node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimXmlSpace(std::string_view text)
{
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool IsCharacter(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text between '&' and ';': a predefined entity or a character reference.
bool IsKnownReference(std::string_view ref)
{
    // Other named entities fail even if a DTD in the document declares them.
    if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "apos" || ref == "quot") return true;
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint32_t value = 0;
    for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        // Checking after each digit also prevents overflow: the value is at most 0x10FFFF before a
        // step, and sixteen times that plus 15 still fits in 32 bits. For "#x41" it goes 4, then
        // 65, which is a valid character.
        if (value > 0x10FFFF) return false;
    }
    return IsCharacter(value);
}

// Control characters other than tab and the line breaks are not XML
// characters, raw or as references.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Raw (unescaped) text or attribute value: every '&' starts a known reference,
// an attribute holds no '<', and no control character stands anywhere.
bool HasWellFormedReferences(std::string_view text, bool attribute)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsControl(text[i]) || (attribute && text[i] == '<')) return false;
        if (text[i] != '&') continue;
        const size_t end = text.find(';', i + 1);
        // In "a&lt;b" the ampersand is at 1 and the semicolon at 4, so "lt" is checked and the
        // scan goes on at "b". In "a & b" no semicolon follows and the text is refused.
        if (end == std::string_view::npos || !IsKnownReference(text.substr(i + 1, end - i - 1))) return false;
        i = end;
    }
    return true;
}

// pugixml is lenient where XML is not: it keeps unknown entity references and
// '<' in attribute values, and ignores what follows the document element. The
// raw form of the document is checked for those before the real parse.
bool IsWellFormed(const std::string& data, pugi::xml_encoding encoding)
{
    pugi::xml_document raw;
    // Without parse_escapes the references stay as written, so they can be checked. parse_fragment
    // makes pugixml keep text outside the document element, which the loop below has to see in
    // order to refuse it.
    const unsigned rawFlags = (pugi::parse_default | pugi::parse_fragment) & ~pugi::parse_escapes;
    if (!raw.load_buffer(data.data(), data.size(), rawFlags, encoding)) return false;
    int elements = 0;
    for (pugi::xml_node top : raw.children()) {
        if (top.type() == pugi::node_element)
            ++elements;
        else if (IsText(top) && !TrimXmlSpace(top.value()).empty())
            return false;
    }
    // A document has exactly one top-level element; none or two are both refused.
    if (elements != 1) return false;
    bool ok = true;
    ForEachBelow(raw, pugi::xml_node(), [&](pugi::xml_node node) {
        // The walk cannot be stopped early, so after a failure the remaining nodes are passed over
        // and cannot set ok back to true.
        if (!ok) return;
        if (node.type() == pugi::node_pcdata) ok = HasWellFormedReferences(node.value(), false);
        // In CDATA '&' and '<' are ordinary characters, so only control characters matter.
        if (node.type() == pugi::node_cdata) {
            const std::string_view text(node.value());
            ok = std::find_if(text.begin(), text.end(), IsControl) == text.end();
        }
        for (pugi::xml_attribute attribute : node.attributes())
            ok = ok && HasWellFormedReferences(attribute.value(), true);
    });
    return ok;
}

bool IsNameStart(unsigned char c)
{
    // Bytes from 0x80 up are parts of multi-byte UTF-8 characters and are accepted without being
    // decoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsXmlName(std::string_view name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!IsNameStart(u) && !(u >= '0' && u <= '9') && u != '-' && u != '.') return false;
    }
    return true;
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    // pugixml may deliver the output in several chunks, so each one is appended.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Runs a DOM call; running out of memory becomes E_OUTOFMEMORY.
template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would end the
    // program.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

// ---- XMLDOMNode ----

XMLDOMNode::XMLDOMNode(std::shared_ptr<XmlTree> tree, pugi::xml_node_struct* node)
    : m_tree(std::move(tree)), m_node(node)
{
}

HRESULT XMLDOMNode::get_nodeName(std::string* name) const
{
    if (!name || !m_node) return E_POINTER;
    return Guarded([&] {
        const pugi::xml_node node(m_node);
        if (node.type() == pugi::node_pcdata)
            *name = "#text";
        else if (node.type() == pugi::node_cdata)
            *name = "#cdata-section";
        else
            *name = node.name();
        return S_OK;
    });
}

HRESULT XMLDOMNode::get_text(std::string* text) const
{
    if (!text || !m_node) return E_POINTER;
    return Guarded([&] {
        const pugi::xml_node node(m_node);
        std::string all;
        if (IsText(node)) {
            all = node.value();
        } else {
            // Text from all levels is joined in document order and only the outer ends are
            // trimmed: "<a> x <b>y</b></a>" gives "x y".
            ForEachBelow(node, pugi::xml_node(), [&](pugi::xml_node below) {
                if (IsText(below)) all += below.value();
            });
        }
        *text = m_tree->preserveWhiteSpace ? all : std::string(TrimXmlSpace(all));
        return S_OK;
    });
}

HRESULT XMLDOMNode::put_text(const std::string& text)
{
    if (!m_node) return E_POINTER;
    // Saved, such text would make a document that no longer loads.
    for (char c : text)
        if (IsControl(c)) return E_INVALIDARG;
    return Guarded([&] {
        pugi::xml_node node(m_node);
        if (IsText(node)) return node.set_value(text.c_str()) ? S_OK : E_OUTOFMEMORY;
        if (node.type() != pugi::node_element) return E_FAIL;
        pugi::xml_node holder = m_tree->Holder();
        // Moving a child takes it out of the element, so first_child gives the next one on each
        // pass until none is left.
        while (pugi::xml_node child = node.first_child())
            if (!holder.append_move(child)) return E_FAIL;
        // Empty text leaves the element without children rather than with an empty text node.
        if (!text.empty()) {
            pugi::xml_node data = node.append_child(pugi::node_pcdata);
            if (!data || !data.set_value(text.c_str())) return E_OUTOFMEMORY;
        }
        return S_OK;
    });
}

HRESULT XMLDOMNode::get_childNodes(XMLDOMNodeList* children) const
{
    if (!children || !m_node) return E_POINTER;
    return Guarded([&] {
        XMLDOMNodeList list;
        list.m_tree = m_tree;
        // The list is a snapshot: children added or moved later do not change it. Its plain node
        // pointers stay good because the list also holds the tree.
        for (pugi::xml_node child : pugi::xml_node(m_node).children()) list.m_nodes.push_back(child.internal_object());
        *children = std::move(list);
        return S_OK;
    });
}

HRESULT XMLDOMNode::appendChild(const XMLDOMNode& newChild, XMLDOMNode* outNewChild)
{
    if (!m_node || newChild.IsNull()) return E_POINTER;
    // pugixml cannot move nodes between documents. This also refuses a node obtained before the
    // document was parsed again, since that one belongs to the earlier tree.
    if (newChild.m_tree != m_tree) return E_INVALIDARG;
    return Guarded([&] {
        // The child leaves its old place, be that the holder or elsewhere in the tree. pugixml
        // refuses to move a node into itself or its own descendants, which gives E_FAIL.
        const pugi::xml_node moved = pugi::xml_node(m_node).append_move(pugi::xml_node(newChild.m_node));
        if (!moved) return E_FAIL;
        if (outNewChild) *outNewChild = XMLDOMNode(m_tree, moved.internal_object());
        return S_OK;
    });
}

// ---- XMLDOMNodeList ----

HRESULT XMLDOMNodeList::get_length(LONG* length) const
{
    if (!length) return E_POINTER;
    *length = static_cast<LONG>(m_nodes.size());
    return S_OK;
}

HRESULT XMLDOMNodeList::get_item(LONG index, XMLDOMNode* node) const
{
    if (!node) return E_POINTER;
    // The negative test comes first, because -1 cast to size_t would be a huge number. Past the
    // end the caller gets an empty node and S_FALSE, which is not an error code.
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) {
        *node = XMLDOMNode();
        return S_FALSE;
    }
    *node = XMLDOMNode(m_tree, m_nodes[static_cast<size_t>(index)]);
    return S_OK;
}

// ---- XMLDOMDocument ----

XMLDOMDocument::XMLDOMDocument() : m_tree(std::make_shared<XmlTree>()) {}
XMLDOMDocument::~XMLDOMDocument() = default;

HRESULT XMLDOMDocument::Create(std::unique_ptr<XMLDOMDocument>* document)
{
    if (!document) return E_POINTER;
    return Guarded([&] {
        document->reset(new XMLDOMDocument);
        return S_OK;
    });
}

// Only switching the feature off is accepted, as no validation is done.
HRESULT XMLDOMDocument::put_validateOnParse(VARIANT_BOOL validate) { return validate ? E_NOTIMPL : S_OK; }

HRESULT XMLDOMDocument::put_resolveExternals(VARIANT_BOOL resolve) { return resolve ? E_NOTIMPL : S_OK; }

HRESULT XMLDOMDocument::put_preserveWhiteSpace(VARIANT_BOOL preserve)
{
    // The member carries the setting into trees parsed later. The copy in the current tree changes
    // trimming in get_text at once, but whitespace nodes already dropped by a parse do not come
    // back.
    m_preserveWhiteSpace = preserve != VARIANT_FALSE;
    m_tree->preserveWhiteSpace = m_preserveWhiteSpace;
    return S_OK;
}

HRESULT XMLDOMDocument::Parse(const std::string& data, bool fromFile, VARIANT_BOOL* isSuccessful)
{
    // Text handed to loadXML is already UTF-8 whatever its declaration says; a
    // file's encoding comes from its byte-order mark or declaration.
    const pugi::xml_encoding encoding = fromFile ? pugi::encoding_auto : pugi::encoding_utf8;
    auto tree = std::make_shared<XmlTree>();
    tree->preserveWhiteSpace = m_preserveWhiteSpace;
    const unsigned flags = pugi::parse_default | (m_preserveWhiteSpace ? pugi::parse_ws_pcdata : 0u);
    // The check runs first and on the same encoding, so both parses see the same characters.
    const bool ok = IsWellFormed(data, encoding) && tree->doc.load_buffer(data.data(), data.size(), flags, encoding);
    // pugixml keeps what it read before an error; the reset drops that, so a failed parse leaves
    // an empty document. The previous content is replaced in this case too.
    if (!ok) tree->doc.reset();
    m_tree = std::move(tree);
    *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok ? S_OK : S_FALSE;
}

HRESULT XMLDOMDocument::load(const std::string& path, VARIANT_BOOL* isSuccessful)
{
    if (!isSuccessful) return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    return Guarded([&] {
        std::string data;
        if (ReadFileContents(NativePath(path), &data) != 0) data.clear();  // and the parse fails
        return Parse(data, true, isSuccessful);
    });
}

HRESULT XMLDOMDocument::loadXML(const std::string& text, VARIANT_BOOL* isSuccessful)
{
    if (!isSuccessful) return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    return Guarded([&] { return Parse(text, false, isSuccessful); });
}

HRESULT XMLDOMDocument::get_documentElement(XMLDOMNode* element) const
{
    if (!element) return E_POINTER;
    *element = XMLDOMNode();
    for (pugi::xml_node top : m_tree->doc.children()) {
        // The holder is an element as well. After createNode on an empty document it is the only
        // top-level element, and without this test it would be returned as the root.
        if (top.type() == pugi::node_element && top != m_tree->holder) {
            *element = XMLDOMNode(m_tree, top.internal_object());
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT XMLDOMDocument::getElementsByTagName(const std::string& tagName, XMLDOMNodeList* elements) const
{
    if (!elements) return E_POINTER;
    return Guarded([&] {
        XMLDOMNodeList list;
        list.m_tree = m_tree;
        // Leaving out the holder means that created elements not yet appended, and nodes that
        // put_text took out, are not found.
        ForEachBelow(m_tree->doc, m_tree->holder, [&](pugi::xml_node node) {
            if (node.type() == pugi::node_element && tagName == node.name())
                list.m_nodes.push_back(node.internal_object());
        });
        *elements = std::move(list);
        return S_OK;
    });
}

HRESULT XMLDOMDocument::createNode(LONG type, const std::string& name, const std::string& namespaceURI,
                                   XMLDOMNode* node)
{
    if (!node) return E_POINTER;
    *node = XMLDOMNode();
    if (type != NODE_ELEMENT || !namespaceURI.empty()) return E_NOTIMPL;
    // pugixml takes any string as a name, so a bad one would surface only when the saved file is
    // loaded again.
    if (!IsXmlName(name)) return E_FAIL;
    return Guarded([&] {
        pugi::xml_node element = m_tree->Holder().append_child(name.c_str());
        if (!element) return E_OUTOFMEMORY;
        *node = XMLDOMNode(m_tree, element.internal_object());
        return S_OK;
    });
}

HRESULT XMLDOMDocument::createElement(const std::string& tagName, XMLDOMNode* element)
{
    return createNode(NODE_ELEMENT, tagName, std::string(), element);
}

HRESULT XMLDOMDocument::save(const std::string& path) const
{
    return Guarded([&] {
        StringWriter out;
        // The declaration is written here because parse_default does not keep the one from the
        // source. It drops comments and processing instructions as well, so these do not survive a
        // load and save.
        out.text = "<?xml version=\"1.0\"?>\n";
        for (pugi::xml_node top : m_tree->doc.children())
            if (top != m_tree->holder) top.print(out, "\t", pugi::format_default, pugi::encoding_utf8);
        // The whole text is built in memory first, so running out of memory while printing leaves
        // the target file untouched.
        return HResultFromErrno(ReplaceFileContents(NativePath(path), out.text));
    });
}
