/*
 * Checks the XML document classes: building, saving and reloading a document, finding nodes, what
 * the parser refuses, and edits to the tree. A test takes a document from NewDocument, usually
 * fills it through LoadsXml, and reaches its nodes by tag, as children or from the root. Results
 * arrive in out-parameters beside an HRESULT. S_FALSE, which reports a refused load or an absent
 * node, is a success code, so the tests compare exact values instead of testing for failure.
 */
#include "platform/xml/dom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace {

std::unique_ptr<XMLDOMDocument> NewDocument()
{
    std::unique_ptr<XMLDOMDocument> doc;
    EXPECT_EQ(XMLDOMDocument::Create(&doc), S_OK);
    EXPECT_EQ(doc->put_validateOnParse(VARIANT_FALSE), S_OK);
    EXPECT_EQ(doc->put_resolveExternals(VARIANT_FALSE), S_OK);
    // Drops text that is only whitespace, so indentation does not add children. It is set ahead of
    // the load it should affect.
    EXPECT_EQ(doc->put_preserveWhiteSpace(VARIANT_FALSE), S_OK);
    return doc;
}

// Loads the text and checks that both reports agree: S_OK with a true flag, S_FALSE with a false
// one. The flag starts as true, so a refused load has to clear it.
bool LoadsXml(XMLDOMDocument& doc, const std::string& text)
{
    VARIANT_BOOL loaded = VARIANT_TRUE;
    const HRESULT hr = doc.loadXML(text, &loaded);
    EXPECT_EQ(hr, loaded ? S_OK : S_FALSE);
    return hr == S_OK && loaded == VARIANT_TRUE;
}

// Returns the first match in document order, or a null node. The result of get_item is not
// checked, since an empty list is an allowed outcome; callers that expect no match test IsNull.
XMLDOMNode FirstByTag(const XMLDOMDocument& doc, const std::string& tag)
{
    XMLDOMNodeList list;
    XMLDOMNode node;
    EXPECT_EQ(doc.getElementsByTagName(tag, &list), S_OK);
    list.get_item(0, &node);
    return node;
}

std::string NameOf(const XMLDOMNode& node)
{
    std::string name;
    EXPECT_EQ(node.get_nodeName(&name), S_OK);
    return name;
}

std::string TextOf(const XMLDOMNode& node)
{
    std::string text;
    EXPECT_EQ(node.get_text(&text), S_OK);
    return text;
}

// Copies the child list into a vector, and on the way checks its end: the index equal to the
// length must give S_FALSE and a null node.
std::vector<XMLDOMNode> ChildrenOf(const XMLDOMNode& node)
{
    XMLDOMNodeList list;
    EXPECT_EQ(node.get_childNodes(&list), S_OK);
    // If the length were not set, -1 would become a huge size and make the vector throw, instead
    // of passing for an empty list.
    LONG length = -1;
    EXPECT_EQ(list.get_length(&length), S_OK);
    std::vector<XMLDOMNode> children(static_cast<size_t>(length));
    for (LONG i = 0; i < length; ++i) EXPECT_EQ(list.get_item(i, &children[static_cast<size_t>(i)]), S_OK);
    XMLDOMNode past;
    EXPECT_EQ(list.get_item(length, &past), S_FALSE);
    EXPECT_TRUE(past.IsNull());
    return children;
}

// The export's steps: a new document from text, PARAMETERS made and appended,
// then one element per key, saved at the end; the import's steps read it back.
TEST(DomTest, BuildSaveAndReadBackASettingsDocument)
{
    TempDir dir;
    const std::string file = dir.File("glass.xml");
    {
        auto doc = NewDocument();
        ASSERT_TRUE(LoadsXml(*doc, "<?xml version='1.0'?>\n<doc title='QUIL Video EFX Glass Tile Filter'>\n</doc>\n"));
        EXPECT_TRUE(FirstByTag(*doc, "PARAMETERS").IsNull());
        XMLDOMNode root;
        XMLDOMNode parameters;
        ASSERT_EQ(doc->get_documentElement(&root), S_OK);
        // The new node belongs to the document but is not in its tree until it is appended.
        ASSERT_EQ(doc->createNode(NODE_ELEMENT, "PARAMETERS", "", &parameters), S_OK);
        ASSERT_EQ(root.appendChild(parameters, nullptr), S_OK);
        // Left comes twice to show that appending does not replace a key of the same name. The
        // last value holds characters that must be escaped in the file.
        for (const auto& [key, value] : {std::pair{"Left", "0"}, std::pair{"Top", "-5"}, std::pair{"Left", "a<b&c"}}) {
            XMLDOMNode element;
            XMLDOMNode appended;
            ASSERT_EQ(doc->createNode(NODE_ELEMENT, key, "", &element), S_OK);
            ASSERT_EQ(FirstByTag(*doc, "PARAMETERS").appendChild(element, &appended), S_OK);
            // The text is set through the node that appendChild hands back, after the element is
            // in the tree, and still reaches the saved file.
            ASSERT_EQ(appended.put_text(value), S_OK);
        }
        EXPECT_EQ(doc->save(file), S_OK);
    }
    // Declaration and title were parsed with single quotes and come out with double ones. Each
    // level adds one tab, and an element with only text stays on one line, so no blanks get into
    // its value.
    EXPECT_EQ(ReadText(file),
              "<?xml version=\"1.0\"?>\n"
              "<doc title=\"QUIL Video EFX Glass Tile Filter\">\n"
              "\t<PARAMETERS>\n"
              "\t\t<Left>0</Left>\n"
              "\t\t<Top>-5</Top>\n"
              "\t\t<Left>a&lt;b&amp;c</Left>\n"
              "\t</PARAMETERS>\n"
              "</doc>\n");

    auto doc = NewDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The file was saved with slashes and must be found by the same path written with backslashes.
    std::string windowsPath = file;
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    ASSERT_EQ(doc->load(windowsPath, &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    XMLDOMNode root;
    ASSERT_EQ(doc->get_documentElement(&root), S_OK);
    EXPECT_EQ(NameOf(root), "doc");
    // The indentation is whitespace only, so it makes no text nodes.
    const auto children = ChildrenOf(FirstByTag(*doc, "PARAMETERS"));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(NameOf(children[1]), "Top");
    EXPECT_EQ(TextOf(children[1]), "-5");
    EXPECT_EQ(TextOf(children[2]), "a<b&c");
}

TEST(DomTest, FirstParametersInDocumentOrderAndElementText)
{
    auto doc = NewDocument();
    // The first PARAMETERS in the text is also the more deeply nested one, so a search level by
    // level would wrongly find the second, whose Left is 2.
    ASSERT_TRUE(LoadsXml(*doc,
                         "<doc><a><PARAMETERS><Left>  5 </Left><Empty></Empty></PARAMETERS></a>"
                         "<PARAMETERS><Left>2</Left></PARAMETERS>"
                         "<Mixed>a<b>b</b><![CDATA[<c>]]></Mixed><R>&lt;&#65;&#x42;&amp;&quot;&apos;&gt;</R></doc>"));
    XMLDOMNodeList all;
    LONG length = 0;
    ASSERT_EQ(doc->getElementsByTagName("PARAMETERS", &all), S_OK);
    ASSERT_EQ(all.get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    const auto first = ChildrenOf(FirstByTag(*doc, "PARAMETERS"));
    ASSERT_EQ(first.size(), 2u);
    // With whitespace not preserved, the blanks around the 5 are trimmed from the text.
    EXPECT_EQ(TextOf(first[0]), "5");
    EXPECT_EQ(TextOf(first[1]), "");
    EXPECT_TRUE(ChildrenOf(first[1]).empty());
    EXPECT_EQ(NameOf(ChildrenOf(first[0])[0]), "#text");
    // An element's text joins that of its descendants in order: a, then b from the nested element,
    // then the CDATA content as it stands.
    EXPECT_EQ(TextOf(FirstByTag(*doc, "Mixed")), "ab<c>");
    EXPECT_EQ(TextOf(FirstByTag(*doc, "R")), "<AB&\"'>");
    EXPECT_TRUE(FirstByTag(*doc, "parameters").IsNull());  // element names keep their case

    // The setting affects parsing, so the document is loaded again after the change.
    ASSERT_EQ(doc->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(LoadsXml(*doc, "<doc>\n  <Left>  5 </Left>\n</doc>"));
    EXPECT_EQ(TextOf(FirstByTag(*doc, "Left")), "  5 ");
    XMLDOMNode root;
    ASSERT_EQ(doc->get_documentElement(&root), S_OK);
    // The line break with its indentation, Left, and the last line break now count as three
    // children.
    EXPECT_EQ(ChildrenOf(root).size(), 3u);
}

TEST(DomTest, OnlyWellFormedDocumentsLoadAndNoEntityIsExpanded)
{
    TempDir dir;
    // The file exists, so the refusal of the external entity below cannot be put down to a missing
    // file.
    WriteText(dir.File("secret.txt"), "SECRET");
    const std::string external = "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + dir.File("secret.txt") + "'>]>";
    // Broken attribute values, anything but a single root element, bad references, entities the
    // document declares itself, and control characters. An internal entity is refused like an
    // external one: only the five predefined names and valid character numbers may be used.
    const std::vector<std::string> refused = {
        "<?xml version='1.0'?>\n<doc title='it's'>\n</doc>\n",
        "<?xml version='1.0'?>\n<doc title='a<b'>\n</doc>\n",
        "<?xml version='1.0'?>\n<doc title='a&b'>\n</doc>\n",
        "",
        "just text",
        "<a/><b/>",
        "<a/>trailing",
        "<a></b>",
        "<a>",
        "<a>&unknown;</a>",
        "<a>&#0;</a>",
        "<a>&#x110000;</a>",
        "<a>&#xZZ;</a>",
        "<a>& b</a>",
        external + "<a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e 'internal'>]><a>&e;</a>",
        "<a>\x1C</a>",
        "<a b='\x01'/>",
        "<a><![CDATA[\x1F]]></a>",
    };
    for (const std::string& text : refused) {
        auto doc = NewDocument();
        EXPECT_FALSE(LoadsXml(*doc, text)) << text;
        XMLDOMNode root;
        // A refused text leaves no partial tree behind, not even a root.
        EXPECT_EQ(doc->get_documentElement(&root), S_FALSE) << text;
        EXPECT_TRUE(root.IsNull());
    }
    // A declared entity does no harm while it is not used. The ISO-8859-1 label does not change
    // how the string is read: C3 A9 comes back as the same two bytes, where a conversion would
    // have made four.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;</a>", "<>&'\"AB"},
        {external + "<a>kept out</a>", "kept out"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>  \n", "\xC3\xA9"},
        {"<a title='x&amp;y'/>", ""},
    };
    for (const auto& [text, content] : accepted) {
        auto doc = NewDocument();
        EXPECT_TRUE(LoadsXml(*doc, text)) << text;
        XMLDOMNode root;
        ASSERT_EQ(doc->get_documentElement(&root), S_OK);
        EXPECT_EQ(TextOf(root), content);
    }

    auto doc = NewDocument();
    VARIANT_BOOL loaded = VARIANT_TRUE;
    EXPECT_EQ(doc->load(dir.File("missing.xml"), &loaded), S_FALSE);
    EXPECT_EQ(loaded, VARIANT_FALSE);
    // This file exists but is not XML, and the result is the same S_FALSE as for the missing one,
    // so the code alone does not tell a caller which it was.
    EXPECT_EQ(doc->load(dir.File("secret.txt"), &loaded), S_FALSE);
    EXPECT_EQ(doc->loadXML("<a/>", nullptr), E_POINTER);
    // Only the false setting is supported; asking for true is reported, not silently ignored.
    EXPECT_EQ(doc->put_validateOnParse(VARIANT_TRUE), E_NOTIMPL);
    EXPECT_EQ(doc->put_resolveExternals(VARIANT_TRUE), E_NOTIMPL);
}

TEST(DomTest, NodeEditsAndTheirFailures)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadsXml(*doc, "<doc><a><b/>x</a></doc>"));
    XMLDOMNode a = FirstByTag(*doc, "a");
    XMLDOMNode b = FirstByTag(*doc, "b");
    XMLDOMNode created;

    for (const char* bad : {"", "1abc", "a b", "a<b", "-x"})
        EXPECT_EQ(doc->createNode(NODE_ELEMENT, bad, "", &created), E_FAIL) << bad;
    // Requests outside what is supported give E_NOTIMPL, which keeps them apart from a bad name
    // with E_FAIL.
    EXPECT_EQ(doc->createNode(NODE_TEXT, "t", "", &created), E_NOTIMPL);
    EXPECT_EQ(doc->createNode(NODE_ELEMENT, "t", "urn:x", &created), E_NOTIMPL);
    ASSERT_EQ(doc->createElement("Left_1.x-y", &created), S_OK);

    EXPECT_EQ(b.appendChild(a, nullptr), E_FAIL);  // a parent cannot go inside its child
    // a holds the element b and then the text x, so index 1 is the text node.
    EXPECT_EQ(ChildrenOf(a)[1].appendChild(created, nullptr), E_FAIL);  // nor below a text node
    auto other = NewDocument();
    ASSERT_TRUE(LoadsXml(*other, "<other/>"));
    XMLDOMNode foreign;
    ASSERT_EQ(other->get_documentElement(&foreign), S_OK);
    // A node of another document is not adopted; it would have to be created anew in this one.
    EXPECT_EQ(a.appendChild(foreign, nullptr), E_INVALIDARG);
    EXPECT_EQ(a.appendChild(XMLDOMNode(), nullptr), E_POINTER);

    // put_text replaces the children; nodes taken out stay usable.
    ASSERT_EQ(a.put_text("y"), S_OK);
    EXPECT_EQ(TextOf(a), "y");
    ASSERT_EQ(ChildrenOf(a).size(), 1u);
    EXPECT_EQ(NameOf(b), "b");
    EXPECT_TRUE(FirstByTag(*doc, "b").IsNull());
    ASSERT_EQ(a.put_text(""), S_OK);
    EXPECT_TRUE(ChildrenOf(a).empty());
    // Text that no saved document could hold is refused; tab and line breaks are text.
    EXPECT_EQ(a.put_text("1\x1C"), E_INVALIDARG);
    EXPECT_EQ(a.put_text(std::string("\0", 1)), E_INVALIDARG);
    ASSERT_EQ(a.put_text("\t\r\n"), S_OK);
    ASSERT_EQ(a.put_text(""), S_OK);

    // A created node that was never appended is not part of the document.
    TempDir dir;
    ASSERT_EQ(doc->save(dir.File("out.xml")), S_OK);
    // The earlier attempt to append the created node failed, so it is missing here, and a, emptied
    // by put_text, is written as an element without content.
    EXPECT_EQ(ReadText(dir.File("out.xml")), "<?xml version=\"1.0\"?>\n<doc>\n\t<a />\n</doc>\n");
    EXPECT_TRUE(FirstByTag(*doc, "Left_1.x-y").IsNull());

    // Nodes outlive a reload of their document.
    ASSERT_TRUE(LoadsXml(*doc, "<fresh/>"));
    EXPECT_EQ(NameOf(a), "a");
    // Both nodes date from before the reload and still count as belonging to one document, unlike
    // the foreign node above. The append changes the old tree, which the document no longer
    // searches.
    EXPECT_EQ(a.appendChild(created, nullptr), S_OK);
    EXPECT_TRUE(FirstByTag(*doc, "a").IsNull());
}

TEST(DomTest, SaveFailsCleanlyAndDeepDocumentsAreSafe)
{
    TempDir dir;
    auto doc = NewDocument();
    ASSERT_TRUE(LoadsXml(*doc, "<doc title='x'/>"));
    // save does not create missing directories, so the caller must make them first. The check
    // after it shows that the failure leaves no file behind.
    EXPECT_NE(doc->save(dir.File("no/such/dir/out.xml")), S_OK);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // At this depth, code that called itself once per level could run out of stack while parsing,
    // searching, collecting text or destroying the tree.
    const int depth = 50000;
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<e>";
    deep += "v";
    for (int i = 0; i < depth; ++i) deep += "</e>";
    ASSERT_TRUE(LoadsXml(*doc, deep));
    XMLDOMNodeList all;
    LONG length = 0;
    ASSERT_EQ(doc->getElementsByTagName("e", &all), S_OK);
    ASSERT_EQ(all.get_length(&length), S_OK);
    EXPECT_EQ(length, depth);
    XMLDOMNode root;
    ASSERT_EQ(doc->get_documentElement(&root), S_OK);
    // The only text sits in the innermost element, so collecting it from the root has to pass
    // through all 50000 levels.
    EXPECT_EQ(TextOf(root), "v");
}

}  // namespace
