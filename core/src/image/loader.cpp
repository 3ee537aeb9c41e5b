/*
 * Turns an image file path or a byte buffer into a decoded Image. load_scaled reads the whole file
 * with read_file, picks the format from the extension alone, then decodes. JPEG with a minimum
 * size goes to the scaling JPEG decoder, which also reports the full dimensions; every other case
 * goes through decode, which dispatches to that format's decoder. Read errors give the cause
 * Unreadable and an unknown extension gives NotAnImage. A decode error gives Damaged or
 * NotAnImage, depending on whether the bytes start with a known image signature.
 */
#include "image/loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/codecs/decoders.hpp"

namespace zintavel {

namespace {

struct FileBytes {
    // data may hold more bytes than size; only the first size bytes are file contents.
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

class Fd {
  public:
    // Owns the descriptor and closes it on every return path of read_file. A negative value means
    // open failed, and nothing is closed.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

constexpr size_t kMaxFileBytes = ImageLoader::kMaxFileBytes;

// Reads the whole file. A plain read rather than a mapping: a source that
// shrinks while we read (a watched folder) must fail, not raise SIGBUS.
std::expected<FileBytes, std::string> read_file(const std::filesystem::path& path) {
    // Opening a pipe would wait for a writer: only regular files are read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // errno is passed on right after the failing call, before anything else can change it.
    if (fd.get() < 0) return std::unexpected(io_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(io_error_text(errno));
    // Directories, and after them other non-regular files such as devices, sockets and pipes, are
    // turned away after the non-blocking open.
    if (S_ISDIR(st.st_mode)) return std::unexpected(io_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
        return std::unexpected(io_error_text(EFBIG));

    FileBytes out;
    // One byte more than the file size: a 1000-byte file fills 1000 of 1001 bytes. The next read,
    // with one byte of room, returns 0 and ends the loop without growing the buffer.
    size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024;
    out.data.reset(new (std::nothrow) uint8_t[capacity]);
    if (!out.data) return std::unexpected(io_error_text(ENOMEM));
    for (;;) {
        if (out.size == capacity) {
            // The file grew, or is not a regular file: double the buffer, up
            // to a bound, so an endless device cannot exhaust memory.
            if (capacity >= kMaxFileBytes) return std::unexpected(io_error_text(EFBIG));
            // From 1001 the buffer goes to 2002. Once capacity reaches kMaxFileBytes, the read
            // fails with EFBIG instead.
            size_t bigger = capacity * 2;
            std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bigger]);
            if (!grown) return std::unexpected(io_error_text(ENOMEM));
            std::memcpy(grown.get(), out.data.get(), out.size);
            out.data = std::move(grown);
            capacity = bigger;
        }
        ssize_t n = ::read(fd.get(), out.data.get() + out.size, capacity - out.size);
        if (n < 0) {
            // An interrupted read is retried; any other error ends the load.
            if (errno == EINTR) continue;
            return std::unexpected(io_error_text(errno));
        }
        // Zero means end of file. The bytes read so far are the result, even if the file changed
        // size after fstat.
        if (n == 0) break;
        out.size += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace

bool looks_like_an_image(std::span<const uint8_t> b) {
    // Each signature is compared only when the buffer is long enough to hold it at its offset.
    const auto starts = [&](std::string_view magic, size_t at = 0) {
        return b.size() >= at + magic.size() &&
               std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
    };
    // Signatures of JPEG (SOI and a marker), PNG, GIF, WebP (RIFF with WEBP at offset 8), TIFF in
    // both byte orders, BMP, and ISO media files with ftyp at offset 4.
    return starts("\xFF\xD8\xFF") || starts("\x89PNG") || starts("GIF8") ||
           (starts("RIFF") && starts("WEBP", 8)) || starts(std::string_view("II*\0", 4)) ||
           starts(std::string_view("MM\0*", 4)) || starts("BM") || starts("ftyp", 4);
}

namespace {

using LoadCause = ZintavelErrorVariants::LoadCause;

ZintavelError decode_failure(const std::filesystem::path& path, std::string reason,
                             std::span<const uint8_t> bytes) {
    // The decoder's reason is kept, and the cause says whether the bytes at least start like an
    // image.
    return ZintavelError::ImageLoad{
        path, std::move(reason),
        looks_like_an_image(bytes) ? LoadCause::Damaged : LoadCause::NotAnImage};
}

}  // namespace

Result<Image> ImageLoader::load_pixels(const std::filesystem::path& path) const {
    // An empty MinSize asks for no scaling, so every format decodes at full size.
    auto loaded = load_scaled(path, {});
    if (!loaded) return std::unexpected(loaded.error());
    return std::move(loaded->image);
}

Result<ImageLoader::Scaled> ImageLoader::load_scaled(const std::filesystem::path& path,
                                                     const MinSize& min_size) const {
    auto bytes = read_file(path);
    if (!bytes)
        return std::unexpected(
            ZintavelError::ImageLoad{path, std::move(bytes.error()), LoadCause::Unreadable});
    // Only the extension chooses the decoder; the content is not sniffed. A misnamed file
    // therefore reaches the wrong decoder and comes back as a decode failure.
    auto ext = file_extension(path);
    auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
    if (!format)
        return std::unexpected(ZintavelError::ImageLoad{
            path, "The image format could not be determined from the file extension",
            LoadCause::NotAnImage});
    return load_scaled({bytes->data.get(), bytes->size}, *format, path, min_size);
}

Result<ImageLoader::Scaled> ImageLoader::load_scaled(std::span<const uint8_t> data,
                                                     ImageFormat format,
                                                     const std::filesystem::path& path,
                                                     const MinSize& min_size) const {
    if (format == ImageFormat::Jpeg && min_size) {
        Dimensions full;
        // The JPEG decoder may decode at a reduced scale no smaller than min_size, bounded by
        // kMaxPixelBytes, and writes the source's own width and height to full.
        auto out = codecs::decode_jpeg(data, kMaxPixelBytes, min_size, &full, fast_preview);
        if (!out) return std::unexpected(decode_failure(path, std::move(out.error()), data));
        return Scaled{std::move(*out), full};
    }
    auto image = decode(data, format, path);
    if (!image) return std::unexpected(image.error());
    // Without scaling, the decoded size is the full size.
    const Dimensions full{image->width(), image->height()};
    return Scaled{std::move(*image), full};
}

Result<Image> ImageLoader::decode(std::span<const uint8_t> bytes, ImageFormat format,
                                  const std::filesystem::path& path, size_t max_pixel_bytes) const {
    codecs::Decoded out = [&]() -> codecs::Decoded {
        switch (format) {
            case ImageFormat::Jpeg:
                return codecs::decode_jpeg(bytes, max_pixel_bytes);
            case ImageFormat::Png:
                return codecs::decode_png(bytes, max_pixel_bytes);
            case ImageFormat::Gif:
                return codecs::decode_gif(bytes, max_pixel_bytes);
            case ImageFormat::WebP:
                return codecs::decode_webp(bytes, max_pixel_bytes);
            case ImageFormat::Tiff:
                return codecs::decode_tiff(bytes, max_pixel_bytes);
            case ImageFormat::Bmp:
                return codecs::decode_bmp(bytes, max_pixel_bytes);
            case ImageFormat::Avif:
                return codecs::decode_avif(bytes, max_pixel_bytes);
        }
        // Reached only for a format value outside the listed cases.
        return std::unexpected(std::string("Unknown image format"));
    }();
    if (!out) return std::unexpected(decode_failure(path, std::move(out.error()), bytes));
    return std::move(*out);
}

}  // namespace zintavel
