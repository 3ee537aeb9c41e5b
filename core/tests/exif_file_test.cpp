/*
 * Tests reading, writing, replacing and removing EXIF blocks in JPEG, PNG and WebP files, checking
 * that the decoded pixels and the file mode never change. ContainerTest runs each container in
 * both byte orders, and each case works in its own fresh folder. The other tests cover refused and
 * damaged files, and legacy PNG text chunks that carry EXIF, XMP or IPTC as hex profiles. They
 * also check a WebP rewrite that must gain an extended header and a correct RIFF size.
 */
#include "metadata/exif_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "image_fixtures.hpp"

namespace zintavel::exif {
namespace {

namespace fs = std::filesystem;
using testing::decode;
using testing::encode;
using testing::png_chunk;
using testing::slurp;
using testing::spit;
using testing::zlib_compressed;

// Puts one tag in each of the Primary, Exif and Gps IFDs, plus Model. Each count includes the
// trailing NUL: 8 for the 7 characters of the model, 20 for the 19-character date. The explicit
// length passed to std::string keeps that NUL, which a plain C string would drop.
Block sample_block(ByteOrder order) {
    Block b{order, {}};
    b.set_u16(Ifd::Primary, kTagOrientation, 6);
    b.add({kTagModel, kTypeAscii, 8, std::string("Model 5\0", 8), Ifd::Primary});
    b.add({kTagDateTimeOriginal, kTypeAscii, 20, std::string("2024:03:15 14:22:01\0", 20),
           Ifd::Exif});
    // The exiftool test reads this Gps tag back as GPSLatitudeRef and expects "N".
    b.add({0x0001, kTypeAscii, 2, std::string("N\0", 2), Ifd::Gps});
    return b;
}

// One test case: the container to encode and the byte order of the sample block written into it.
struct Param {
    Container container;
    ByteOrder order;
};

// SetUp makes a new folder for every case and TearDown deletes it with its contents, so files from
// one case never reach the next.
class ContainerTest : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override { dir_ = testing::fresh_dir("exif-file"); }
    void TearDown() override { fs::remove_all(dir_); }
    // The name's extension comes from the container, because RefusedPaths shows that read_exif and
    // write_exif accept or refuse a path by its extension.
    fs::path file(const std::string& bytes) {
        auto p = dir_ / ("image." + testing::extension_of(GetParam().container));
        spit(p, bytes);
        return p;
    }
    fs::path dir_;
};

// Six cases: every container, each with both byte orders.
INSTANTIATE_TEST_SUITE_P(Exif, ContainerTest,
                         ::testing::Values(Param{Container::Jpeg, ByteOrder::Little},
                                           Param{Container::Jpeg, ByteOrder::Big},
                                           Param{Container::Png, ByteOrder::Little},
                                           Param{Container::Png, ByteOrder::Big},
                                           Param{Container::WebP, ByteOrder::Little},
                                           Param{Container::WebP, ByteOrder::Big}));

TEST_P(ContainerTest, WriteReadReplaceAndRemoveKeepTheImageDecodable) {
    const auto c = GetParam().container;
    const std::string original = encode(c);
    // The pixels of the untouched image are the reference that every later rewrite must still
    // decode to.
    const auto pixels = decode(c, original);
    ASSERT_TRUE(pixels);
    // The mode is set next so the stat check after the write can show whether the rewritten file
    // kept 0640.
    const fs::path path = file(original);
    ::chmod(path.c_str(), 0640);

    const Block block = sample_block(GetParam().order);
    ASSERT_TRUE(write_exif(path, block));
    auto back = read_exif(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->order, GetParam().order);
    // Each tag is found again with the same value bytes, and the byte order was checked just
    // above.
    for (uint16_t n : {kTagOrientation, kTagModel, kTagDateTimeOriginal, uint16_t{0x0001}}) {
        ASSERT_TRUE(back->find(n)) << n;
        EXPECT_EQ(back->find(n)->value, block.find(n)->value) << n;
    }
    EXPECT_EQ(decode(c, slurp(path)), pixels);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits, dropping the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A second write replaces the block instead of adding another.
    Block other{GetParam().order, {}};
    other.set_u16(Ifd::Primary, kTagOrientation, 3);
    ASSERT_TRUE(write_exif(path, other));
    back = read_exif(path);
    ASSERT_TRUE(back);
    // One tag proves the second block replaced the first, with none of the earlier four tags
    // merged in.
    EXPECT_EQ(back->tags.size(), 1u);
    EXPECT_EQ(back->u16(*back->find(kTagOrientation)), 3);
    EXPECT_EQ(decode(c, slurp(path)), pixels);

    // An empty tag set removes the block.
    ASSERT_TRUE(write_exif(path, Block{}));
    // find_exif fails on the new bytes, so the empty write left no block at all, not an empty one.
    EXPECT_FALSE(find_exif(slurp(path), c));
    EXPECT_EQ(decode(c, slurp(path)), pixels);
}

// A file with no block still reads as success with an empty tag set. Only the start and the end of
// the stderr message are fixed.
TEST_P(ContainerTest, FileWithoutBlockReadsEmptyWithDiagnostics) {
    const fs::path path = file(encode(GetParam().container));
    ::testing::internal::CaptureStderr();
    auto block = read_exif(path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->tags.empty());
    EXPECT_TRUE(err.starts_with("Error during decoding: ")) << err;
    EXPECT_TRUE(
        err.ends_with("\nWARNING: Can't read metadata from file - Create new & empty struct\n"))
        << err;
}

TEST_P(ContainerTest, DamagedFilesAreNeverRewritten) {
    std::string damaged = encode(GetParam().container);
    // Keeping a third of the bytes cuts off the end of the file.
    damaged.resize(damaged.size() / 3);
    if (GetParam().container == Container::Jpeg) damaged[2] = 'x';  // no marker after SOI
    const fs::path path = file(damaged);
    EXPECT_FALSE(write_exif(path, sample_block(GetParam().order)));
    // The bytes are unchanged, so the failed write left nothing behind, not even a partial file.
    EXPECT_EQ(slurp(path), damaged);
}

// An independent reader must agree with what we wrote; runs where exiftool
// is installed.
TEST_P(ContainerTest, ExiftoolAgrees) {
    // command -v exits non-zero when exiftool is not on the PATH, and the test is then skipped.
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool not installed";
    const fs::path path = file(encode(GetParam().container));
    ASSERT_TRUE(write_exif(path, sample_block(GetParam().order)));
    const std::string cmd =
        "exiftool -s3 -n -Orientation -Model -DateTimeOriginal -GPSLatitudeRef '" + path.string() +
        "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    // The expected output is one bare value per line, in the order the tags were asked for.
    // Orientation appears as its number and the NULs do not appear.
    EXPECT_EQ(out, "6\nModel 5\n2024:03:15 14:22:01\nN\n");
}

// The tif, the file with no extension (though it holds a JPEG), the gif, a missing file and a name
// with 0xFF bytes in its extension are all refused by both read and write.
TEST(ExifFile, RefusedPaths) {
    auto dir = testing::fresh_dir("exif-refused");
    spit(dir / "a.tif", "II*\0");
    spit(dir / "noext", testing::encode_jpeg(8, 8));
    spit(dir / "a.gif", "GIF89a");
    const std::vector<fs::path> refused = {dir / "a.tif", dir / "noext", dir / "a.gif",
                                           dir / "missing.jpg",
                                           dir / fs::path(std::string("bad\xFF.jp\xFF"))};
    for (const auto& p : refused) {
        EXPECT_FALSE(read_exif(p)) << p;
        EXPECT_FALSE(write_exif(p, sample_block(ByteOrder::Little))) << p;
    }
    // A refused write leaves the file's bytes as they were.
    EXPECT_EQ(slurp(dir / "a.tif"), std::string("II*\0"));
    // The extension is compared without regard to case.
    spit(dir / "upper.JPEG", testing::encode_jpeg(8, 8));
    EXPECT_TRUE(write_exif(dir / "upper.JPEG", sample_block(ByteOrder::Big)));
    EXPECT_TRUE(read_exif(dir / "upper.JPEG")->find(kTagModel));
    fs::remove_all(dir);
}

TEST(ExifFile, PngLegacyTextChunksAreRead) {
    // The same TIFF bytes are later handed to rewrite, so the legacy chunk and the new eXIf chunk
    // carry one block.
    const std::string tiff = serialise_block(sample_block(ByteOrder::Big));
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string hex;
    // Two lowercase hex digits per byte, with a newline after every 36th byte. A 100-byte payload
    // gives two 72-digit lines and a last line of 56 digits.
    for (size_t i = 0; i < app1.size(); ++i) {
        static const char* digits = "0123456789abcdef";
        hex += digits[static_cast<uint8_t>(app1[i]) >> 4];
        hex += digits[static_cast<uint8_t>(app1[i]) & 15];
        if (i % 36 == 35) hex += '\n';
    }
    const std::string profile = "\nexif\n" + std::to_string(app1.size()) + "\n" + hex + "\n";
    // 22 bytes: the keyword and its NUL terminator.
    const std::string key = std::string("Raw profile type exif\0", 22);
    // The same profile in three chunk types: plain, and compressed behind one or four extra bytes
    // after the key.
    const std::vector<std::pair<const char*, std::string>> chunks = {
        {"tEXt", key + profile},
        {"zTXt", key + std::string(1, '\0') + zlib_compressed(profile)},
        {"iTXt", key + std::string("\1\0\0\0", 4) + zlib_compressed(profile)},
    };
    const std::string png = testing::encode_png(8, 8);
    for (const auto& [type, data] : chunks) {
        // After IHDR (8 signature bytes, 25 chunk bytes).
        const std::string file = png.substr(0, 33) + png_chunk(type, data) + png.substr(33);
        auto raw = find_exif(file, Container::Png);
        ASSERT_TRUE(raw) << type << ": " << raw.error();
        // The raw bytes found in the text chunk must parse as a whole block, not merely be found.
        auto block = parse_block(*raw);
        ASSERT_TRUE(block) << type;
        EXPECT_TRUE(block->find(kTagModel)) << type;

        // Writing turns the legacy form into one eXIf chunk.
        Rewrite r;
        r.exif = tiff;
        auto out = rewrite(file, Container::Png, r);
        ASSERT_TRUE(out);
        // The legacy keyword is gone and an eXIf chunk is present, yet the PNG still decodes.
        EXPECT_EQ(out->find("Raw profile type exif"), std::string::npos);
        EXPECT_NE(out->find("eXIf"), std::string::npos);
        EXPECT_TRUE(decode(Container::Png, *out));
    }
}

TEST(ExifFile, PngXmpIsReadFromBothForms) {
    // Both chunk forms below must yield exactly this packet.
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    // Unlike the EXIF profile, this hex has no line breaks, so the reader must also accept one
    // unbroken line.
    std::string hex;
    for (char ch : packet) {
        static const char* digits = "0123456789abcdef";
        hex += digits[static_cast<uint8_t>(ch) >> 4];
        hex += digits[static_cast<uint8_t>(ch) & 15];
    }
    const std::vector<std::pair<const char*, std::string>> chunks = {
        {"iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet},
        {"zTXt",
         std::string("Raw profile type xmp\0\0", 22) +
             zlib_compressed("\nxmp\n" + std::to_string(packet.size()) + "\n" + hex + "\n")},
    };
    const std::string png = testing::encode_png(8, 8);
    for (const auto& [type, data] : chunks) {
        const std::string file = png.substr(0, 33) + png_chunk(type, data) + png.substr(33);
        EXPECT_EQ(find_xmp(file, Container::Png), packet) << type;
    }
}

// exiftool writes IPTC into PNG as a Photoshop resource block under a
// two-word name ("IPTC profile"), other writers as bare datasets; the
// two-word name once stopped the reader, and every IPTC field was lost.
TEST(ExifFile, PngIptcIsReadFromBothForms) {
    std::string datasets;
    // Each dataset gets five header bytes: two fixed bytes, the dataset number, a zero byte and
    // the text length, so each text must stay under 256 bytes. "Jane IPTC" takes 14 bytes and
    // "Munich" 11, giving 25.
    for (const auto& [dataset, text] : std::initializer_list<std::pair<uint8_t, std::string>>{
             {80, "Jane IPTC"}, {90, "Munich"}}) {
        datasets +=
            {'\x1C', '\x02', static_cast<char>(dataset), '\0', static_cast<char>(text.size())};
        datasets += text;
    }
    // A resource block: eight fixed bytes, a four-byte length set only in its last byte, the
    // datasets, and one pad byte when the length is odd. With 25 bytes of datasets, one pad byte
    // is added.
    std::string resources = std::string("8BIM\x04\x04\0\0", 8);
    resources += {'\0', '\0', '\0', static_cast<char>(datasets.size())};
    resources += datasets;
    if (datasets.size() & 1) resources += '\0';
    // The header holds the two-word name, then the length right-aligned in 8 characters. A newline
    // comes before every 36th byte, including the first. For 25 bytes the size becomes six spaces
    // and "25".
    const auto profile = [](const std::string& data) {
        std::string hex;
        for (size_t i = 0; i < data.size(); ++i) {
            static const char* digits = "0123456789abcdef";
            if (i % 36 == 0) hex += '\n';
            hex += digits[static_cast<uint8_t>(data[i]) >> 4];
            hex += digits[static_cast<uint8_t>(data[i]) & 15];
        }
        std::string size = std::to_string(data.size());
        return "\nIPTC profile\n" + std::string(8 - size.size(), ' ') + size + hex + "\n";
    };
    const std::string key("Raw profile type iptc\0", 22);
    // zTXt carries the resource block and tEXt the bare datasets. Both must come back as the
    // resource block, so the reader wraps bare datasets itself.
    const std::vector<std::pair<const char*, std::string>> chunks = {
        {"zTXt", key + std::string(1, '\0') + zlib_compressed(profile(resources))},
        {"tEXt", key + profile(datasets)},
    };
    const std::string png = testing::encode_png(8, 8);
    for (const auto& [type, data] : chunks) {
        const std::string file = png.substr(0, 33) + png_chunk(type, data) + png.substr(33);
        EXPECT_EQ(find_iptc(file, Container::Png), resources) << type;
    }
}

// Little-endian read of four bytes from at, which the caller keeps within the string: bytes 2C 01
// 00 00 give 300.
uint32_t le32(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} | uint32_t{static_cast<uint8_t>(s[at + 1])} << 8 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 3])} << 24;
}

// A simple lossless WebP must become extended when EXIF is added, with the EXIF flag set.
TEST(ExifFile, WebpGainsExtendedHeaderAndRiffSize) {
    const std::string simple = testing::encode_webp(8, 8);
    ASSERT_EQ(simple.substr(12, 4), "VP8L");
    Rewrite r;
    r.exif = serialise_block(sample_block(ByteOrder::Little));
    auto out = rewrite(simple, Container::WebP, r);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->substr(12, 4), "VP8X");
    EXPECT_TRUE(static_cast<uint8_t>((*out)[20]) & 0x08);  // EXIF flag
    // The RIFF size field excludes the 8 bytes of the RIFF tag and the field itself, so it must
    // equal the whole length minus 8 after the rewrite.
    EXPECT_EQ(le32(*out, 4), out->size() - 8);
    EXPECT_EQ(decode(Container::WebP, *out), decode(Container::WebP, simple));
}

}  // namespace
}  // namespace zintavel::exif
