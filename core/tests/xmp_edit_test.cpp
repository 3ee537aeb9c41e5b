/*
 * Checks the XMP editors by comparing their output text byte for byte with what is expected. Each
 * body is wrapped by packet() in the same opening and closing markup. Predicates receive a
 * namespace URI and a local name, and some also receive a value. The cases cover top-level
 * properties, fields inside kept properties and items of top-level arrays. An empty expected
 * string means the input must come back unchanged, and a refused packet comes back as an empty
 * result.
 */
#include "metadata/xmp_edit.hpp"

#include <gtest/gtest.h>

namespace zintavel::exif {
namespace {

// These are the instruction, xmpmeta and rdf:RDF start tags that open every packet.
// LayoutWritesResolvedUrisEscaped drops the final '>' to add a declaration to rdf:RDF, and a case
// below skips the first 50 characters so that only the instruction is cut off.
constexpr std::string_view kHead =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)";
// Closes the two wrappers opened by kHead, in reverse order, and then ends the packet instruction.
constexpr std::string_view kTail = R"(</rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";

// Builds by concatenation, so the body must be balanced markup for the whole packet to be well
// formed.
std::string packet(std::string_view body) {
    return std::string(kHead) + std::string(body) + std::string(kTail);
}

// Matches on the resolved namespace URI, never on the prefix, so e:GPSLongitude and
// exif:GPSLatitude both match. Every local name starting with GPS in the EXIF namespace matches,
// but in the TIFF namespace only Make matches exactly.
bool gps_or_make(std::string_view ns, std::string_view name) {
    return (ns == "http://ns.adobe.com/exif/1.0/" && name.starts_with("GPS")) ||
           (ns == "http://ns.adobe.com/tiff/1.0/" && name == "Make");
}

// Each case is a description plus its expected result: what matches goes, and all surrounding
// text, including comments and unused namespace declarations, stays.
TEST(XmpEdit, RemovesMatchingPropertiesOnly) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // In these cases an attribute goes together with its leading space, and either quote style is
    // accepted. A matched element goes with everything nested inside it. A name like GPSFake
    // nested in exif:Flash is a field and not a top-level property, so it stays. The character
    // reference cases declare the EXIF URI with &#47; or &#x2F; in place of a '/', and both
    // declarations are kept as written.
    const std::vector<Case> cases = {
        {"element properties",
         packet(R"(<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/">)"
                R"(<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>)"
                R"(<exif:ExposureTime>1/60</exif:ExposureTime></rdf:Description>)"),
         packet(R"(<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/">)"
                R"(<exif:ExposureTime>1/60</exif:ExposureTime></rdf:Description>)")},
        {"attribute properties, any prefix",
         packet(R"(<rdf:Description rdf:about="" xmlns:e="http://ns.adobe.com/exif/1.0/" )"
                R"(xmlns:t="http://ns.adobe.com/tiff/1.0/" e:GPSLongitude='2,17E' )"
                R"(t:Make="Canon" t:Model="EOS"/>)"),
         packet(R"(<rdf:Description rdf:about="" xmlns:e="http://ns.adobe.com/exif/1.0/" )"
                R"(xmlns:t="http://ns.adobe.com/tiff/1.0/" t:Model="EOS"/>)")},
        {"structured property with nested elements",
         packet(R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/">)"
                R"(<exif:GPSDestBearing><rdf:Seq><rdf:li>1</rdf:li><rdf:li/></rdf:Seq>)"
                R"(</exif:GPSDestBearing><!-- note --></rdf:Description>)"),
         packet(R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/">)"
                R"(<!-- note --></rdf:Description>)")},
        {"nested fields named like a property stay",
         packet(R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/">)"
                R"(<exif:Flash rdf:parseType="Resource"><exif:GPSFake>x</exif:GPSFake>)"
                R"(</exif:Flash></rdf:Description>)"),
         ""},
        {"other namespaces with the same local name stay",
         packet(R"(<rdf:Description xmlns:o="urn:other"><o:Make>x</o:Make></rdf:Description>)"),
         ""},
        // exiftool reads attributes of the wrappers as properties too.
        {"attributes of the wrappers",
         R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core" )"
         R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:GPSAltitude="4"><rdf:RDF )"
         R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" exif:GPSLatitude="1">)"
         R"(</rdf:RDF></x:xmpmeta>)",
         R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core" )"
         R"(xmlns:exif="http://ns.adobe.com/exif/1.0/"><rdf:RDF )"
         R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
         R"(</rdf:RDF></x:xmpmeta>)"},
        // XML readers resolve references in a namespace URI: these are the
        // EXIF namespace to them, and were kept as some other.
        {"namespace URIs written with character references",
         packet(R"(<rdf:Description xmlns:e="http://ns.adobe.com/exif/1.0&#47;" )"
                R"(xmlns:f="http:&#x2F;/ns.adobe.com/exif/1.0/" e:GPSLatitude="1" )"
                R"(e:ExposureTime="1/60"><f:GPSLongitude>2</f:GPSLongitude></rdf:Description>)"),
         packet(R"(<rdf:Description xmlns:e="http://ns.adobe.com/exif/1.0&#47;" )"
                R"(xmlns:f="http:&#x2F;/ns.adobe.com/exif/1.0/" )"
                R"(e:ExposureTime="1/60"></rdf:Description>)")},
    };
    // ASSERT_TRUE stops at the first refused packet. After that, an empty out means the input is
    // expected back unchanged.
    for (const auto& c : cases) {
        auto got = remove_xmp_properties(c.in, gps_or_make);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.out.empty() ? c.in : c.out) << c.what;
    }
}

// A re-encoded photo is upright: its tiff:Orientation says 1 however it is
// written, and nothing else changes.
TEST(XmpEdit, ReplacesSimpleValues) {
    // A default XmpChange leaves a property alone, and Replace writes "1" as the new simple value,
    // whether it is an attribute or element content.
    const auto upright = [](std::string_view ns, std::string_view name) {
        return ns == "http://ns.adobe.com/tiff/1.0/" && name == "Orientation"
                   ? XmpChange{XmpChange::Kind::Replace, "1"}
                   : XmpChange{};
    };
    // This is left unclosed so that each case can end the description either as an empty element
    // with attributes or with child elements.
    const std::string d =
        R"(<rdf:Description rdf:about="" xmlns:t="http://ns.adobe.com/tiff/1.0/")";
    struct Case {
        std::string in, out;
    };
    // The first case shows that the replacement keeps the single quotes of '6'. The last case has
    // no Orientation, so nothing is written.
    const Case cases[] = {
        {packet(d + R"( t:Orientation='6' t:Make="Canon"/>)"),
         packet(d + R"( t:Orientation='1' t:Make="Canon"/>)")},
        {packet(d + R"(><t:Orientation>8</t:Orientation><t:Make>X</t:Make></rdf:Description>)"),
         packet(d + R"(><t:Orientation>1</t:Orientation><t:Make>X</t:Make></rdf:Description>)")},
        {packet(d + R"( t:Make="Canon"/>)"), packet(d + R"( t:Make="Canon"/>)")},
    };
    // The optional result is compared directly with the expected string, so a refusal also fails
    // this check.
    for (const auto& c : cases)
        EXPECT_EQ(edit_xmp_properties(c.in, upright), c.out);
}

// An edit history's event times once survived a rule removing times; the
// field goes in each way it is written, and the history stays.
TEST(XmpEdit, RemovesFieldsInsideKeptProperties) {
    // Every property is kept, so only the field predicate passed as the third argument can change
    // anything.
    const auto keep = [](std::string_view, std::string_view) { return XmpChange{}; };
    const auto when = [](std::string_view ns, std::string_view name) {
        return ns == "urn:evt#" && name == "when";
    };
    // The namespaces are unterminated attribute text, so each case closes the start tag itself.
    const std::string d = R"(<rdf:Description xmlns:mm="urn:mm/" xmlns:evt="urn:evt#")";
    struct Case {
        const char* what;
        std::string in, out;
    };
    // A field goes whether it is an attribute of an rdf:li, a child of a Resource item, or a child
    // of a nested rdf:Description. Its sibling evt:action always stays.
    const Case cases[] = {
        {"attributes of list items",
         d + R"(><mm:History><rdf:Seq><rdf:li evt:action="saved" evt:when="2024"/>)"
             R"(</rdf:Seq></mm:History></rdf:Description>)",
         d + R"(><mm:History><rdf:Seq><rdf:li evt:action="saved"/>)"
             R"(</rdf:Seq></mm:History></rdf:Description>)"},
        {"elements of resource items",
         d + R"(><mm:History><rdf:Seq><rdf:li rdf:parseType="Resource"><evt:action>saved)"
             R"(</evt:action><evt:when>2024</evt:when></rdf:li></rdf:Seq></mm:History>)"
             R"(</rdf:Description>)",
         d + R"(><mm:History><rdf:Seq><rdf:li rdf:parseType="Resource"><evt:action>saved)"
             R"(</evt:action></rdf:li></rdf:Seq></mm:History></rdf:Description>)"},
        {"nested descriptions",
         d + R"(><mm:History><rdf:Seq><rdf:li><rdf:Description evt:action="saved">)"
             R"(<evt:when>2024</evt:when></rdf:Description></rdf:li></rdf:Seq></mm:History>)"
             R"(</rdf:Description>)",
         d + R"(><mm:History><rdf:Seq><rdf:li><rdf:Description evt:action="saved">)"
             R"(</rdf:Description></rdf:li></rdf:Seq></mm:History></rdf:Description>)"},
        {"attributes of a property element",
         d + R"(><mm:Last evt:when="2024" evt:action="saved"/></rdf:Description>)",
         d + R"(><mm:Last evt:action="saved"/></rdf:Description>)"},
        // Fields are not top-level properties: a property of that name stays.
        {"top-level property of the same name", d + R"( evt:when="2024"/>)", ""},
    };
    for (const auto& c : cases) {
        // The third argument applies only below a top-level property, which is why the last case,
        // where evt:when is an attribute of the description itself, comes back unchanged.
        auto got = edit_xmp_properties(packet(c.in), keep, when);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, packet(c.out.empty() ? c.in : c.out)) << c.what;
    }
}

// A motion photo's directory names its video as an item: the item goes,
// however its fields are written, and the other items stay.
TEST(XmpEdit, RemovesArrayItemsByTheirFields) {
    const auto keep = [](std::string_view, std::string_view) { return XmpChange{}; };
    // Unlike the other predicates, this one also sees the field's value, so a Mime of "image/jpeg"
    // keeps its item.
    const auto video = [](std::string_view ns, std::string_view name, std::string_view value) {
        return ns == "urn:item/" && name == "Mime" && value.starts_with("video/");
    };
    const std::string d = R"(<rdf:Description xmlns:C="urn:c/" xmlns:I="urn:item/">)";
    const std::string end = "</rdf:Description>";
    // This item must survive every case. It is placed before the video item in the first two cases
    // and after it in the third.
    const std::string primary =
        R"(<rdf:li rdf:parseType="Resource"><C:Item I:Mime="image/jpeg"/></rdf:li>)";
    struct Case {
        const char* what;
        std::string in, out;
    };
    // When one field matches, the whole rdf:li goes, whatever its other fields are. In the Bag
    // case, the spaces on both sides of the removed item remain, so two spaces are left before
    // primary.
    const Case cases[] = {
        {"fields as attributes of a structure",
         d + "<C:Directory><rdf:Seq>" + primary +
             R"(<rdf:li rdf:parseType="Resource"><C:Item I:Mime="video/mp4" I:Length="9"/>)"
             R"(</rdf:li></rdf:Seq></C:Directory>)" +
             end,
         d + "<C:Directory><rdf:Seq>" + primary + "</rdf:Seq></C:Directory>" + end},
        {"fields as elements",
         d + "<C:Directory><rdf:Seq>" + primary +
             R"(<rdf:li rdf:parseType="Resource"><C:Item rdf:parseType="Resource">)"
             R"(<I:Length>9</I:Length><I:Mime>video/mp4</I:Mime></C:Item></rdf:li>)"
             R"(</rdf:Seq></C:Directory>)" +
             end,
         d + "<C:Directory><rdf:Seq>" + primary + "</rdf:Seq></C:Directory>" + end},
        {"an item written as one element",
         d + R"(<C:Directory><rdf:Bag> <rdf:li I:Mime="video/mp4"/> )" + primary +
             "</rdf:Bag></C:Directory>" + end,
         d + "<C:Directory><rdf:Bag>  " + primary + "</rdf:Bag></C:Directory>" + end},
        // Only the items of a top-level property's array are items here.
        {"arrays deeper in a structure",
         d +
             R"(<C:Other rdf:parseType="Resource"><C:List><rdf:Seq>)"
             R"(<rdf:li I:Mime="video/mp4"/></rdf:Seq></C:List></C:Other>)" +
             end,
         ""},
    };
    for (const auto& c : cases) {
        // {} passes no field predicate, and the fourth argument judges items only in the arrays of
        // top-level properties.
        auto got = edit_xmp_properties(packet(c.in), keep, {}, video);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, packet(c.out.empty() ? c.in : c.out)) << c.what;
    }
}

// A description's inherited declarations are written back as attributes:
// a URI read through its references is written escaped again.
TEST(XmpEdit, LayoutWritesResolvedUrisEscaped) {
    // The declaration is added to rdf:RDF, so the description only inherits it. Read, &#47;
    // becomes '/', while '&' and '"' are written back as &amp; and &quot;.
    const auto nested =
        xmp_layout(std::string(kHead).substr(0, std::string(kHead).size() - 1) +
                   R"( xmlns:p="urn:a&amp;b&#47;&quot;c"><rdf:Description rdf:about=""/>)" +
                   std::string(kTail));
    ASSERT_TRUE(nested);
    // The packet holds one rdf:Description, so exactly one layout entry is expected.
    ASSERT_EQ(nested->descriptions.size(), 1u);
    EXPECT_NE(nested->descriptions[0].inherited.find(R"( xmlns:p="urn:a&amp;b/&quot;c")"),
              std::string::npos)
        << nested->descriptions[0].inherited;
}

TEST(XmpEdit, MalformedPacketsAreRefused) {
    // Each of these must make remove_xmp_properties return an empty result instead of an edited
    // packet. The namespace URI cases use an undeclared entity, character 0, a code point above
    // 0x10FFFF and a reference without its ';'.
    const std::vector<std::string> bad = {
        packet("<rdf:Description><a:b>"),                 // unclosed, unknown prefix
        packet("<rdf:Description></rdf:Other>"),          // mismatched end tag
        "<!DOCTYPE x [<!ENTITY a \"b\">]>" + packet(""),  // document type declaration
        packet("<rdf:Description x=\"1<2\"/>"),           // '<' in an attribute value
        packet("<rdf:Description <"),                     // broken tag
        // References in a namespace URI that do not read.
        packet(R"(<rdf:Description xmlns:e="urn:&bogus;"/>)"),
        packet(R"(<rdf:Description xmlns:e="urn:&#0;"/>)"),
        packet(R"(<rdf:Description xmlns:e="urn:&#x110000;"/>)"),
        packet(R"(<rdf:Description xmlns:e="urn:&#47"/>)"),
    };
    // Streaming the packet into the message shows which input was wrongly accepted.
    for (const auto& p : bad)
        EXPECT_FALSE(remove_xmp_properties(p, gps_or_make)) << p;
}

// Packets exiftool reads a location from while this reader, lenient in its
// own way, saw none: each is refused, so the rules remove it whole.
TEST(XmpEdit, PacketsReadOtherwiseByExiftoolAreRefused) {
    // The leading space lets this be appended directly after an element name.
    const std::string exif_ns = R"( xmlns:exif="http://ns.adobe.com/exif/1.0/")";
    const std::string gps = "<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>";
    struct Case {
        const char* what;
        std::string packet;
    };
    // In each packet a GPS location hides where this reader would not look: behind an unterminated
    // instruction, as text in CDATA, after the wrappers, or with no namespace at all.
    const Case cases[] = {
        {"an opening instruction without its end",
         R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d")" + std::string(kHead).substr(50) +
             "<rdf:Description" + exif_ns + ">" + gps + "</rdf:Description>" + std::string(kTail)},
        {"markup in a CDATA section",
         packet("<rdf:Description" + exif_ns + "><exif:Note><![CDATA[" + gps +
                "]]></exif:Note></rdf:Description>")},
        {"a property outside the descriptions", packet("<rdf:Description" + exif_ns + "/>") +
                                                    "<exif:GPSLatitude" + exif_ns +
                                                    ">1</exif:GPSLatitude>"},
        {"a property without a namespace",
         packet("<rdf:Description><GPSLatitude>48,51.5N</GPSLatitude></rdf:Description>")},
    };
    // Refusal is the expected outcome, not a partial edit that could leave the location behind.
    for (const Case& c : cases)
        EXPECT_FALSE(remove_xmp_properties(c.packet, gps_or_make)) << c.what;
    // CDATA and instructions that hide no markup stay readable.
    EXPECT_TRUE(remove_xmp_properties(packet("<rdf:Description" + exif_ns +
                                             "><exif:Note><![CDATA[a & b]]></exif:Note>"
                                             "<?adobe-xap-filters esc=\"CR\"?></rdf:Description>"),
                                      gps_or_make));
}

}  // namespace
}  // namespace zintavel::exif
