#include "metadata/orientation.hpp"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <expected>
#include <memory>
#include <utility>

#include "base/byte_order.hpp"
#include "base/text.hpp"
#include "base/types.hpp"
#include "image/codecs/tiff_memory_io.hpp"
#include "image/jpeg_stream.hpp"
#include "image/png_chunks.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/exif_file.hpp"
#include "storage/file_copy.hpp"
#include "storage/file_io.hpp"

namespace zintavel::exif {

OrientationSteps orientation_steps(uint16_t value) {
    using M = OrientationSteps::Mirror;
    static constexpr std::array<OrientationSteps, 9> kTable = {{
        {M::None, 0},         // not a valid value
        {M::None, 0},         // 1
        {M::LeftRight, 0},    // 2
        {M::None, 180},       // 3
        {M::TopBottom, 0},    // 4
        {M::LeftRight, 270},  // 5
        {M::None, 90},        // 6
        {M::LeftRight, 90},   // 7
        {M::None, 270},       // 8
    }};
    return value < kTable.size() ? kTable[value] : OrientationSteps{};
}

OrientationSteps compose(OrientationSteps first, OrientationSteps second) {
    using M = OrientationSteps::Mirror;
    // As a left-right mirror or not, then quarter turns: a top-bottom mirror
    // is a left-right one and a half turn.
    const auto split = [](OrientationSteps s) {
        const int quarters = s.clockwise_degrees / 90 + (s.mirror == M::TopBottom ? 2 : 0);
        return std::pair{s.mirror != M::None, quarters % 4};
    };
    const auto [mirror1, quarters1] = split(first);
    const auto [mirror2, quarters2] = split(second);
    // Turns then a mirror are the mirror then the turns reversed.
    const int quarters = ((mirror2 ? 4 - quarters1 : quarters1) + quarters2) % 4;
    if (mirror1 == mirror2) return {M::None, quarters * 90};
    if (quarters == 2) return {M::TopBottom, 0};
    return {M::LeftRight, quarters * 90};
}

namespace {

// The most of a file's metadata read to find its EXIF block: far more than
// any camera writes, and never the whole of a large file.
constexpr size_t kMetadataBytes = size_t{16} << 20;

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// The baseline TIFF Orientation tag of the first page; `open` opens the
// TIFF with the options given.
template <typename Open>
std::optional<uint16_t> tiff_orientation(Open&& open) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    if (!opts) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), codecs::tiff_io::kMaxDirectoryAlloc);
    std::unique_ptr<TIFF, TiffCloser> tif(open(opts.get()));
    if (!tif) return std::nullopt;
    uint16_t value = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &value) != 1) return std::nullopt;
    return value;
}

// Positioned reads of a file through a window, so a walk over small
// chunk headers costs few system calls.
class Window {
  public:
    explicit Window(int fd) : fd_(fd) {}
    // `n` bytes at `at`, or fewer where the file ends.
    std::string_view get(uint64_t at, size_t n) {
        if (at < start_ || at + n > start_ + data_.size()) {
            data_.resize(std::max(n, kWindow));
            data_.resize(storage::read_at(fd_, at, data_.data(), data_.size()));
            start_ = at;
        }
        const std::string_view d(data_);
        const size_t from = static_cast<size_t>(at - start_);
        return d.substr(std::min(from, d.size()), n);
    }

  private:
    static constexpr size_t kWindow = size_t{64} << 10;
    int fd_;
    uint64_t start_ = 0;
    std::string data_;
};

// A JPEG's segments before its first scan, where its EXIF block is, as a
// JPEG of its own (an end marker after the scan's header). `next` gives
// the file's bytes in turn, none at its end.
template <typename Next>
std::optional<std::string> jpeg_header(Next&& next) {
    jpeg::StreamScanner scan;
    std::string head;
    while (head.size() < kMetadataBytes) {
        const std::optional<std::string_view> piece = next();
        if (!piece || piece->empty()) return std::nullopt;
        const size_t k = scan.scan(*piece);
        head.append(piece->substr(0, k));
        if (scan.failed()) return std::nullopt;
        if (scan.event() == jpeg::StreamScanner::Event::HeadEnd) return head + "\xFF\xD9";
    }
    return std::nullopt;
}

// The same read by position, the file's own offset left alone.
std::optional<std::string> jpeg_header(int fd) {
    std::string buf(size_t{64} << 10, '\0');
    uint64_t at = 0;
    return jpeg_header([&]() -> std::optional<std::string_view> {
        const size_t n = storage::read_at(fd, at, buf.data(), buf.size());
        at += n;
        return std::string_view(buf.data(), n);
    });
}

// A PNG without its image data: the chunks that carry metadata come before
// it or after it.
std::optional<std::string> png_without_pixels(int fd) {
    Window file(fd);
    std::string out(file.get(0, 8));
    if (out != png::kSignature) return std::nullopt;
    for (uint64_t at = 8;;) {
        const std::string_view header = file.get(at, 8);
        if (header.size() < 8) return out;
        const uint64_t whole = 12 + uint64_t{load_u32(header, 0, ByteOrder::Big)};
        // Copied: the window's next read may move the bytes `header` sees.
        const std::string type(header.substr(4, 4));
        if (!std::all_of(type.begin(), type.end(), [](char ch) {
                return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            }))
            return out;
        if (type != "IDAT" && type != "fdAT") {
            if (out.size() + whole > kMetadataBytes) return std::nullopt;
            const std::string_view chunk = file.get(at, static_cast<size_t>(whole));
            out.append(chunk);
            if (chunk.size() < whole || type == "IEND") return out;
        }
        at += whole;
    }
}

// A WebP's EXIF chunk, after the identifier some writers put before the
// block.
std::optional<std::string> webp_exif(int fd) {
    Window file(fd);
    const std::string_view riff = file.get(0, 12);
    if (riff.size() < 12 || riff.substr(0, 4) != "RIFF" || riff.substr(8, 4) != "WEBP")
        return std::nullopt;
    const uint64_t end = 8 + uint64_t{load_u32(riff, 4, ByteOrder::Little)};
    for (uint64_t at = 12; at + 8 <= end;) {
        const std::string_view header = file.get(at, 8);
        if (header.size() < 8) return std::nullopt;
        const uint64_t size = load_u32(header, 4, ByteOrder::Little);
        if (header.substr(0, 4) == "EXIF") {
            if (size > kMetadataBytes) return std::nullopt;
            return std::string(exif_block_of(file.get(at + 8, static_cast<size_t>(size))));
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The EXIF block of the file open as `fd`, read by position within a bound
// whatever the file's size.
std::optional<std::string> read_exif_block(int fd, Container c) {
    std::optional<std::string> found;
    switch (c) {
        case Container::Jpeg:
        case Container::Png: {
            const auto file = c == Container::Jpeg ? jpeg_header(fd) : png_without_pixels(fd);
            if (!file) return std::nullopt;
            auto raw = find_exif(*file, c);
            if (raw) found = std::move(*raw);
            break;
        }
        case Container::WebP:
            found = webp_exif(fd);
            break;
    }
    return found;
}

bool is_tiff(const std::filesystem::path& path) {
    const auto ext = file_extension(path);
    return ext && ImageFormat::from_extension(*ext) == ImageFormat::Tiff;
}

// The Orientation tag of an EXIF block, when it has one.
std::optional<uint16_t> orientation_in(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    auto block = parse_block(*raw);
    if (!block) return std::nullopt;
    const Tag* tag = block->find(kTagOrientation);
    if (!tag) return std::nullopt;
    return block->u16(*tag);
}

}  // namespace

std::optional<uint16_t> read_orientation(const std::filesystem::path& path) {
    if (is_tiff(path))
        return tiff_orientation(
            [&](TIFFOpenOptions* opts) { return TIFFOpenExt(path.c_str(), "rm", opts); });
    // Read quietly: most pictures have no EXIF block, and that is no news.
    const auto container = container_for_path(path);
    if (!container) return std::nullopt;
    auto src = storage::SourceFile::open(path, false);
    if (!src) return std::nullopt;
    return orientation_in(read_exif_block(src->fd(), *container));
}

std::optional<uint16_t> read_orientation(int fd, ImageFormat format) {
    if (format == ImageFormat::Tiff) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::nullopt;
        codecs::tiff_io::FileBytes bytes{fd, static_cast<uint64_t>(st.st_size)};
        return tiff_orientation([&](TIFFOpenOptions* opts) {
            return codecs::tiff_io::open("file", "rm", bytes, opts);
        });
    }
    const auto container = container_for(format);
    if (!container) return std::nullopt;
    return orientation_in(read_exif_block(fd, *container));
}

std::optional<uint16_t> read_orientation(std::string_view file, ImageFormat format) {
    if (format == ImageFormat::Tiff) {
        codecs::tiff_io::MemoryBytes bytes{
            {reinterpret_cast<const uint8_t*>(file.data()), file.size()}};
        return tiff_orientation([&](TIFFOpenOptions* opts) {
            return codecs::tiff_io::open("memory", "rm", bytes, opts);
        });
    }
    const auto container = container_for(format);
    if (!container) return std::nullopt;
    std::optional<std::string> raw;
    if (*container == Container::Jpeg) {
        // Only the segments before the first scan are walked, as from a file.
        const auto head =
            jpeg_header([&, done = false]() mutable -> std::optional<std::string_view> {
                if (done) return std::string_view();
                done = true;
                return file;
            });
        if (!head) return std::nullopt;
        if (auto found = find_exif(*head, Container::Jpeg)) raw = std::move(*found);
    } else if (auto found = find_exif(file, *container)) {
        raw = std::move(*found);
    }
    return orientation_in(raw);
}

bool needs_turning(std::optional<uint16_t> value) {
    return value && *value >= 2 && *value <= 8;
}

std::optional<Image> apply_orientation(const Image& image, uint16_t value) {
    const OrientationSteps steps = orientation_steps(value);
    std::optional<Image> mirrored;
    const Image* src = &image;
    if (steps.mirror != OrientationSteps::Mirror::None) {
        mirrored = steps.mirror == OrientationSteps::Mirror::LeftRight ? image.flip_horizontal()
                                                                       : image.flip_vertical();
        if (!mirrored) return std::nullopt;
        src = &*mirrored;
    }
    switch (steps.clockwise_degrees) {
        case 90:
            return src->rotate90();
        case 180:
            return src->rotate180();
        case 270:
            return src->rotate270();
        default:
            return mirrored ? std::move(mirrored) : image.clone();
    }
}

}  // namespace zintavel::exif
