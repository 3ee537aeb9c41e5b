/*
 * Applies a metadata rule to a file copied unchanged, choosing the path by format. A TIFF goes
 * through edit_tiff, whose removal callback decides tag by tag and directory by directory what
 * goes, and gathers the removed tags no rule reads into one warning clause. A GIF goes through
 * gif::edit_blocks, PNG and WebP through the strip functions, a BMP is left as it is, and JPEG or
 * AVIF yields false. CopiedTiff lets edit_tiff work on two descriptors, reading the source and
 * writing the copy, and both public entry points turn an allocation failure into false.
 */
#include "metadata/copy_edit.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "metadata/exif_block.hpp"
#include "metadata/gif_edit.hpp"
#include "metadata/metadata.hpp"
#include "metadata/tiff_edit.hpp"

namespace zintavel {

namespace {

// The tags a TIFF page needs to be shown as it is: its layout, samples,
// compression, colour and page order, the picture data of a Photoshop
// layered file and the colour profile. Strip-all keeps only these.
bool pictures_tag(uint16_t tag) {
    // Each row is an inclusive range of tag numbers; a tag matches when it lies in any row.
    static constexpr uint16_t kRanges[][2] = {
        {254, 259}, {262, 266}, {273, 274}, {277, 284},     {286, 293},     {296, 297},
        {301, 301}, {317, 325}, {330, 330}, {332, 334},     {336, 336},     {338, 342},
        {347, 347}, {512, 521}, {529, 532}, {32995, 32998}, {34675, 34675}, {37724, 37724},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [&](const auto& r) { return tag >= r[0] && tag <= r[1]; });
}

// Tags read here as metadata: the rules remove or edit them by name, so
// removing one needs no word. Any other tag a rule removes is named.
bool metadata_tag(uint16_t tag) {
    // An exact list, searched linearly; unlike pictures_tag it holds no ranges.
    static constexpr uint16_t kTags[] = {
        269,   270,   271,   272,   285,   305,   306,   315,   316,   337,
        700,   18246, 18249, 33432, 33550, 33723, 33922, 34152, 34264, 34377,
        34665, 34735, 34736, 34737, 34853, 40091, 40092, 40093, 40094, 40095,
    };
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

std::string tags_clause(const std::vector<uint16_t>& tags) {
    // For tags {33000, 50000, 50001} this builds "the TIFF tags 33000, 50000 and 50001, which the
    // metadata rule cannot edit"; a single tag takes "tag" and no separator.
    std::string out = tags.size() == 1 ? "the TIFF tag " : "the TIFF tags ";
    for (size_t i = 0; i < tags.size(); ++i)
        out += (i == 0 ? "" : i + 1 == tags.size() ? " and " : ", ") + std::to_string(tags[i]);
    return out + ", which the metadata rule cannot edit";
}

template <typename TiffFile>
bool edit_tiff(TiffFile& file, const MetadataConfig& rule, std::vector<std::string>& left_out) {
    // strip_all and listed are fixed before the callbacks are built, because the lambdas capture
    // them by reference and run inside tiff::edit_tags.
    const bool strip_all = rule.is<MetadataConfig::StripAll>();
    const std::vector<uint16_t> listed = strip_list(rule);
    std::vector<uint16_t> unread;
    tiff::TagRule r;
    // Runs once per tag while edit_tags walks the file, so unread fills during that call and is
    // only final after it returns.
    r.removes = [&](tiff::Directory dir, uint16_t tag) {
        bool goes = false, named = false;
        switch (dir) {
            case tiff::Directory::Page:
                // Private tags no rule reads could hold anything.
                goes = strip_all ? !pictures_tag(tag)
                                 : std::find(listed.begin(), listed.end(), tag) != listed.end() ||
                                       (tag >= 0x8000 && !pictures_tag(tag) && !metadata_tag(tag));
                // Listed and metadata tags are removed by name and need no word, so only the other
                // private tags removed here are named.
                named = goes && !metadata_tag(tag) &&
                        std::find(listed.begin(), listed.end(), tag) == listed.end();
                break;
            case tiff::Directory::Exif:
            case tiff::Directory::Gps:
                goes = strip_all || std::find(listed.begin(), listed.end(), tag) != listed.end();
                break;
            // Interoperability tags are never removed here.
            case tiff::Directory::Interop:
                break;
        }
        if (named && std::find(unread.begin(), unread.end(), tag) == unread.end())
            unread.push_back(tag);
        return goes;
    };
    // Strip-all sets no edit callback; carriers there fall to removes instead.
    if (!strip_all)
        r.edit = [&](tiff::Directory dir, uint16_t tag,
                     std::string_view value) -> std::optional<std::string> {
            // nullopt leaves the tag to removes alone: GPS tags and non-carrier tags are never
            // edited.
            if (dir == tiff::Directory::Gps || !exif::is_carrier_tag(tag)) return std::nullopt;
            // An empty result from carrier_under_rule becomes an empty string, not nullopt.
            return carrier_under_rule(tag, value, rule).value_or(std::string());
        };
    if (!tiff::edit_tags(file, r)) return false;
    // Sorting gives the clause ascending tag numbers whatever order the directories were walked
    // in.
    std::sort(unread.begin(), unread.end());
    if (!unread.empty()) left_out.push_back(tags_clause(unread));
    return true;
}

bool edit_gif(std::string& file, const MetadataConfig& rule, std::vector<std::string>& left_out) {
    gif::BlockRule r;
    // Strip-all drops comments and sets no XMP edit; otherwise the XMP packet is rewritten under
    // the rule.
    r.drop_comments = rule.is<MetadataConfig::StripAll>();
    if (!r.drop_comments)
        r.edit_xmp = [&](std::string_view packet) {
            return carrier_under_rule(exif::kTagXmp, packet, rule);
        };
    auto edited = gif::edit_blocks(file, r);
    if (!edited) return false;
    // The file is replaced only after edit_blocks succeeded.
    file = std::move(edited->file);
    for (std::string& what : edited->left_out)
        left_out.push_back("the " + what + ", which the metadata rule cannot edit");
    return true;
}

// A copy being edited: its bytes read from the source it was copied from
// (each is read before it is written, if at all) and written into the copy.
class CopiedTiff final : public tiff::File {
  public:
    CopiedTiff(int source, int copy, uint64_t size) : source_(source), copy_(copy), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t at, char* out, size_t n) const override {
        // Compared as n > size_ - at, so at + n cannot overflow.
        if (at > size_ || n > size_ - at) return false;
        while (n > 0) {
            // Short reads continue from where they stopped; EINTR is retried, while end of file or
            // any other error fails the read.
            const ssize_t got = ::pread(source_, out, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            n -= static_cast<size_t>(got);
            at += static_cast<uint64_t>(got);
        }
        return true;
    }
    bool write(uint64_t at, std::string_view b) override {
        while (!b.empty()) {
            // Short writes continue likewise; a zero or failed write ends with false.
            const ssize_t put = ::pwrite(copy_, b.data(), b.size(), static_cast<off_t>(at));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            b.remove_prefix(static_cast<size_t>(put));
            at += static_cast<uint64_t>(put);
        }
        return true;
    }

  private:
    int source_, copy_;
    uint64_t size_;
};

bool edit_in(std::string& file, ImageFormat format, const MetadataConfig& rule,
             std::vector<std::string>& left_out) {
    switch (format) {
        case ImageFormat::Tiff:
            return edit_tiff(file, rule, left_out);
        case ImageFormat::Gif:
            return edit_gif(file, rule, left_out);
        case ImageFormat::Png:
        case ImageFormat::WebP: {
            const auto c =
                format == ImageFormat::Png ? exif::Container::Png : exif::Container::WebP;
            // Strip-all needs no warning clauses, so left_out is not passed.
            if (rule.is<MetadataConfig::StripAll>()) return strip_all_metadata(file, c);
            // PNG text of keywords no rule reads is left out, and named.
            std::vector<std::string> vendor_segments;
            return strip_selective_metadata(file, c, rule, vendor_segments, left_out);
        }
        case ImageFormat::Bmp:
            // Nothing but pixels and a colour profile.
            return true;
        // JPEG and AVIF are not edited in their own container here and report false.
        case ImageFormat::Jpeg:
        case ImageFormat::Avif:
            break;
    }
    return false;
}

}  // namespace

bool edit_copied_tiff(int source, int copy, uint64_t size, const MetadataConfig& rule,
                      std::vector<std::string>& left_out) {
    // Only bad_alloc is caught; any other exception reaches the caller.
    try {
        CopiedTiff file(source, copy, size);
        return edit_tiff(file, rule, left_out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool edit_copied_metadata(std::string& file, ImageFormat format, const MetadataConfig& rule,
                          std::vector<std::string>& left_out) {
    try {
        return edit_in(file, format, rule, left_out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace zintavel
