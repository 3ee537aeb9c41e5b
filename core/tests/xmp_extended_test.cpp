/*
 * Checks that an XMP packet too large for one JPEG segment is split into a standard packet and an
 * extended one, and joined back whole. split_xmp results are checked against kStandardLimit.
 * join_extended_xmp and a second split must reproduce the same extended text. Through rewrite and
 * find_xmp, a JPEG stores the extended packet as several APP1 parts, an edit sees and rewrites the
 * joined packet, and a part whose digest does not match is ignored. leave_out_jpeg_misfits names
 * the blocks that cannot be stored and removes them before writing.
 */
#include "metadata/xmp_extended.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "metadata/exif_container.hpp"

namespace zintavel::exif {
namespace {

// This works out to 65504 bytes, the most a standard packet may take here.
constexpr size_t kStandardLimit = 0xFFFF - 2 - 29;

// Advances by one character past each hit, so overlapping matches are counted too. "<rdf:li>"
// counts only items with no attributes.
size_t count_of(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// GLib returns a lower-case hex string that the caller must g_free, and it is upper-cased here so
// that it can be compared with the guid.
std::string md5_upper(std::string_view data) {
    gchar* hex = g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(data.data()), data.size());
    std::string out(hex);
    g_free(hex);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(XmpExtended, SplitsWhatIsTooLargeAndJoinsItBack) {
    struct Case {
        const char* what;
        std::string packet;
        bool fits;      // splitting works at all
        bool extended;  // an extended packet is needed
    };
    // The second case expects that a packet over the limit only through its padding still fits
    // without an extended part. The last case has no place to split a single 70000-character
    // attribute value, so it is refused.
    const Case cases[] = {
        {"small", testing::ancestors_xmp(3), true, false},
        {"padding alone too much", testing::ancestors_xmp(3, 70000), true, false},
        {"200 KB of ancestors", testing::ancestors_xmp(8000), true, true},
        // One simple value larger than a segment cannot move anywhere.
        {"one huge attribute",
         R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
         R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description )"
         R"(rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format=")" +
             std::string(70000, 'x') + R"("/></rdf:RDF></x:xmpmeta>)",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto split = split_xmp(c.packet, kStandardLimit);
        ASSERT_EQ(split.has_value(), c.fits);
        if (!split) continue;
        EXPECT_LE(split->standard.size(), kStandardLimit);
        EXPECT_EQ(!split->extended.empty(), c.extended);
        // Items are counted in the input so they can be compared after splitting and after
        // joining.
        const size_t items = count_of(c.packet, "<rdf:li>");
        if (!c.extended) {
            EXPECT_EQ(count_of(split->standard, "<rdf:li>"), items);
            EXPECT_FALSE(extended_xmp_guid(split->standard));
            continue;
        }
        // The standard packet names the extended one by its MD5 digest.
        EXPECT_EQ(split->guid, md5_upper(split->extended));
        EXPECT_EQ(extended_xmp_guid(split->standard), split->guid);
        EXPECT_NE(split->standard.find("photoshop:City=\"Munich\""), std::string::npos);
        EXPECT_NE(split->extended.find("DocumentAncestors"), std::string::npos);

        const auto joined = join_extended_xmp(split->standard, split->extended);
        ASSERT_TRUE(joined);
        EXPECT_EQ(count_of(*joined, "<rdf:li>"), items);
        // Two hits mean one opening and one closing DocumentAncestors tag, so the joined packet
        // holds the property once and not once per part.
        EXPECT_EQ(count_of(*joined, "DocumentAncestors>"), 2u);
        EXPECT_FALSE(extended_xmp_guid(*joined));
        // What was joined splits again the same way, and nothing piles up
        // from one generation to the next.
        const auto again = split_xmp(*joined, kStandardLimit);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->extended, split->extended);
        EXPECT_EQ(join_extended_xmp(again->standard, again->extended), joined);
    }
}

// The JPEG segments of one file: marker and payload.
std::vector<std::pair<uint8_t, std::string>> jpeg_segments_of(const std::string& d) {
    std::vector<std::pair<uint8_t, std::string>> out;
    size_t p = 2;
    while (p + 4 <= d.size() && static_cast<uint8_t>(d[p + 1]) != 0xDA) {
        const size_t len =
            size_t{static_cast<uint8_t>(d[p + 2])} << 8 | static_cast<uint8_t>(d[p + 3]);
        out.emplace_back(static_cast<uint8_t>(d[p + 1]), d.substr(p + 4, len - 2));
        p += 2 + len;
    }
    return out;
}

// The count of 35 keeps the trailing NUL, which a constructor taking only the pointer would stop
// before.
constexpr std::string_view kExtendedHeader{"http://ns.adobe.com/xmp/extension/\0", 35};

TEST(XmpExtended, JpegCarriesALargePacketInPartsAndReadsItWhole) {
    const std::string packet = testing::ancestors_xmp(8000);
    const size_t items = count_of(packet, "<rdf:li>");
    Rewrite r;
    r.xmp = packet;
    auto file = rewrite(testing::encode_jpeg(16, 12), Container::Jpeg, r);
    ASSERT_TRUE(file) << file.error();
    size_t parts = 0;
    for (const auto& [marker, payload] : jpeg_segments_of(*file))
        parts += marker == 0xE1 && payload.starts_with(kExtendedHeader);
    EXPECT_GE(parts, 3u);
    const auto read = find_xmp(*file, Container::Jpeg);
    ASSERT_TRUE(read);
    EXPECT_EQ(count_of(*read, "<rdf:li>"), items);
    EXPECT_TRUE(testing::decode(Container::Jpeg, *file));

    // An edit sees the whole packet and writes it back in parts again.
    Rewrite edit;
    edit.edit_xmp = [](std::string_view p) -> std::optional<std::string> {
        std::string s(p);
        const size_t at = s.find(R"( photoshop:City="Munich")");
        // 24 is the length of ` photoshop:City="Munich"`, including its leading space.
        if (at != std::string::npos) s.erase(at, 24);
        return s;
    };
    auto edited = rewrite(*file, Container::Jpeg, edit);
    ASSERT_TRUE(edited) << edited.error();
    const auto after = find_xmp(*edited, Container::Jpeg);
    ASSERT_TRUE(after);
    EXPECT_EQ(count_of(*after, "<rdf:li>"), items);
    EXPECT_EQ(after->find("Munich"), std::string::npos);

    // A missing part leaves the standard packet alone.
    std::string damaged = *file;
    // find returns the first occurrence, so only the first extended part is damaged.
    const size_t part = damaged.find(kExtendedHeader);
    // The flipped byte comes right after the header, where the part names its digest. A mismatch
    // makes the reader drop the part but still return the standard packet.
    damaged[part + kExtendedHeader.size()] ^= 1;  // no longer the named digest
    const auto partial = find_xmp(damaged, Container::Jpeg);
    ASSERT_TRUE(partial);
    EXPECT_LT(count_of(*partial, "<rdf:li>"), items);
    EXPECT_NE(partial->find("Munich"), std::string::npos);
}

TEST(XmpExtended, BlocksAJpegCannotHoldAreNamedAndLeftOut) {
    struct Case {
        const char* what;
        Rewrite r;
        std::vector<std::string> named;
    };
    Rewrite big_exif, big_iptc, big_xmp, huge_value;
    big_exif.exif = "II*" + std::string(70000, '\0');
    big_exif.xmp = testing::ancestors_xmp(3);
    big_iptc.iptc = std::string(70000, 'i');
    big_xmp.xmp = testing::ancestors_xmp(8000);
    huge_value.xmp = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                     R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description )"
                     R"(rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format=")" +
                     std::string(70000, 'x') + R"("/></rdf:RDF></x:xmpmeta>)";
    const Case cases[] = {
        {"exif", big_exif, {"the EXIF block (69 KB)"}},
        {"iptc over segments", big_iptc, {}},
        {"splittable xmp", big_xmp, {}},
        {"unsplittable xmp", huge_value, {"the XMP packet (69 KB)"}},
    };
    // Taken by copy, so leave_out_jpeg_misfits can change c.r while before holds the original.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        const Rewrite before = c.r;
        // Only blocks that cannot fit are named. The large IPTC block and the splittable XMP are
        // expected to be written over several segments.
        EXPECT_EQ(leave_out_jpeg_misfits(c.r), c.named);
        const auto written = rewrite(testing::encode_jpeg(8, 8), Container::Jpeg, c.r);
        ASSERT_TRUE(written) << written.error();
        // What fits stays as it was.
        if (before.xmp && c.named.empty()) {
            EXPECT_EQ(c.r.xmp, before.xmp);
        }
        if (before.iptc) {
            EXPECT_EQ(find_iptc(*written, Container::Jpeg), before.iptc);
        }
    }
}

}  // namespace
}  // namespace zintavel::exif
