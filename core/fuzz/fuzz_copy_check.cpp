// Arbitrary bytes as a copied source: the structure check of every format
// gives one verdict whatever pieces the bytes come in, and a metadata rule
// applied as the bytes stream writes what the same rule writes on the
// whole file, whenever the main image is whole (a main image that stops in
// its scan data is given its end marker on the way, as on the whole file).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/file_structure.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/jpeg_strip_stream.hpp"
#include "metadata/metadata.hpp"

using namespace zintavel;

namespace {

bool whole(ImageFormat format, std::string_view bytes, size_t piece, int fd) {
    StructureCheck check(format);
    bool ok = true;
    for (size_t at = 0; at < bytes.size() && ok; at += piece)
        ok = check.feed(bytes.substr(at, piece));
    return ok && check.finish(fd);
}

// The rule streamed over `bytes`; empty unless the stream ended whole.
// `end_added`: the stream gave the main image its missing end marker.
std::optional<std::string> streamed(const MetadataConfig& rule, std::string_view bytes,
                                    size_t piece, bool* end_added = nullptr) {
    std::string out;
    JpegStripStream edit(rule, {[&](std::string_view b) {
                                    out.append(b);
                                    return std::error_code();
                                },
                                [&](uint64_t at, std::string_view b) {
                                    if (at + b.size() > out.size()) std::abort();
                                    out.replace(at, b.size(), b);
                                    return std::error_code();
                                }});
    auto status = JpegStripStream::Status::More;
    for (size_t at = 0; at < bytes.size() && status == JpegStripStream::Status::More; at += piece)
        status = edit.take(bytes.substr(at, piece));
    if (edit.finish() != JpegStripStream::Status::Done) return std::nullopt;
    if (end_added) *end_added = edit.end_added();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 61;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const int fd = ::memfd_create("source", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    for (ImageFormat format :
         {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::WebP,
          ImageFormat::Tiff, ImageFormat::Bmp, ImageFormat::Avif})
        if (whole(format, bytes, piece, fd) != whole(format, bytes, bytes.size() + 1, fd))
            std::abort();
    ::close(fd);
    for (const MetadataConfig& rule : {MetadataConfig(MetadataConfig::StripAll{}),
                                       MetadataConfig(MetadataConfig::Custom{.strip_gps = true})}) {
        bool end_added = false;
        const auto in_pieces = streamed(rule, bytes, piece, &end_added);
        if (in_pieces != streamed(rule, bytes, bytes.size() + 1)) std::abort();
        if (!in_pieces) continue;
        std::string file(bytes);
        if (end_added) file += "\xFF\xD9";
        const bool edited = rule.is<MetadataConfig::StripAll>()
                                ? strip_all_metadata(file, exif::Container::Jpeg)
                                : strip_selective_metadata(file, exif::Container::Jpeg, rule);
        if (!edited || file != *in_pieces) std::abort();
    }
    return 0;
}
