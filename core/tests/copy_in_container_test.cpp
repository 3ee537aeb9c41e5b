// A job that only edits metadata copies TIFF, PNG/APNG, WebP and GIF files
// and edits their metadata in the container: every page and frame, the
// compression, colour model, bit depth and losslessness stay. Before, such a
// job re-encoded them: 3 pages became 1, JPEG-compressed TIFF became
// Deflate, CMYK became RGB, animations one frame, lossless WebP lossy and
// 16-bit PNG 8-bit. A pixel operation on a source of several pages or frames
// says that only the first was written.
#include <gif_lib.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <fmt/format.h>

#include <functional>

#include "base/text.hpp"
#include "codec_fixtures.hpp"
#include "exiftool_reader.hpp"
#include "image/png_chunks.hpp"
#include "job_fixture.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Copies the raw bytes into a string, the form the cases' make functions return.
std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Hashes are only compared with other hashes made in the same run, so equal inputs give equal text
// and a changed byte almost surely shows.
std::string hashed(std::string_view bytes) {
    return std::to_string(std::hash<std::string_view>{}(bytes));
}

// Every page's layout, compression, colour model and stored data (strips or
// tiles as written), read with libtiff.
std::string tiff_structure(const fs::path& p) {
    // A file libtiff cannot open gives "unreadable". Otherwise each page adds exactly one entry
    // ending in ';', and the metadata test counts these to know the number of pages.
    TIFF* tif = TIFFOpen(p.c_str(), "r");
    if (!tif) return "unreadable";
    std::string out;
    do {
        uint32_t w = 0, h = 0;
        uint16_t compression = 0, photometric = 0, bits = 0, samples = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        // The defaulted getter fills bits and samples even when the tags are absent, so pages
        // still compare.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        std::string data;
        const bool tiled = TIFFIsTiled(tif);
        const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        uint64_t* sizes = nullptr;
        // libtiff owns the byte-count array. If the tag cannot be read, sizes stays null and no
        // data is hashed for the page.
        TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes);
        for (uint32_t i = 0; i < n && sizes; ++i) {
            const auto size = static_cast<tmsize_t>(sizes[i]);
            std::string chunk(static_cast<size_t>(size), '\0');
            const tmsize_t got = tiled ? TIFFReadRawTile(tif, i, chunk.data(), size)
                                       : TIFFReadRawStrip(tif, i, chunk.data(), size);
            // A short raw read adds "?" in place of the chunk, so a truncated strip or tile
            // changes the hash.
            data += got == size ? chunk : "?";
        }
        // The text holds size, compression, photometric, samples x bits and the hash of the stored
        // bytes. Tags are left out, so editing metadata alone leaves it the same.
        out += fmt::format("page {}x{} c{} p{} {}x{} {};", w, h, compression, photometric, samples,
                           bits, hashed(data));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

// What each TIFF page says of the text tags.
std::string tiff_text_tags(const fs::path& p) {
    TIFF* tif = TIFFOpen(p.c_str(), "r");
    if (!tif) return "unreadable";
    std::string out;
    do {
        const char* make = nullptr;
        const char* artist = nullptr;
        TIFFGetField(tif, TIFFTAG_MAKE, &make);
        TIFFGetField(tif, TIFFTAG_ARTIST, &artist);
        // An absent tag leaves the pointer null and prints as empty, so a page with neither tag
        // gives "[|]".
        out += fmt::format("[{}|{}]", make ? make : "", artist ? artist : "");
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

// The header, the animation chunks and the image data of a PNG, which
// libspng must decode whole (every CRC right).
std::string png_structure(const fs::path& p) {
    const std::string d = testing::slurp(p);
    std::string out;
    std::string data;
    png::ChunkReader walk(d);
    // IHDR is hashed, acTL and fcTL names are listed in file order, and the payloads of every
    // chunk that defines frames are concatenated. Metadata chunks such as eXIf therefore change
    // nothing here.
    while (const auto c = walk.next()) {
        if (c->type == "IHDR") out += "IHDR " + hashed(c->data) + ";";
        if (c->type == "acTL" || c->type == "fcTL") out += std::string(c->type) + ";";
        if (c->type == "IDAT" || c->type == "fdAT" || c->type == "fcTL" || c->type == "acTL")
            data += c->data;
    }
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, d.data(), d.size());
    size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
    std::string pixels(size, '\0');
    // Decoding to SPNG_FMT_PNG keeps the stream's own sample format. Any failure appends "
    // undecodable".
    const int decoded = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_PNG, 0);
    spng_ctx_free(ctx);
    return out + "data " + hashed(data) + (decoded == 0 ? "" : " undecodable");
}

// The canvas, loop and every frame's bitstream and kind (lossless or not).
std::string webp_structure(const fs::path& p) {
    const std::string d = testing::slurp(p);
    // The WebPData only points into d, which must outlive the demuxer.
    const WebPData data{reinterpret_cast<const uint8_t*>(d.data()), d.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return "unreadable";
    std::string out = fmt::format(
        "canvas {}x{} loop {};", WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH),
        WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT), WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT));
    WebPIterator it{};
    // Demux frame numbers start at 1. A still image gives a single frame, so still and animated
    // files share this path.
    if (WebPDemuxGetFrame(demux, 1, &it)) {
        do {
            WebPBitstreamFeatures f{};
            // The kind is the format field WebPGetFeatures reports for the frame's own bitstream,
            // so a lossless frame re-encoded as lossy changes the text.
            WebPGetFeatures(it.fragment.bytes, it.fragment.size, &f);
            out += fmt::format(
                "frame {} at {},{} kind {} {};", it.frame_num, it.x_offset, it.y_offset, f.format,
                hashed({reinterpret_cast<const char*>(it.fragment.bytes), it.fragment.size}));
        } while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);
    return out;
}

// Every frame's place and indices and the looping block, read with giflib.
std::string gif_structure(const fs::path& p) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(p.c_str(), &err);
    if (!gif) return "unreadable";
    std::string out;
    // A failed slurp is marked, but whatever frames were read are still listed.
    if (DGifSlurp(gif) != GIF_OK) out += "damaged;";
    out += fmt::format("screen {}x{};", gif->SWidth, gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        // Each frame's raster holds one index per pixel, width times height in size_t.
        const size_t n = static_cast<size_t>(s.ImageDesc.Width) * s.ImageDesc.Height;
        out += fmt::format("frame {},{} {};", s.ImageDesc.Left, s.ImageDesc.Top,
                           hashed({reinterpret_cast<const char*>(s.RasterBits), n}));
        // giflib attaches extension blocks to the image they precede, so "loops;" appears in the
        // entry of the frame carrying the 11-byte NETSCAPE2.0 application block.
        for (int e = 0; e < s.ExtensionBlockCount; ++e)
            if (s.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
                s.ExtensionBlocks[e].ByteCount == 11 &&
                std::string_view(reinterpret_cast<const char*>(s.ExtensionBlocks[e].Bytes), 11) ==
                    "NETSCAPE2.0")
                out += "loops;";
    }
    DGifCloseFile(gif, &err);
    return out;
}

// Two frames of the same 16x12 picture: an APNG (acTL, fcTL, IDAT, fcTL,
// fdAT).
std::string apng(const std::string& png) {
    // Copies every chunk of the source PNG after a fresh signature, adding the animation chunks
    // around it.
    std::string out(png::kSignature);
    std::string idat;
    png::ChunkReader walk(png);
    // PNG integers are big-endian, most significant byte first.
    const auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const auto fctl = [&](uint32_t seq) {
        // Sequence number, a 16x12 size at offset 0,0, then six fixed bytes. The size is fixed to
        // the 16x12 pictures the cases make, so a different picture size needs a matching change
        // here.
        return be32(seq) + be32(16) + be32(12) + be32(0) + be32(0) +
               std::string("\0\x01\0\x0a\0\0", 6);
    };
    while (const auto c = walk.next()) {
        if (c->type == "IDAT") {
            if (idat.empty()) {
                // Before the first IDAT: acTL for 2 frames with 0 plays, which APNG treats as
                // looping for ever, and fcTL 0, which makes the IDAT the first frame.
                png::append_chunk(out, "acTL", be32(2) + be32(0));
                png::append_chunk(out, "fcTL", fctl(0));
            }
            // All IDAT payloads are joined so the second frame can repeat the whole compressed
            // picture.
            idat += c->data;
            out += c->bytes;
            continue;
        }
        if (c->type == "IEND") {
            // Before IEND, fcTL 1 and one fdAT carrying sequence number 2, so the numbers run 0,
            // 1, 2 across both chunk types and the second frame matches the first.
            png::append_chunk(out, "fcTL", fctl(1));
            png::append_chunk(out, "fdAT", be32(2) + idat);
        }
        out += c->bytes;
    }
    return out;
}

// make builds the source bytes. structure reduces a file to text that must not change when only
// metadata is edited.
struct ContainerCase {
    std::string name;  // with the source's extension
    std::function<std::string()> make;
    std::function<std::string(const fs::path&)> structure;
};

std::vector<ContainerCase> container_cases() {
    const auto rgb = [] { return fixtures::pattern(16, 12, PixelLayout::Rgb8); };
    const auto rgba = [] { return fixtures::pattern(16, 12, PixelLayout::Rgba8); };
    // This XMP packet carries its own GPS and author entries, and only the three-page TIFF carries
    // it. The rules must therefore also clean GPS held in XMP.
    const std::string xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
        "exif:GPSLatitude='48,51.0N' tiff:Artist='Jo'/></rdf:RDF></x:xmpmeta>";
    // Four RGB entries, so frame indices run 0 to 3.
    const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<fixtures::GifFrame> frames;
    // Three 8x6 frames at (0,0), (1,1) and (2,2) on a 12x9 screen. Pixel k of frame i is (k+i)%4,
    // so frame 1 starts 1, 2, 3, 0 and every frame hashes differently.
    for (int i = 0; i < 3; ++i) {
        fixtures::GifFrame f{i, i, 8, 6, std::vector<uint8_t>(48)};
        for (size_t k = 0; k < f.indices.size(); ++k)
            f.indices[k] = static_cast<uint8_t>((k + static_cast<size_t>(i)) % 4);
        frames.push_back(std::move(f));
    }
    return {
        {"pages.tif",
         [=] {
             // Three Deflate pages, each with Make, Artist and the XMP packet.
             return as_text(fixtures::encode_tiff(rgb(), {.compression = COMPRESSION_ADOBE_DEFLATE,
                                                          .pages = 3,
                                                          .make = "Acme",
                                                          .artist = "Jo",
                                                          .xmp = xmp}));
         },
         tiff_structure},
        {"jpeg.tiff",
         [=] {
             // A single tiled page with JPEG compression, which must not come back as another
             // compression.
             return as_text(fixtures::encode_tiff(
                 rgb(),
                 {.tiled = true, .compression = COMPRESSION_JPEG, .make = "Acme", .artist = "Jo"}));
         },
         tiff_structure},
        {"cmyk.tif",
         [=] {
             // The four channels are stored as CMYK ink, which must stay CMYK rather than become
             // RGB.
             return as_text(fixtures::encode_tiff(
                 rgba(),
                 {.compression = COMPRESSION_LZW, .cmyk = true, .make = "Acme", .artist = "Jo"}));
         },
         tiff_structure},
        {"frames.gif",
         [=] { return as_text(fixtures::encode_gif_animated(12, 9, palette, frames)); },
         gif_structure},
        {"frames.webp",
         [=] { return as_text(fixtures::encode_webp_animated(20, 16, rgba(), 2, 3, rgba())); },
         webp_structure},
        {"lossless.webp", [=] { return as_text(fixtures::encode_webp(rgb(), true)); },
         webp_structure},
        {"deep.png",
         [] {
             // 16-bit RGB, which must not drop to 8 bits.
             return as_text(fixtures::encode_png(fixtures::pattern(16, 12, PixelLayout::Rgb16)));
         },
         png_structure},
        {"frames.png", [=] { return apng(as_text(fixtures::encode_png(rgb()))); }, png_structure},
    };
}

class CopyInContainer : public testing::JobTest {};

TEST_F(CopyInContainer, MetadataOnlyJobsKeepEveryPageFrameAndEncoding) {
    // Both the tagging and the reading of tags go through exiftool.
    if (!testing::have_exiftool()) GTEST_SKIP() << "exiftool not installed";
    using M = MetadataConfig;
    // What each rule must keep: StripAll drops both tags, Privacy keeps only Artist, and GPS
    // stripping keeps both. The loop below requires GPS to be gone under every rule.
    struct Rule {
        const char* name;
        MetadataConfig rule;
        bool make_kept, artist_kept;
    };
    const std::vector<Rule> rules = {
        {"strip-all", M::StripAll{}, false, false},
        {"privacy", M::Privacy{}, false, true},
        {"strip-gps", M::Custom{.strip_gps = true}, true, true},
    };
    for (const ContainerCase& c : container_cases()) {
        const fs::path src = source(c.name, c.make());
        // A location, a camera and an author, where exiftool puts them (in
        // a PNG's EXIF block rather than its text chunks).
        const std::string group = c.name.ends_with(".png") ? "-EXIF:" : "-";
        const std::string tagged = testing::exiftool_says(
            "-overwrite_original -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 "
            "-GPSLongitudeRef=E " +
                group + "Make=Acme " + group + "Artist=Jo",
            src);
        // Unless exiftool reports the update, the source lacks the tags and the later checks would
        // prove nothing.
        ASSERT_NE(tagged.find("1 image files updated"), std::string::npos) << c.name << tagged;
        // Taken after tagging, so the comparison shows the job kept the stored data that the
        // tagged source already had.
        const std::string before = c.structure(src);
        const auto source_tags = testing::exiftool_tags("-a", src);
        ASSERT_TRUE(source_tags.contains("GPSLatitude")) << c.name;
        ASSERT_TRUE(source_tags.contains("Make")) << c.name;
        for (const Rule& r : rules) {
            SCOPED_TRACE(c.name + " " + r.name);
            // No pixel operation is requested; in the next test the last argument carries the
            // resize.
            const auto out = run(src, r.name, r.rule, std::nullopt, std::nullopt);
            ASSERT_FALSE(out.output_path.empty());
            // The name and extension stay as given; jpeg.tiff does not become .tif.
            EXPECT_EQ(out.output_path.filename(), fs::path(c.name));
            // Same pages, frames, compression, colour model, depth and stored bytes as the tagged
            // source.
            EXPECT_EQ(c.structure(out.output_path), before);
            const auto tags = testing::exiftool_tags("-a", out.output_path);
            EXPECT_FALSE(tags.contains("Error")) << tags.at("Error");
            for (const auto& [name, value] : tags)
                EXPECT_FALSE(name.starts_with("GPS")) << name << ": " << value;
            EXPECT_EQ(tags.contains("Make"), r.make_kept);
            EXPECT_EQ(tags.contains("Artist"), r.artist_kept);
            // Every page loses what the rule removes, and only that.
            if (c.name.find(".tif") != std::string::npos) {
                std::string want;
                for (char ch : before)
                    if (ch == ';')
                        want += fmt::format("[{}|{}]", r.make_kept ? "Acme" : "",
                                            r.artist_kept ? "Jo" : "");
                EXPECT_EQ(tiff_text_tags(out.output_path), want);
            }
        }
    }
}

// A resize writes one page or frame, and says so; a single-page file says
// nothing.
TEST_F(CopyInContainer, PixelOperationsSayOnlyTheFirstPageOrFrameIsWritten) {
    const auto cases = container_cases();
    // Single-page and single-frame sources must give no such warning, so jpeg.tiff and
    // lossless.webp expect none.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"pages.tif", "only the first of its 3 pages is written"},
        {"frames.gif", "only the first of its 3 frames is written"},
        {"frames.webp", "only the first of its 2 frames is written"},
        {"lossless.webp", ""},
        {"jpeg.tiff", ""},
    };
    for (const auto& [name, warning] : expected) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(cases.begin(), cases.end(),
                                     [&](const ContainerCase& c) { return c.name == name; });
        ASSERT_NE(it, cases.end());
        const fs::path src = source(name, it->make());
        // A fixed 8x6 resize with all metadata kept is a pixel operation, so only the first page
        // or frame can be written.
        const auto out = run(src, "resized", MetadataConfig::KeepAll{}, std::nullopt,
                             ResizeConfig::Exact{Dimensions{8, 6}});
        ASSERT_FALSE(out.output_path.empty());
        // Looks for the first warning holding the phrase; the exact text is compared below.
        const auto said =
            std::find_if(out.warnings.begin(), out.warnings.end(),
                         [](const std::string& w) { return w.find("only the first") != w.npos; });
        if (warning.empty()) {
            EXPECT_EQ(said, out.warnings.end()) << *said;
        } else {
            ASSERT_NE(said, out.warnings.end());
            // The warning names the source path, followed by a colon and the text.
            EXPECT_EQ(*said, display_path(src) + ": " + warning);
        }
    }
}

// AVIF is not edited in place: a rule alone re-encodes it, and says so.
TEST_F(CopyInContainer, AvifUnderARuleSaysItsPictureWasEncodedAnew) {
    const fs::path src = source(
        "a.avif", as_text(fixtures::encode_avif(fixtures::pattern(16, 12, PixelLayout::Rgb8))));
    // A metadata rule alone, with no pixel operation, on an AVIF source.
    const auto out = run(src, "private", MetadataConfig::Privacy{}, std::nullopt, std::nullopt);
    ASSERT_FALSE(out.output_path.empty());
    // Unlike the multi-page warning, this one names the output path, and it must match exactly.
    EXPECT_NE(std::find(out.warnings.begin(), out.warnings.end(),
                        display_path(out.output_path) +
                            ": the metadata rule cannot edit an AVIF file in place, so its "
                            "picture was encoded anew (lossy)"),
              out.warnings.end());
}

}  // namespace
}  // namespace zintavel
