/*
 * Finds font bytes for text watermarks. It walks the configured folders for a file whose
 * lower-cased name contains the requested family, and otherwise falls back to the first readable
 * default file. Family hits are kept in a mutex-guarded map keyed by the lower-cased family. The
 * default is loaded through std::call_once, so repeated calls share the same bytes. The walk uses
 * POSIX stat, opendir and readdir, and is bounded in depth and path count.
 */
#include "operations/fonts.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "base/text.hpp"
#include "storage/file_io.hpp"

namespace zintavel::operations {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxPaths = 9999;
// Far above any real font file.
constexpr uint64_t kMaxFontBytes = uint64_t{256} << 20;

// A name that is not valid UTF-8 becomes empty, which is_candidate rejects as shorter than four
// bytes.
std::string lower_file_name(const fs::path& p) {
    std::string name = p.filename().native();
    if (!is_valid_utf8(name)) return {};
    return unicode_lower(name);
}

bool is_candidate(const std::string& name, const std::string& key) {
    const auto ends_with = [&](std::string_view suf) {
        return name.size() >= suf.size() &&
               name.compare(name.size() - suf.size(), suf.size(), suf) == 0;
    };
    // The name is lower-cased, so .TTF and .OTF match as well.
    if (name.size() < 4 || name.find(key) == std::string::npos) return false;
    if (!ends_with(".ttf") && !ends_with(".otf")) return false;
    const bool regular = name.find("regular") != std::string::npos;
    const bool styled =
        name.find("bold") != std::string::npos || name.find("italic") != std::string::npos;
    // Styled faces are skipped unless they also say regular. With key dejavu, dejavusans.ttf
    // passes and dejavusans-bold.ttf does not.
    return regular || !styled;
}

// Regular files only, opened without waiting for a writer: a FIFO named
// like a font would otherwise block the worker for ever.
std::optional<std::string> read_bytes(const fs::path& p) {
    auto r = storage::read_file(p, kMaxFontBytes);
    if (!r) return std::nullopt;
    return std::move(*r);
}

ZintavelError no_font() {
    return ZintavelError::Processing{"watermark", "No system font found for text watermark"};
}

}  // namespace

void walkdir_depth_inner(const fs::path& folder, unsigned depth, std::vector<fs::path>& list) {
    // depth counts this folder as one level, so depth 1 lists only its own files.
    if (depth == 0 || list.size() > kMaxPaths) return;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // The check runs before each entry, so the list ends with at most 10000 paths.
    while (list.size() <= kMaxPaths) {
        dirent* e = ::readdir(dir);
        if (!e) break;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        fs::path p = folder / e->d_name;
        struct stat est;
        // Symbolic links are followed; entries that cannot be read are skipped.
        if (::stat(p.c_str(), &est) != 0) {
            // lstat still succeeds for a dangling link, which is then listed as a file; opening it
            // later fails, and read_bytes skips it.
            if (::lstat(p.c_str(), &est) != 0) continue;
        }
        if (S_ISDIR(est.st_mode))
            walkdir_depth_inner(p, depth - 1, list);
        else
            list.push_back(std::move(p));
    }
    ::closedir(dir);
}

FontLocator::FontLocator(std::vector<fs::path> folders, std::vector<fs::path> default_files)
    : folders_(std::move(folders)), default_files_(std::move(default_files)) {}

Result<FontBytes> FontLocator::find_system_font(const std::optional<std::string>& family) {
    if (family && !family->empty()) {
        const std::string key = unicode_lower(*family);
        {
            std::lock_guard lock(cache_lock_);
            // The lock covers only this lookup. The walk below runs unlocked, so two threads
            // missing the same family may both walk, and the later insert replaces the earlier
            // one.
            if (auto it = font_cache_.find(key); it != font_cache_.end()) return it->second;
        }
        // Misses are not cached, so a family with no match walks the folders again on every call.
        std::vector<fs::path> files;
        for (const auto& folder : folders_)
            walkdir_depth_inner(folder, 5, files);
        // The first candidate that reads successfully wins. The order comes from readdir and is
        // set by the filesystem, so with several matches the chosen file is not fixed.
        for (const auto& f : files) {
            if (!is_candidate(lower_file_name(f), key)) continue;
            auto bytes = read_bytes(f);
            if (!bytes) continue;
            auto shared = std::make_shared<const std::string>(std::move(*bytes));
            std::lock_guard lock(cache_lock_);
            font_cache_[key] = shared;
            return shared;
        }
    }
    // This runs once per locator even if no default file is readable. default_font_ then stays
    // empty, and every later fallback returns no_font without retrying.
    std::call_once(default_once_, [this] {
        for (const auto& f : default_files_) {
            if (auto bytes = read_bytes(f)) {
                default_font_ = std::make_shared<const std::string>(std::move(*bytes));
                return;
            }
        }
    });
    if (default_font_) return default_font_;
    return std::unexpected(no_font());
}

FontLocator& system_fonts() {
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    static FontLocator instance(
        {"/usr/share/fonts", "/usr/local/share/fonts"},
        {
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/TTF/DejaVuSans.ttf",
            "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
            "/usr/share/fonts/noto/NotoSans-Regular.ttf",
        });
    return instance;
}

}  // namespace zintavel::operations
