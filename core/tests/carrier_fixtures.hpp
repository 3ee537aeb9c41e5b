// Photos that carry a place in each way real files do, made in code: the
// EXIF GPS directory, XMP, IPTC, Photoshop resources, containers inside an
// EXIF block, a thumbnail's own EXIF, vendor segments (a thermal camera's
// GPS record, a C2PA manifest), images after the main one, text chunks
// under other programs' keywords, the location schemas of other programs,
// in JPEG, PNG and WebP. Every fixture puts the picture at the same place, so a reader's
// account of an output can be searched for it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image_fixtures.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/png_text.hpp"

namespace zintavel::testing {

// The place: Zurich, 47.3769 N 8.5417 E.
inline constexpr double kLatitude = 47.3769, kLongitude = 8.5417;
inline constexpr std::string_view kCity = "Zurich";
// How readers write the coordinates: exiftool's decimal degrees ("-n"),
// XMP's degrees and minutes, exiftool's degrees.
inline const std::vector<std::string> kCoordinateTexts = {"47.3769",  "8.5417",    "47,22.614",
                                                          "8,32.502", "47 deg 22", "8 deg 32"};
// What a privacy rule keeps: the photographer and the copyright.
inline constexpr std::string_view kPhotographer = "Jane Roe";
inline constexpr std::string_view kCopyright = "(c) Jane Roe";
inline constexpr std::string_view kCaption = "Lake at dawn";

inline exif::Tag carrier_ascii(uint16_t number, std::string text,
                               exif::Ifd ifd = exif::Ifd::Primary) {
    text.push_back('\0');
    return {number, exif::kTypeAscii, static_cast<uint32_t>(text.size()), text, ifd};
}

// An EXIF block with a camera, the photographer, the copyright and the
// place (degrees, minutes and hundredths of seconds).
inline exif::Block located_block(exif::ByteOrder order = exif::ByteOrder::Little) {
    exif::Block b{order, {}};
    const auto rationals = [&](std::initializer_list<uint32_t> v) {
        std::string out;
        for (uint32_t n : v)
            out += b.encode_u32(n);
        return out;
    };
    b.add(carrier_ascii(0x010F, "Canon"));
    b.add(carrier_ascii(0x013B, std::string(kPhotographer)));
    b.add(carrier_ascii(0x8298, std::string(kCopyright)));
    b.add(carrier_ascii(0x0001, "N", exif::Ifd::Gps));
    b.add({0x0002, 5, 3, rationals({47, 1, 22, 1, 3684, 100}), exif::Ifd::Gps});
    b.add(carrier_ascii(0x0003, "E", exif::Ifd::Gps));
    b.add({0x0004, 5, 3, rationals({8, 1, 32, 1, 3012, 100}), exif::Ifd::Gps});
    return b;
}

inline std::string located_exif(exif::ByteOrder order = exif::ByteOrder::Little) {
    return exif::serialise_block(located_block(order));
}

// An XMP packet around one rdf:Description's attributes and content.
inline std::string xmp_packet(std::string_view attributes, std::string_view content = {}) {
    return std::string(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
                       R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                       R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                       R"(<rdf:Description rdf:about="" )"
                       R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" )"
                       R"(xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" )"
                       R"(xmlns:dc="http://purl.org/dc/elements/1.1/" )") +
           std::string(attributes) + ">" + std::string(content) +
           R"(</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
}

// The place, the city and the rights in XMP.
inline std::string located_xmp() {
    return xmp_packet(R"(exif:GPSLatitude="47,22.614N" exif:GPSLongitude="8,32.502E" )"
                      R"(photoshop:City="Zurich")",
                      R"(<dc:rights><rdf:Alt><rdf:li xml:lang="x-default">(c) Jane Roe)"
                      R"(</rdf:li></rdf:Alt></dc:rights>)");
}

// One IPTC application-record dataset.
inline std::string iptc_field(uint8_t dataset, std::string_view value) {
    std::string out = {'\x1C', '\x02', static_cast<char>(dataset),
                       static_cast<char>(value.size() >> 8),
                       static_cast<char>(value.size() & 0xFF)};
    return out + std::string(value);
}

// The photographer, the copyright, the caption and the place in IPTC.
inline std::string located_iptc() {
    return iptc_field(0, std::string("\0\4", 2)) + iptc_field(80, kPhotographer) +
           iptc_field(90, kCity) + iptc_field(101, "Switzerland") + iptc_field(116, kCopyright) +
           iptc_field(120, kCaption);
}

// One resource of a Photoshop resource block, without a name.
inline std::string photoshop_resource(uint16_t id, std::string_view data,
                                      std::string_view signature = "8BIM") {
    std::string out(signature);
    out += {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), '\0', '\0'};
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((data.size() >> s) & 0xFF));
    out += data;
    if (data.size() & 1) out += '\0';
    return out;
}

inline std::string exif_app1(std::string_view block) {
    return jpeg_segment(0xE1, std::string("Exif\0\0", 6) + std::string(block));
}

inline std::string xmp_app1(std::string_view packet) {
    return jpeg_segment(0xE1,
                        std::string("http://ns.adobe.com/xap/1.0/\0", 29) + std::string(packet));
}

inline std::string photoshop_app13(std::string_view resources) {
    return jpeg_segment(0xED, std::string("Photoshop 3.0\0", 14) + std::string(resources));
}

inline void put_le(std::string& out, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void put_be(std::string& out, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

// A FLIR thermal camera's APP1 record (as FLIR and DJI thermal cameras
// write it): the FFF header, a directory of one record, and that record, a
// GPS block with the place.
inline std::string flir_app1() {
    std::string fff(0x40 + 0x20 + 0x40, '\0');
    fff.replace(0, 4, std::string("FFF\0", 4));
    put_be(fff, 0x14, 100, 4);   // format version
    put_be(fff, 0x18, 0x40, 4);  // the directory
    put_be(fff, 0x1C, 1, 4);     // of one record
    put_be(fff, 0x40, 0x2B, 2);  // GPS information
    put_be(fff, 0x42, 1, 2);
    put_be(fff, 0x44, 0x64, 4);
    put_be(fff, 0x48, 1, 4);
    put_be(fff, 0x4C, 0x60, 4);  // where it lies
    put_be(fff, 0x50, 0x40, 4);  // and its length
    put_le(fff, 0x60, 1, 4);     // valid
    fff.replace(0x68, 4, std::string("N\0E\0", 4));
    uint64_t lat = 0, lon = 0;
    std::memcpy(&lat, &kLatitude, 8);
    std::memcpy(&lon, &kLongitude, 8);
    put_le(fff, 0x70, lat, 8);
    put_le(fff, 0x78, lon, 8);
    return jpeg_segment(0xE1, std::string("FLIR\0\x01\0\0", 8) + fff);
}

// A C2PA manifest's EXIF assertion as JUMBF over two APP11 segments (each
// repeating the superbox's header, as the standard splits a box).
inline std::string jumbf_app11() {
    const auto box = [](std::string_view type, std::string_view content) {
        std::string out(4, '\0');
        put_be(out, 0, 8 + content.size(), 4);
        return out + std::string(type) + std::string(content);
    };
    const std::string content =
        box("jumd", std::string(16, '\0') + "\x03" + std::string("c2pa.exif\0", 10)) +
        box("json", R"({"exif:GPSLatitude": "47,22.614N", "exif:GPSLongitude": "8,32.502E"})");
    const std::string superbox = box("jumb", content);
    const std::string head = superbox.substr(0, 8);
    const std::string body = superbox.substr(8);
    std::string out;
    for (uint32_t seq = 1, at = 0; at < body.size(); ++seq, at += 48) {
        std::string payload = "JP" + std::string("\0\1", 2) + std::string(4, '\0');
        put_be(payload, 4, seq, 4);
        out += jpeg_segment(0xEB, payload + head + body.substr(at, 48));
    }
    return out;
}

// An AFCP trailer (big-endian) holding IPTC datasets, for a file whose
// other bytes number `at`: its offsets count from the file's start.
inline std::string afcp_trailer(size_t at, std::string_view iptc) {
    std::string out(12 + 12 + iptc.size() + 12, '\0');
    out.replace(0, 4, "AXS!");
    put_be(out, 4, 1, 2);  // version
    put_be(out, 6, 1, 2);  // one entry
    out.replace(12, 4, "IPTC");
    put_be(out, 16, iptc.size(), 4);
    put_be(out, 20, at + 24, 4);
    out.replace(24, iptc.size(), iptc);
    out.replace(24 + iptc.size(), 4, "AXS!");
    put_be(out, 28 + iptc.size(), at, 4);
    return out;
}

// An EXIF block with a thumbnail directory pointing at `jpeg`, appended
// after the block's own data.
inline std::string with_thumbnail(std::string block, std::string_view jpeg) {
    const bool little = block[0] == 'I';
    const auto order = little ? ByteOrder::Little : ByteOrder::Big;
    const auto put = [&](size_t at, uint64_t v, int bytes) {
        little ? put_le(block, at, v, bytes) : put_be(block, at, v, bytes);
    };
    const size_t main = load_u32(block, 4, order);
    const size_t entries = load_u16(block, main, order);
    block.resize((block.size() + 1) & ~size_t{1}, '\0');
    const size_t dir = block.size();
    put(main + 2 + 12 * entries, dir, 4);
    block.resize(dir + 2 + 3 * 12 + 4, '\0');
    put(dir, 3, 2);
    const uint64_t fields[3][3] = {{0x0103, 3, 6},  // JPEG compression
                                   {0x0201, 4, block.size()},
                                   {0x0202, 4, jpeg.size()}};
    for (size_t i = 0; i < 3; ++i) {
        put(dir + 2 + 12 * i, fields[i][0], 2);
        put(dir + 4 + 12 * i, fields[i][1], 2);
        put(dir + 6 + 12 * i, 1, 4);
        put(dir + 10 + 12 * i, fields[i][2], fields[i][1] == 3 ? 2 : 4);
    }
    return block + std::string(jpeg);
}

// A small JPEG that carries the place in its own EXIF block, as a camera's
// thumbnail sometimes does.
inline std::string located_thumbnail() {
    return jpeg_with_segments(encode_jpeg(8, 8), {exif_app1(located_exif(exif::ByteOrder::Big))});
}

// An EXIF block with a camera and a copyright whose main directory holds
// the other containers (an XMP packet, IPTC datasets under both tags,
// Photoshop resources with IPTC and an EXIF block), each with the place.
inline std::string exif_with_carriers(exif::ByteOrder order = exif::ByteOrder::Big) {
    exif::Block b{order, {}};
    b.add(carrier_ascii(0x010F, "Canon"));
    b.add(carrier_ascii(0x8298, std::string(kCopyright)));
    const std::string xmp = located_xmp();
    b.add({exif::kTagXmp, exif::kTypeByte, static_cast<uint32_t>(xmp.size()), xmp,
           exif::Ifd::Primary});
    std::string iptc = located_iptc();
    iptc.resize((iptc.size() + 3) & ~size_t{3}, '\0');
    // As TIFF writers store it: LONG values holding the bytes.
    b.add({exif::kTagIptc, exif::kTypeLong, static_cast<uint32_t>(iptc.size() / 4), iptc,
           exif::Ifd::Primary});
    const std::string afcp = iptc_field(92, "Altstadt") + iptc_field(90, kCity);
    b.add({exif::kTagAfcpIptc, exif::kTypeUndefined, static_cast<uint32_t>(afcp.size()), afcp,
           exif::Ifd::Primary});
    const std::string irb = photoshop_resource(0x0404, located_iptc()) +
                            photoshop_resource(0x0422, located_exif(exif::ByteOrder::Big));
    b.add({exif::kTagPhotoshop, exif::kTypeUndefined, static_cast<uint32_t>(irb.size()), irb,
           exif::Ifd::Primary});
    return exif::serialise_block(b);
}

// GeoTIFF's tie point (pixel 0,0 at the place) in an EXIF block.
inline std::string exif_with_geotiff() {
    exif::Block b{exif::ByteOrder::Little, {}};
    b.add(carrier_ascii(0x8298, std::string(kCopyright)));
    std::string tie;
    for (double v : {0.0, 0.0, 0.0, kLongitude, kLatitude, 0.0}) {
        std::string d(8, '\0');
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        put_le(d, 0, bits, 8);
        tie += d;
    }
    b.add({0x8482, 12, 6, tie, exif::Ifd::Primary});
    return exif::serialise_block(b);
}

// The latitude as the GPS directory stores it (degrees, minutes, seconds as
// rationals): bytes to search an output for.
inline std::string latitude_rationals(exif::ByteOrder order) {
    std::string out(24, '\0');
    const uint32_t v[] = {47, 1, 22, 1, 3684, 100};
    for (size_t i = 0; i < 6; ++i)
        order == exif::ByteOrder::Little ? put_le(out, 4 * i, v[i], 4)
                                         : put_be(out, 4 * i, v[i], 4);
    return out;
}

// A camera's make and model as a thermal camera's editor left them: in
// bytes of the EXIF block that no entry points at.
inline constexpr std::string_view kStrayCamera = "FLIR Systems AB\0FLIR E8\0";

// An EXIF block laid out as some writers lay it (little-endian): the
// copyright in the main directory, the GPS directory linked from the Exif
// directory rather than the main one, and between them bytes no entry
// points at that hold a camera and the place.
inline std::string exif_with_stray_gps() {
    std::string d(232, '\0');
    const auto entry = [&](size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t v) {
        put_le(d, at, tag, 2);
        put_le(d, at + 2, type, 2);
        put_le(d, at + 4, count, 4);
        put_le(d, at + 8, v, 4);
    };
    d.replace(0, 4, std::string("II*\0", 4));
    put_le(d, 4, 8, 4);
    put_le(d, 8, 2, 2);  // main directory: copyright, the Exif link
    entry(10, 0x8298, exif::kTypeAscii, 13, 38);
    entry(22, exif::kTagExifLink, exif::kTypeLong, 1, 52);
    d.replace(38, 13, std::string(kCopyright) + '\0');
    put_le(d, 52, 2, 2);  // Exif directory: its version, the GPS link
    entry(54, 0x9000, exif::kTypeUndefined, 4, 0);
    d.replace(62, 4, "0231");
    entry(66, exif::kTagGpsLink, exif::kTypeLong, 1, 130);
    // 82 to 130: what no entry points at.
    d.replace(82, kStrayCamera.size(), kStrayCamera);
    d.replace(106, kCity.size(), kCity);
    d.replace(112, 16, latitude_rationals(exif::ByteOrder::Little).substr(0, 16));
    put_le(d, 130, 4, 2);  // GPS directory
    entry(132, 0x0001, exif::kTypeAscii, 2, 'N');
    entry(144, 0x0002, 5, 3, 184);
    entry(156, 0x0003, exif::kTypeAscii, 2, 'E');
    entry(168, 0x0004, 5, 3, 208);
    d.replace(184, 24, latitude_rationals(exif::ByteOrder::Little));
    const uint32_t lon[] = {8, 1, 32, 1, 3012, 100};
    for (size_t i = 0; i < 6; ++i)
        put_le(d, 208 + 4 * i, lon[i], 4);
    return d;
}

// A file of this container with the blocks written by this module's own
// writer (an empty text writes none).
inline std::string with_carriers(exif::Container c, const std::string& exif, const std::string& xmp,
                                 const std::string& iptc) {
    exif::Rewrite r;
    r.exif = exif;
    r.xmp = xmp;
    r.iptc = iptc;
    auto out = exif::rewrite(encode(c, 24, 16), c, r);
    return out ? *out : std::string();
}

// A PNG with chunks right after its header.
inline std::string png_with(std::string_view chunks) {
    const std::string png = encode_png(24, 16);
    return png.substr(0, 33) + std::string(chunks) + png.substr(33);
}

// A text chunk's data: keyword, then the text (zTXt and iTXt compressed).
inline std::string text_chunk_data(const std::string& type, const std::string& keyword,
                                   const std::string& text) {
    const std::string head = keyword + std::string(1, '\0');
    if (type == "tEXt") return head + text;
    if (type == "zTXt") return head + std::string(1, '\0') + zlib_compressed(text);
    return head + std::string("\1\0\0\0", 4) + zlib_compressed(text);
}

// The text chunks ImageMagick writes into a PNG made from a photo: the EXIF
// and XMP fields once more under keywords of its own.
inline std::string imagemagick_text_chunks() {
    std::string out;
    const std::pair<const char*, std::pair<const char*, std::string>> texts[] = {
        {"tEXt", {"exif:GPSLatitude", "47/1, 22/1, 3684/100"}},
        {"zTXt", {"exif:GPSLongitude", "8/1, 32/1, 3012/100"}},
        {"tEXt", {"exif:Make", "Canon"}},
        {"iTXt", {"xmp:GPSLatitude", "47,22.614N"}},
        {"tEXt", {"photoshop:City", std::string(kCity)}},
        {"tEXt", {"date:create", "2024-06-01T06:30:00+00:00"}},
        {"tEXt", {"Author", std::string(kPhotographer)}},
        {"zTXt", {"Software", "PaintTool 7"}},
    };
    for (const auto& [type, text] : texts)
        out += png_chunk(type, text_chunk_data(type, text.first, text.second));
    return out;
}

// A packet with the place in the schemas of other programs: Darwin Core
// (its terms as properties and in its location structure), Adobe's dynamic
// media, iView MediaPro, Photo Mechanic.
inline std::string other_schemas_xmp() {
    return xmp_packet(
        R"(xmlns:dwc="http://rs.tdwg.org/dwc/index.htm" )"
        R"(xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/" )"
        R"(xmlns:mediapro="http://ns.iview-multimedia.com/mediapro/1.0/" )"
        R"(xmlns:photomechanic="http://ns.camerabits.com/photomechanic/1.0/" )"
        R"(dwc:decimalLatitude="47.3769" dwc:locality="Zurich" xmpDM:shotLocation="Zurich" )"
        R"(mediapro:City="Zurich" mediapro:Location="Zurich Altstadt" )"
        R"(photomechanic:CountryCode="CH")",
        R"(<dwc:dctermsLocation rdf:parseType="Resource"><dwc:decimalLongitude>8.5417)"
        R"(</dwc:decimalLongitude><dwc:municipality>Zurich</dwc:municipality>)"
        R"(</dwc:dctermsLocation><dc:rights><rdf:Alt><rdf:li xml:lang="x-default">(c) Jane Roe)"
        R"(</rdf:li></rdf:Alt></dc:rights>)");
}

// The place in XMP whose namespace URIs are written with character
// references, which XML readers resolve to the GPS and Photoshop ones.
inline std::string char_reference_xmp() {
    return xmp_packet(R"(xmlns:e="http://ns.adobe.com/exif/1.0&#47;" )"
                      R"(xmlns:ps="http:&#x2F;&#x2F;ns.adobe.com/photoshop/1.0/" )"
                      R"(e:GPSLatitude="47,22.614N" ps:City="Zurich")");
}

struct CarrierFixture {
    std::string name;
    exif::Container container;
    std::string bytes;
};

// Every way of carrying the place above, one fixture each.
inline std::vector<CarrierFixture> carrier_fixtures() {
    using exif::Container;
    const std::string jpeg = encode_jpeg(24, 16);
    const auto jpeg_with = [&](std::vector<std::string> segments) {
        return jpeg_with_segments(jpeg, segments);
    };
    // XMP packets only a lenient reader reads, each with the place.
    const std::string rdf = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                            R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" )"
                            R"(xmlns:exif="http://ns.adobe.com/exif/1.0/")";
    std::string unclosed_pi = located_xmp();
    unclosed_pi.erase(unclosed_pi.find("?>"), 2);
    const std::string second_image =
        jpeg_with_segments(encode_jpeg(8, 8), {exif_app1(located_exif()), xmp_app1(located_xmp())});
    return {
        {"exif", Container::Jpeg, jpeg_with({exif_app1(located_exif())})},
        {"exif-big-endian", Container::Jpeg,
         jpeg_with({exif_app1(located_exif(exif::ByteOrder::Big))})},
        {"xmp", Container::Jpeg, jpeg_with({xmp_app1(located_xmp())})},
        {"xmp-unclosed-pi", Container::Jpeg, jpeg_with({xmp_app1(unclosed_pi)})},
        {"xmp-after-rdf", Container::Jpeg,
         jpeg_with({xmp_app1(rdf + R"(><rdf:Description rdf:about=""/></rdf:RDF>)" +
                             R"(<exif:GPSLatitude xmlns:exif="http://ns.adobe.com/exif/1.0/">)"
                             R"(47,22.614N</exif:GPSLatitude></x:xmpmeta>)")})},
        {"xmp-rdf-attribute", Container::Jpeg,
         jpeg_with({xmp_app1(rdf + R"( exif:GPSLatitude="47,22.614N">)" +
                             R"(<rdf:Description rdf:about=""/></rdf:RDF></x:xmpmeta>)")})},
        {"xmp-cdata", Container::Jpeg,
         jpeg_with({xmp_app1(xmp_packet("",
                                        "<exif:Note><![CDATA[<exif:GPSLatitude>47,22.614N"
                                        "</exif:GPSLatitude>]]></exif:Note>"))})},
        {"xmp-no-namespace", Container::Jpeg,
         jpeg_with({xmp_app1(xmp_packet("", "<GPSLatitude>47,22.614N</GPSLatitude>"))})},
        {"xmp-nested-field", Container::Jpeg,
         jpeg_with({xmp_app1(xmp_packet("", R"(<exif:Spot rdf:parseType="Resource">)"
                                            R"(<exif:GPSLatitude>47,22.614N</exif:GPSLatitude>)"
                                            R"(</exif:Spot>)"))})},
        {"iptc", Container::Jpeg,
         jpeg_with({photoshop_app13(photoshop_resource(0x0404, located_iptc()))})},
        {"iptc-padded", Container::Jpeg,
         jpeg_with({photoshop_app13(photoshop_resource(0x0404, located_iptc()) +
                                    std::string(24, '\0'))})},
        {"iptc-other-signature", Container::Jpeg,
         jpeg_with({photoshop_app13(photoshop_resource(0x03E8, "slices", "MeSa") +
                                    photoshop_resource(0x0404, located_iptc()))})},
        {"iptc-trailing-bytes", Container::Jpeg,
         jpeg_with({photoshop_app13(photoshop_resource(0x0404, located_iptc() + "\x01\x02junk"))})},
        {"photoshop-exif-xmp", Container::Jpeg,
         jpeg_with({photoshop_app13(photoshop_resource(0x0422, located_exif()) +
                                    photoshop_resource(0x0424, located_xmp()))})},
        {"exif-carriers", Container::Jpeg, jpeg_with({exif_app1(exif_with_carriers())})},
        {"exif-carriers-little-endian", Container::Jpeg,
         jpeg_with({exif_app1(exif_with_carriers(exif::ByteOrder::Little))})},
        {"thumbnail", Container::Jpeg,
         jpeg_with({exif_app1(with_thumbnail(
             exif::serialise_block(exif::Block{exif::ByteOrder::Little,
                                               {carrier_ascii(0x8298, std::string(kCopyright))}}),
             located_thumbnail()))})},
        {"geotiff", Container::Jpeg, jpeg_with({exif_app1(exif_with_geotiff())})},
        {"exif-stray-gps", Container::Jpeg, jpeg_with({exif_app1(exif_with_stray_gps())})},
        {"webp-stray-gps", Container::WebP,
         with_carriers(Container::WebP, exif_with_stray_gps(), {}, {})},
        // A JFIF extension's thumbnail is a JPEG with segments of its own.
        {"jfxx-thumbnail", Container::Jpeg,
         jpeg_with({jpeg_segment(
             0xE0, std::string("JFXX\0\x10", 6) +
                       jpeg_with_segments(encode_jpeg(8, 8), {exif_app1(located_exif())}))})},
        // After the scan, behind fill bytes: exiftool reads it with "-ee".
        {"exif-between-scans", Container::Jpeg,
         jpeg.substr(0, jpeg.size() - 2) + "\xFF\xFF" + exif_app1(located_exif()) +
             jpeg_segment(0xFE, std::string(kCity)) + "\xFF\xD9"},
        {"flir", Container::Jpeg, jpeg_with({flir_app1()})},
        {"jumbf", Container::Jpeg, jpeg_with({jumbf_app11()})},
        {"second-image", Container::Jpeg, jpeg + second_image},
        {"everything", Container::Jpeg,
         jpeg_with({exif_app1(located_exif()), xmp_app1(located_xmp()),
                    photoshop_app13(photoshop_resource(0x0404, located_iptc())), flir_app1(),
                    jumbf_app11()})},
        {"png", Container::Png,
         with_carriers(Container::Png, located_exif(), located_xmp(),
                       photoshop_resource(0x0404, located_iptc()))},
        {"png-exif-carriers", Container::Png,
         with_carriers(Container::Png, exif_with_carriers(), {}, {})},
        {"png-raw-profiles", Container::Png,
         png_with(png_chunk("tEXt", exif::raw_profile(
                                        "exif", std::string("Exif\0\0", 6) + located_exif())) +
                  png_chunk("tEXt", exif::raw_profile("iptc", located_iptc())))},
        {"png-app1-profile-xmp", Container::Png,
         png_with(png_chunk("tEXt", exif::raw_profile("APP1", std::string("http://ns.adobe.com/"
                                                                          "xap/1.0/\0",
                                                                          29) +
                                                                  located_xmp())))},
        {"png-imagemagick-text", Container::Png, png_with(imagemagick_text_chunks())},
        {"location-schemas", Container::Jpeg, jpeg_with({xmp_app1(other_schemas_xmp())})},
        {"char-reference-namespaces", Container::Jpeg, jpeg_with({xmp_app1(char_reference_xmp())})},
        {"webp", Container::WebP,
         with_carriers(Container::WebP, exif_with_carriers(), located_xmp(), {})},
    };
}

}  // namespace zintavel::testing
