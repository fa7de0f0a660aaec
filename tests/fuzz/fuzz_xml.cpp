// XML settings documents: the DOM's parse, edit and save, and a filter's
// import. A document that loads saves to a file that loads again.
#include <memory>

#include "fuzz_support.h"
#include "platform/xml/dom.h"

namespace {
// With validation and external references off, parsing depends on the given text alone and not on
// a DTD or another file.
std::unique_ptr<XMLDOMDocument> NewDocument()
{
    std::unique_ptr<XMLDOMDocument> doc;
    if (FAILED(XMLDOMDocument::Create(&doc))) abort();
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->put_preserveWhiteSpace(VARIANT_FALSE);
    return doc;
}

// Each call overwrites the same scratch file. The reload uses a new document, so nothing held by
// `doc` can hide a fault in what was saved.
void SavesAndLoadsBack(const XMLDOMDocument& doc)
{
    const std::string path = FuzzScratch() + "/saved.xml";
    if (doc.save(path) != S_OK) abort();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (NewDocument()->load(path, &loaded) != S_OK || loaded != VARIANT_TRUE) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t which = in.Byte();
    const std::vector<uint8_t> rest = in.Rest();
    // Built from a range, so null bytes in the input stay in the text instead of ending it.
    const std::string text(rest.begin(), rest.end());

    std::unique_ptr<XMLDOMDocument> doc = NewDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Text that does not parse is a normal outcome and goes straight on to the import below.
    if (doc->loadXML(text, &loaded) == S_OK && loaded == VARIANT_TRUE) {
        SavesAndLoadsBack(*doc);
        // The store's reads and writes on whatever PARAMETERS holds.
        XMLDOMNodeList found;
        XMLDOMNode parameters;
        if (SUCCEEDED(doc->getElementsByTagName("PARAMETERS", &found)) && found.get_item(0, &parameters) == S_OK) {
            XMLDOMNodeList children;
            LONG count = 0;
            parameters.get_childNodes(&children);
            children.get_length(&count);
            // The count is taken once, before the edits; put_text changes what is inside a child,
            // not how many children there are.
            for (LONG i = 0; i < count && i < 16; ++i) {
                XMLDOMNode child;
                std::string childText;
                if (children.get_item(i, &child) == S_OK && SUCCEEDED(child.get_text(&childText)))
                    child.put_text(childText + "1");
            }
            // The text is set through `appended`, the node that appendChild returns, after it has
            // joined the tree.
            XMLDOMNode element, appended;
            if (SUCCEEDED(doc->createNode(NODE_ELEMENT, "Added", "", &element)) &&
                SUCCEEDED(parameters.appendChild(element, &appended)))
                appended.put_text(text.substr(0, 16));
            // The added text is the start of the document itself, so it holds markup such as "<"
            // that the save has to escape for the reload to succeed.
            SavesAndLoadsBack(*doc);
        }
    }

    CQEFXCommon* filter = NewEffectFilter(which);
    if (!filter) return 0;
    IQMMCommon* common = InterfaceOf<IQMMCommon>(filter, IID_IQMMCommon);
    // The filter imports the same bytes whether or not the DOM accepted them, so its handling of
    // broken documents runs too.
    BSTR name = BstrFromUtf8(ScratchFile("import.xml", rest));
    common->ImportSettings(name);
    SysFreeString(name);
    common->LoadSettings();
    ReleaseFilter(filter);
    return 0;
}
