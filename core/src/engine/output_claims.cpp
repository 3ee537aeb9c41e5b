#include "engine/output_claims.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>

#include "base/text.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

std::string reservation_key(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().native();
}

// Creates `path` exclusively; on success records its identity in `claim`.
bool create_exclusive(const fs::path& path, OutputClaim& claim, const char* content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (content) (void)!::write(fd, content, 1);
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        claim.device = st.st_dev;
        claim.inode = st.st_ino;
    }
    ::close(fd);
    claim.path = path;
    claim.placeholder = true;
    return true;
}

std::string utf8_or(const std::string& s, const char* fallback) {
    return is_valid_utf8(s) ? s : std::string(fallback);
}

fs::path find_unique_claim(const fs::path& path, BatchContext* context, OutputClaim* claim) {
    const std::string stem = utf8_or(path.stem().native(), "output");
    std::string ext = path.extension().native();
    ext = ext.empty() ? std::string("bin") : utf8_or(ext.substr(1), "bin");
    if (path.extension().empty()) ext = "bin";
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    for (int n = 1; n <= 9999; ++n) {
        fs::path candidate = folder / (stem + "_" + std::to_string(n) + "." + ext);
        if (context && !context->try_reserve(candidate)) continue;
        OutputClaim local;
        if (create_exclusive(candidate, claim ? *claim : local, "~")) return candidate;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ms =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    fs::path last = folder / (stem + "_" + std::to_string(ms) + "." + ext);
    if (claim) {
        claim->path = last;
        claim->placeholder = false;
    }
    return last;
}

// True when something is at `p`, links followed: a dangling link counts
// as free.
bool exists_following_links(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

BatchContext::BatchContext(const ProcessingJob& job) {
    sizes_.reserve(job.sources.size());
    for (const auto& src : job.sources) {
        struct stat st;
        if (::stat(src.path.c_str(), &st) == 0) {
            sources_.emplace(st.st_dev, st.st_ino);
            sizes_.push_back(S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : UINT64_MAX);
        } else {
            sizes_.push_back(UINT64_MAX);
        }
    }
}

std::vector<size_t> BatchContext::largest_first() const {
    std::vector<size_t> order(sizes_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sizes_[a] > sizes_[b]; });
    return order;
}

bool BatchContext::is_source(const fs::path& path) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return sources_.contains({st.st_dev, st.st_ino});
}

bool BatchContext::try_reserve(const fs::path& path) {
    std::lock_guard lock(lock_);
    return reserved_.insert(reservation_key(path)).second;
}

bool paths_are_same(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
    if (!ea && !eb) return ca == cb;
    const auto parent_form = [](const fs::path& p) -> std::optional<fs::path> {
        if (!p.has_filename()) return std::nullopt;
        std::error_code ec;
        fs::path parent = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        fs::path cp = fs::canonical(parent, ec);
        if (ec) return std::nullopt;
        return cp / p.filename();
    };
    auto pa = parent_form(a), pb = parent_form(b);
    if (pa && pb) return *pa == *pb;
    return a.native() == b.native();
}

fs::path find_unique_path(const fs::path& path, BatchContext* context) {
    return find_unique_claim(path, context, nullptr);
}

Result<OutputClaim> claim_output(const fs::path& path, OverwriteAction overwrite,
                                 BatchContext& context) {
    OutputClaim claim;
    claim.path = path;
    // A name already held by another image of this batch always moves on to
    // a numbered one: outputs of one batch never replace each other.
    if (!context.try_reserve(path)) {
        find_unique_claim(path, &context, &claim);
        return claim;
    }
    switch (overwrite) {
        case OverwriteAction::Overwrite:
            return claim;
        case OverwriteAction::Skip:
            if (exists_following_links(path) || !create_exclusive(path, claim, nullptr)) {
                claim.skip = true;
                claim.placeholder = false;
            }
            return claim;
        case OverwriteAction::AutoRename:
            if (!exists_following_links(path) && create_exclusive(path, claim, nullptr))
                return claim;
            find_unique_claim(path, &context, &claim);
            return claim;
    }
    return claim;
}

void cleanup_placeholder(const OutputClaim& claim) {
    if (!claim.placeholder) return;
    struct stat st;
    if (::lstat(claim.path.c_str(), &st) != 0) return;
    if (st.st_dev == claim.device && st.st_ino == claim.inode && st.st_size < 2)
        ::unlink(claim.path.c_str());
}

}  // namespace zintavel
