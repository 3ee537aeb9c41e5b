#include "preview/thumbnail_pool.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

#include "base/types.hpp"
#include "engine/executor.hpp"
#include "image/loader.hpp"
#include "operations/resize.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;

namespace {

// Thumbnails are a glance: a source bigger than this many decoded bytes
// gets the placeholder rather than a working set the size of a poster.
constexpr size_t kMaxThumbnailSourceBytes = size_t{192} << 20;
constexpr uintmax_t kMaxFileBytes = uintmax_t{256} << 20;

ZintavelError load_error(const fs::path& path, std::string text) {
    return ZintavelError(ZintavelError::ImageLoad{path, std::move(text)});
}

Result<Image> decode_for_thumbnail(const fs::path& path, uint32_t side) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(load_error(path, "not a regular file"));
    if (static_cast<uintmax_t>(st.st_size) > kMaxFileBytes)
        return std::unexpected(load_error(path, "file too large for a thumbnail"));
    const auto ext = file_extension(path);
    const auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
    if (!format) return std::unexpected(load_error(path, "no decoder for this format"));
    const ImageLoader loader;
    if (*format == ImageFormat::Jpeg) {
        // Decoded at 1/2..1/8 scale, never below the thumbnail's size.
        auto scaled = loader.load_scaled(path, [side](Dimensions full) {
            const double s =
                std::min(1.0, static_cast<double>(side) /
                                  std::max<uint32_t>(1, std::max(full.width, full.height)));
            return Dimensions{static_cast<uint32_t>(full.width * s),
                              static_cast<uint32_t>(full.height * s)};
        });
        if (!scaled) return std::unexpected(scaled.error());
        return std::move(scaled->image);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(load_error(path, "cannot open"));
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return std::unexpected(load_error(path, "cannot read"));
    return loader.decode(bytes, *format, path, kMaxThumbnailSourceBytes);
}

}  // namespace

Result<ThumbnailPixels> make_thumbnail(const fs::path& path, uint32_t side) {
    try {
        auto image = decode_for_thumbnail(path, side);
        if (!image) return std::unexpected(image.error());
        const ResizeConfig fit = ResizeConfig::FitInBox{{side, side}, true};
        auto small = resize_image_with_algorithm(std::move(*image), fit, ResizeAlgorithm::Bilinear);
        if (!small) return std::unexpected(small.error());
        auto rgba = small->layout() == PixelLayout::Rgba8 ? std::move(*small) : small->to_rgba8();
        if (!rgba) return std::unexpected(load_error(path, "out of memory"));
        ThumbnailPixels out;
        out.width = rgba->width();
        out.height = rgba->height();
        out.rgba.assign(rgba->data(), rgba->data() + rgba->size_bytes());
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(load_error(path, "out of memory"));
    } catch (const std::exception& e) {
        return std::unexpected(load_error(path, e.what()));
    }
}

ThumbnailPool::ThumbnailPool(size_t threads) {
    if (threads == 0)
        threads = std::clamp<size_t>(PipelineExecutor::available_parallelism() / 2, 1, 4);
    for (size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers; with none, requests wait forever as placeholders
        }
    }
}

ThumbnailPool::~ThumbnailPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    ready_.notify_all();
    for (auto& t : threads_)
        t.join();
}

uint64_t ThumbnailPool::request(fs::path path) {
    uint64_t ticket;
    {
        std::lock_guard lock(mutex_);
        ticket = next_ticket_++;
        queue_.push_back({ticket, std::move(path)});
    }
    ready_.notify_one();
    return ticket;
}

void ThumbnailPool::withdraw(uint64_t ticket) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [ticket](const Job& j) { return j.ticket == ticket; });
}

void ThumbnailPool::promote(const std::vector<uint64_t>& tickets) {
    if (tickets.empty()) return;
    std::lock_guard lock(mutex_);
    std::deque<Job> front;
    // Taken from the back: the first ticket given ends up last in the queue.
    for (auto t = tickets.rbegin(); t != tickets.rend(); ++t) {
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [&](const Job& j) { return j.ticket == *t; });
        if (it == queue_.end()) continue;
        front.push_back(std::move(*it));
        queue_.erase(it);
    }
    for (auto& j : front)
        queue_.push_back(std::move(j));
}

std::vector<ThumbnailPool::Done> ThumbnailPool::take_finished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

size_t ThumbnailPool::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void ThumbnailPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.back());
            queue_.pop_back();
        }
        Done done{job.ticket, std::nullopt};
        if (auto pixels = make_thumbnail(job.path)) done.pixels = std::move(*pixels);
        std::lock_guard lock(mutex_);
        try {
            finished_.push_back(std::move(done));
        } catch (...) {
            // The cell keeps its placeholder.
        }
    }
}

}  // namespace zintavel::gtk
