/*
 * Carries metadata the output format cannot hold into its XMP packet. For targets without IPTC,
 * iptc_as_xmp maps IPTC datasets through kIptcTwins, joining date and time pairs. For targets
 * other than PNG, png_text_as_xmp maps text-chunk keywords. Both gather XmpAdditions, and
 * add_xmp_properties then adds those the packet does not already state, as one new
 * rdf:Description. Everything that cannot be carried is described in left_out.
 */
#include "metadata/xmp_carry.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "base/text.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/iptc_edit.hpp"
#include "metadata/png_text.hpp"
#include "metadata/xmp_edit.hpp"

namespace zintavel {

namespace {

using Kind = XmpAddition::Kind;

constexpr std::string_view kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kNsExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kNsPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kNsIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

// A property of the mapping tables.
struct Twin {
    // The property's namespace, its prefix in written XML, its local name and its RDF container
    // kind.
    std::string_view ns, prefix, name;
    Kind kind = Kind::Simple;
};
constexpr Twin kTitle{kNsDc, "dc", "title", Kind::LangAlt};
constexpr Twin kCreator{kNsDc, "dc", "creator", Kind::Seq};
constexpr Twin kDescription{kNsDc, "dc", "description", Kind::LangAlt};
constexpr Twin kRights{kNsDc, "dc", "rights", Kind::LangAlt};
constexpr Twin kCreatorTool{kNsXmp, "xmp", "CreatorTool", Kind::Simple};
constexpr Twin kCreateDate{kNsXmp, "xmp", "CreateDate", Kind::Simple};
constexpr Twin kUserComment{kNsExif, "exif", "UserComment", Kind::LangAlt};

constexpr Twin photoshop(std::string_view name, Kind kind = Kind::Simple) {
    return {kNsPhotoshop, "photoshop", name, kind};
}
constexpr Twin iptc_core(std::string_view name) {
    return {kNsIptcCore, "Iptc4xmpCore", name, Kind::Simple};
}

// Application-record datasets and their IPTC Core twins. The dates (55 with
// 60, 62 with 63) are joined apart.
struct IptcTwin {
    uint8_t dataset;
    Twin twin;
};
// Looked up by dataset number alone; callers check that the record is 2.
constexpr std::array<IptcTwin, 21> kIptcTwins = {{
    {5, kTitle},                                           // ObjectName
    {10, photoshop("Urgency")},                            // Urgency
    {15, photoshop("Category")},                           // Category
    {20, photoshop("SupplementalCategories", Kind::Bag)},  // SupplementalCategories
    {25, {kNsDc, "dc", "subject", Kind::Bag}},             // Keywords
    {40, photoshop("Instructions")},                       // SpecialInstructions
    {65, kCreatorTool},                                    // OriginatingProgram
    {80, kCreator},                                        // By-line
    {85, photoshop("AuthorsPosition")},                    // By-lineTitle
    {90, photoshop("City")},                               // City
    {92, iptc_core("Location")},                           // Sub-location
    {95, photoshop("State")},                              // Province-State
    {100, iptc_core("CountryCode")},                       // Country-PrimaryLocationCode
    {101, photoshop("Country")},                           // Country-PrimaryLocationName
    {103, photoshop("TransmissionReference")},             // OriginalTransmissionReference
    {105, photoshop("Headline")},                          // Headline
    {110, photoshop("Credit")},                            // Credit
    {115, photoshop("Source")},                            // Source
    {116, kRights},                                        // CopyrightNotice
    {120, kDescription},                                   // Caption-Abstract
    {122, photoshop("CaptionWriter")},                     // Writer-Editor
}};
// Text read from PNG chunks, all together.
constexpr size_t kTextBudget = size_t{16} << 20;
// What one JPEG comment segment holds.
constexpr size_t kJpegComment = 0xFFFF - 2;

// Dates and times are held back in the loop and joined once all datasets are read.
constexpr uint8_t kDateCreated = 55, kTimeCreated = 60;
constexpr uint8_t kDigitalDate = 62, kDigitalTime = 63;

// Names of the datasets without a twin, as exiftool gives them.
std::string iptc_name(uint8_t record, uint8_t dataset) {
    // Names only application-record (2) datasets. Any other record, or an unlisted dataset, gives
    // the generic form, e.g. record 1 dataset 20 becomes "dataset 1:20".
    static constexpr std::pair<uint8_t, std::string_view> kNames[] = {
        {3, "ObjectTypeReference"},  {4, "ObjectAttributeReference"},
        {7, "EditStatus"},           {8, "EditorialUpdate"},
        {12, "SubjectReference"},    {22, "FixtureIdentifier"},
        {26, "ContentLocationCode"}, {27, "ContentLocationName"},
        {30, "ReleaseDate"},         {35, "ReleaseTime"},
        {37, "ExpirationDate"},      {38, "ExpirationTime"},
        {45, "ReferenceService"},    {47, "ReferenceDate"},
        {50, "ReferenceNumber"},     {60, "TimeCreated"},
        {63, "DigitalCreationTime"}, {70, "OriginatingProgramVersion"},
        {75, "ObjectCycle"},         {118, "Contact"},
        {130, "ImageType"},          {131, "ImageOrientation"},
        {135, "LanguageIdentifier"},
    };
    if (record == 2)
        for (const auto& [n, name] : kNames)
            if (n == dataset) return std::string(name);
    return "dataset " + std::to_string(record) + ":" + std::to_string(dataset);
}

// Text as XML character data: escaped, without the control characters XML
// cannot hold.
std::string xml_text(std::string_view text) {
    // Bytes below 0x20 other than tab, line feed and carriage return are dropped. Bytes from 0x80
    // up pass unchanged, so UTF-8 survives.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    out.push_back(c);
        }
    }
    return out;
}

// A Simple property writes only its first value. Bag and Seq write each value as an rdf:li.
// LangAlt writes only the first value, marked x-default. A Bag dc:subject of "a" and "b" gives
// <dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>.
std::string property_xml(const XmpAddition& a) {
    const std::string tag = std::string(a.prefix) + ":" + std::string(a.name);
    std::string body;
    if (a.kind == Kind::Simple) {
        body = xml_text(a.values.empty() ? std::string() : a.values.front());
    } else {
        const std::string_view container = a.kind == Kind::Bag   ? "rdf:Bag"
                                           : a.kind == Kind::Seq ? "rdf:Seq"
                                                                 : "rdf:Alt";
        body = "<" + std::string(container) + ">";
        for (const std::string& v : a.values) {
            body += a.kind == Kind::LangAlt ? "<rdf:li xml:lang=\"x-default\">" : "<rdf:li>";
            body += xml_text(v) + "</rdf:li>";
            if (a.kind == Kind::LangAlt) break;
        }
        body += "</" + std::string(container) + ">";
    }
    return "<" + tag + ">" + body + "</" + tag + ">";
}

// Used when the output has no packet yet; additions go in before its closing rdf:RDF tag.
constexpr std::string_view kEmptyPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"></rdf:RDF></x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// IPTC text is UTF-8 when it reads as such, Latin-1 otherwise (exiftool's
// default without a coded character set).
std::string iptc_text(std::string_view value) {
    // The value ends at its first zero byte.
    const size_t end = value.find('\0');
    if (end != std::string_view::npos) value = value.substr(0, end);
    return is_valid_utf8(value) ? std::string(value) : latin1_to_utf8(value);
}

// An empty string is not digits.
bool digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An XMP date from IPTC's CCYYMMDD and HHMMSS±HHMM; nullopt when the date
// does not read.
std::optional<std::string> iptc_date(std::string_view date, std::string_view time) {
    // CCYYMMDD becomes CCYY-MM-DD. A time starting with six digits adds THH:MM:SS. An 11-character
    // time with a sign also adds its zone, +0530 becoming +05:30. A shorter or unreadable time is
    // dropped, and the date stays alone.
    if (date.size() != 8 || !digits(date)) return std::nullopt;
    std::string out = std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" +
                      std::string(date.substr(6, 2));
    if (time.size() >= 6 && digits(time.substr(0, 6))) {
        out += "T" + std::string(time.substr(0, 2)) + ":" + std::string(time.substr(2, 2)) + ":" +
               std::string(time.substr(4, 2));
        if (time.size() == 11 && (time[6] == '+' || time[6] == '-') && digits(time.substr(7)))
            out += std::string(time.substr(6, 3)) + ":" + std::string(time.substr(9, 2));
    }
    return out;
}

// Compares the first three letters without regard to case. 0 for no month, which then fails
// png_date's range check.
int month_number(std::string_view name) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (ascii_iequals(name.substr(0, 3), kMonths[i])) return i + 1;
    return 0;
}

// An XMP date from the forms PNG "Creation Time" is written in: RFC 1123
// ("Sat, 01 Jan 2000 12:00:00 GMT", as the PNG standard suggests), ISO 8601
// and EXIF's "2000:01:01 12:00:00". Nullopt for anything else.
std::optional<std::string> png_date(std::string_view text) {
    // Tries three forms in turn. First an ISO or EXIF date-time, with or without seconds and with
    // an optional zone. Then a 10-character date alone. Last, the RFC 1123 form, read after any
    // comma. Missing seconds stay 0.
    const auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char zone[8] = {};
    char month[4] = {};
    const std::string t(text);
    std::string out;
    // The one-character sets accept either "-" or ":" between date parts, and "T" or a space
    // before the time.
    if (std::sscanf(t.c_str(), "%4d%*1[-:]%2d%*1[-:]%2d%*1[T ]%2d:%2d:%2d%7s", &y, &mo, &d, &h, &mi,
                    &s, zone) >= 6 ||
        std::sscanf(t.c_str(), "%4d%*1[-:]%2d%*1[-:]%2d%*1[T ]%2d:%2d", &y, &mo, &d, &h, &mi) ==
            5) {
        out = std::to_string(y) + "-" + two(mo) + "-" + two(d) + "T" + two(h) + ":" + two(mi) +
              ":" + two(s);
    } else if (t.size() == 10 && std::sscanf(t.c_str(), "%4d-%2d-%2d", &y, &mo, &d) == 3) {
        out = std::to_string(y) + "-" + two(mo) + "-" + two(d);
    } else {
        const size_t comma = t.find(',');
        const std::string rest = comma == std::string::npos ? t : t.substr(comma + 1);
        if (std::sscanf(rest.c_str(), "%d %3s %d %d:%d:%d %7s", &d, month, &y, &h, &mi, &s, zone) <
            6)
            return std::nullopt;
        mo = month_number(month);
        out = std::to_string(y) + "-" + two(mo) + "-" + two(d) + "T" + two(h) + ":" + two(mi) +
              ":" + two(s);
    }
    // Seconds up to 60 allow a leap second; no day-of-month check beyond 31.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    const std::string_view z(zone);
    // The named zones become "Z", ±HHMM becomes ±HH:MM, and ±HH:MM stays. Any other zone text
    // rejects the date; none adds no zone.
    if (z == "Z" || z == "GMT" || z == "UTC" || z == "UT") {
        out += "Z";
    } else if (z.size() == 5 && (z[0] == '+' || z[0] == '-') && digits(z.substr(1))) {
        out += std::string(z.substr(0, 3)) + ":" + std::string(z.substr(3));
    } else if (z.size() == 6 && (z[0] == '+' || z[0] == '-') && z[3] == ':') {
        out += std::string(z);
    } else if (!z.empty()) {
        return std::nullopt;
    }
    return out;
}

// Matches an existing addition by namespace and name. Bag and Seq gather every value. Simple and
// LangAlt keep their first value, and later ones are dropped.
void add_value(std::vector<XmpAddition>& out, const Twin& twin, std::string value) {
    for (XmpAddition& a : out)
        if (a.ns == twin.ns && a.name == twin.name) {
            if (twin.kind == Kind::Bag || twin.kind == Kind::Seq)
                a.values.push_back(std::move(value));
            return;
        }
    out.push_back({twin.ns, twin.prefix, twin.name, twin.kind, {std::move(value)}});
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The IPTC block's fields as XMP properties; what has no twin is named in
// `left_out`.
void iptc_as_xmp(std::string_view resources, std::string_view format, std::vector<XmpAddition>& out,
                 std::vector<std::string>& left_out) {
    // Unreadable IPTC gives one message and nothing is carried.
    const auto contents = exif::read_iptc(resources);
    if (!contents) {
        left_out.push_back("the IPTC data, which could not be read");
        return;
    }
    std::vector<std::string> missing;
    // Each missing name is reported once, however many datasets bear it.
    const auto name_missing = [&](std::string name) {
        if (std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(std::move(name));
    };
    // These views point into contents, which lives until the function returns.
    std::string_view date_created, time_created, digital_date, digital_time;
    for (const exif::IptcDataset& ds : *contents) {
        // The record versions and the character set are the block's own.
        if ((ds.record == 2 && ds.dataset == 0) || (ds.record == 1 && ds.dataset == 90) ||
            (ds.record == 1 && ds.dataset == 0))
            continue;
        if (ds.record == 2 && ds.dataset == kDateCreated) {
            date_created = ds.value;
            continue;
        }
        if (ds.record == 2 && ds.dataset == kTimeCreated) {
            time_created = ds.value;
            continue;
        }
        if (ds.record == 2 && ds.dataset == kDigitalDate) {
            digital_date = ds.value;
            continue;
        }
        if (ds.record == 2 && ds.dataset == kDigitalTime) {
            digital_time = ds.value;
            continue;
        }
        // A record-1 dataset whose number matches a twin still goes to the missing list, since the
        // record is checked next.
        const auto twin = std::find_if(kIptcTwins.begin(), kIptcTwins.end(),
                                       [&](const IptcTwin& t) { return t.dataset == ds.dataset; });
        if (ds.record == 2 && twin != kIptcTwins.end()) {
            add_value(out, twin->twin, iptc_text(ds.value));
        } else {
            name_missing(iptc_name(ds.record, ds.dataset));
        }
    }
    // Without a date, a lone time is reported missing. An unreadable date is reported by its date
    // name. A time that does not read is dropped, and the date is carried alone.
    const auto date = [&](std::string_view d, std::string_view t, const Twin& twin,
                          std::string_view date_name, std::string_view time_name) {
        if (d.empty()) {
            if (!t.empty()) name_missing(std::string(time_name));
            return;
        }
        if (auto xmp = iptc_date(d, t))
            add_value(out, twin, *xmp);
        else
            name_missing(std::string(date_name));
    };
    // IPTC's creation date goes to photoshop:DateCreated, its digital creation date to
    // xmp:CreateDate.
    date(date_created, time_created, photoshop("DateCreated"), "DateCreated", "TimeCreated");
    date(digital_date, digital_time, kCreateDate, "DigitalCreationDate", "DigitalCreationTime");
    if (!missing.empty())
        left_out.push_back("the IPTC fields " + joined(missing) + ", which have no XMP twin, as " +
                           std::string(format) + " files hold no IPTC");
}

// The PNG text chunks as XMP properties (a JPEG's Comment as one of its
// comments); what has no twin is named in `left_out`.
void png_text_as_xmp(const std::vector<PngText>& chunks, ImageFormat format,
                     std::vector<XmpAddition>& out, std::vector<std::string>& comments,
                     std::vector<std::string>& left_out) {
    // Keywords are matched exactly, case included.
    static constexpr std::pair<std::string_view, const Twin*> kTwins[] = {
        {"Title", &kTitle},      {"Author", &kCreator},       {"Description", &kDescription},
        {"Copyright", &kRights}, {"Software", &kCreatorTool},
    };
    // Keywords are counted per chunk, so a warning names a few and gives the total.
    exif::PngTextNames missing, unreadable;
    // What the chunks say together is bounded as each one is.
    size_t budget = kTextBudget;
    // The budget is reduced only by chunks that are used. Chunks inflating to 10 MiB and then 7
    // MiB leave 6 MiB after the first, so the second is reported unreadable.
    for (const PngText& t : chunks) {
        auto text = exif::png_text_value(t.chunk);
        if (!text || text->size() > budget) {
            unreadable.add(t.keyword);
            continue;
        }
        budget -= text->size();
        const auto twin = std::find_if(std::begin(kTwins), std::end(kTwins),
                                       [&](const auto& k) { return k.first == t.keyword; });
        if (twin != std::end(kTwins)) {
            add_value(out, *twin->second, std::move(*text));
        } else if (t.keyword == "Comment") {
            // On a JPEG, a comment that fits one comment segment becomes a comment. Otherwise, or
            // on other formats, it becomes exif:UserComment.
            if (format == ImageFormat::Jpeg && text->size() <= kJpegComment)
                comments.push_back(std::move(*text));
            else
                add_value(out, kUserComment, std::move(*text));
        } else if (t.keyword == "Creation Time") {
            // A Creation Time that no form of png_date reads is reported as unreadable rather than
            // missing.
            if (auto date = png_date(*text))
                add_value(out, kCreateDate, *date);
            else
                unreadable.add(t.keyword);
        } else {
            missing.add(t.keyword);
        }
    }
    const std::string ext(format.extension());
    if (!missing.empty())
        left_out.push_back("the PNG text " + missing.text() + ", which has no XMP twin, as " + ext +
                           " files hold no PNG text");
    if (!unreadable.empty())
        left_out.push_back("the PNG text " + unreadable.text() +
                           ", which could not be read (damaged, over 16 MB inflated, or a "
                           "creation time that is no date)");
}

// The top-level properties a packet states, as namespace and name.
std::optional<std::set<std::pair<std::string, std::string>>> stated_properties(
    std::string_view packet) {
    // The callback only records each property's namespace and name. Only whether reading succeeded
    // matters; the edited packet is discarded.
    std::set<std::pair<std::string, std::string>> out;
    const auto read =
        exif::edit_xmp_properties(packet, [&](std::string_view ns, std::string_view name) {
            out.emplace(ns, name);
            return exif::XmpChange{};
        });
    if (!read) return std::nullopt;
    return out;
}

// An attribute value in the quotes that cannot end it early.
std::string quoted(std::string_view value) {
    // Double quotes unless the value holds one, then single quotes.
    const char q = value.find('"') == std::string_view::npos ? '"' : '\'';
    return q + std::string(value) + q;
}

}  // namespace

// An empty packet starts from kEmptyPacket, so even with nothing to add, the result is that packet
// rather than an empty string. Either an unreadable packet or an unreadable layout gives nullopt.
std::optional<std::string> add_xmp_properties(std::string_view packet,
                                              const std::vector<XmpAddition>& additions) {
    std::string out(packet.empty() ? kEmptyPacket : packet);
    const auto stated = stated_properties(out);
    const auto layout = exif::xmp_layout(out);
    if (!stated || !layout) return std::nullopt;
    std::string namespaces, properties;
    std::set<std::string_view> declared;
    for (const XmpAddition& a : additions) {
        // Additions without values, or already stated in the packet, are skipped; the packet's own
        // values always win.
        if (a.values.empty() || stated->count({std::string(a.ns), std::string(a.name)})) continue;
        // Each prefix is declared once on the new description, however many of its properties
        // follow.
        if (declared.insert(a.prefix).second)
            namespaces += " xmlns:" + std::string(a.prefix) + "=\"" + std::string(a.ns) + "\"";
        properties += property_xml(a);
    }
    if (properties.empty()) return out;
    // Every description of a packet is about the same resource.
    const std::string_view about =
        layout->descriptions.empty() ? std::string_view() : layout->descriptions.front().about;
    // The rdf namespace is declared on the new element itself, so it does not rely on declarations
    // further up.
    out.insert(layout->rdf_close, "<rdf:Description xmlns:rdf=\"" + std::string(exif::kRdfNs) +
                                      "\" rdf:about=" + quoted(about) + namespaces + ">" +
                                      properties + "</rdf:Description>");
    return out;
}

// IPTC is converted before PNG text. When both fill the same Simple or LangAlt property, such as
// xmp:CreateDate, the IPTC value is kept.
void carry_into_xmp(EmbeddedMetadata& m, ImageFormat format) {
    std::vector<XmpAddition> additions;
    std::vector<std::string> left_out;
    // These formats keep their IPTC as it is; for any other, it is carried and then cleared.
    const bool holds_iptc =
        format == ImageFormat::Jpeg || format == ImageFormat::Png || format == ImageFormat::Tiff;
    if (!holds_iptc && !m.iptc.empty()) {
        iptc_as_xmp(m.iptc, format.extension(), additions, left_out);
        // The block goes whole: an EXIF block or XMP packet inside it would
        // otherwise be lost unsaid.
        for (const auto& [id, what] : {std::pair{exif::kExifResource, "EXIF block"},
                                       std::pair{exif::kXmpResource, "XMP packet"}})
            if (exif::holds_resource(m.iptc, id))
                left_out.push_back(std::string("the Photoshop data's ") + what + ", as " +
                                   std::string(format.extension()) +
                                   " files hold no Photoshop data");
        // Cleared whatever was carried, so the output holds no IPTC.
        m.iptc.clear();
    }
    // PNG text stays as chunks on PNG; elsewhere it is carried and cleared.
    if (format != ImageFormat::Png && !m.png_text.empty()) {
        png_text_as_xmp(m.png_text, format, additions, m.comments, left_out);
        m.png_text.clear();
    }
    if (!additions.empty()) {
        if (auto packet = add_xmp_properties(m.xmp, additions)) {
            m.xmp = std::move(*packet);
        } else {
            // The IPTC and PNG text are already cleared here, so every addition is named as lost
            // and the packet is left as it was.
            std::vector<std::string> names;
            for (const XmpAddition& a : additions)
                names.push_back(std::string(a.prefix) + ":" + std::string(a.name));
            left_out.push_back("the fields " + joined(names) +
                               ", as the XMP packet they would join could not be read");
        }
    }
    // New messages follow any already recorded.
    m.left_out.insert(m.left_out.end(), left_out.begin(), left_out.end());
}

}  // namespace zintavel
