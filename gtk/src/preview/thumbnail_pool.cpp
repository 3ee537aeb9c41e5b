#include "preview/thumbnail_pool.hpp"

#include <algorithm>
#include <system_error>

#include "image/loader.hpp"
#include "operations/resize.hpp"

namespace zintavel::gtk::preview {

namespace {
Dimensions shorter_side_to(Dimensions full, uint32_t edge) {
    if (full.width == 0 || full.height == 0) return full;
    const uint32_t shorter = std::min(full.width, full.height);
    if (shorter <= edge) return full;
    const double s = static_cast<double>(edge) / shorter;
    return {std::max(1u, static_cast<uint32_t>(full.width * s + 0.5)),
            std::max(1u, static_cast<uint32_t>(full.height * s + 0.5))};
}
}  // namespace

SharedPixels load_thumbnail(const std::filesystem::path& path, uint32_t edge) {
    try {
        auto loaded = ImageLoader().load_scaled(
            path, [edge](Dimensions full) { return shorter_side_to(full, edge); });
        if (!loaded) return nullptr;
        const Dimensions target = shorter_side_to(loaded->full, edge);
        auto small = resize_image_with_algorithm(std::move(loaded->image),
                                                 ResizeConfig(ResizeConfig::Exact{target}),
                                                 ResizeAlgorithm::Bilinear);
        if (!small) return nullptr;
        SharedPixels scaled = display_pixels(*small);
        if (!scaled) return nullptr;
        // The centre square, for a square thumbnail.
        const int side = std::min(scaled->width, scaled->height);
        auto square = std::make_shared<DisplayPixels>();
        square->width = square->height = side;
        square->stride = side * 4;
        square->data.resize(static_cast<size_t>(square->stride) * side);
        const int x0 = (scaled->width - side) / 2, y0 = (scaled->height - side) / 2;
        for (int y = 0; y < side; ++y)
            std::copy_n(scaled->data.data() + static_cast<size_t>(y0 + y) * scaled->stride + x0 * 4,
                        square->stride, square->data.data() + static_cast<size_t>(y) * square->stride);
        return square;
    } catch (...) {
        return nullptr;
    }
}

ThumbnailPool::ThumbnailPool(unsigned threads, uint32_t edge)
    : ThumbnailPool(threads, edge, make_channel<Done>()) {}

ThumbnailPool::ThumbnailPool(unsigned threads, uint32_t edge,
                             std::pair<Sender<Done>, Receiver<Done>> channel)
    : thread_count_(std::max(1u, threads)), edge_(edge), sender_(std::move(channel.first)),
      receiver_(std::move(channel.second)) {}

ThumbnailPool::~ThumbnailPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void ThumbnailPool::request(uint64_t batch, const std::vector<std::filesystem::path>& paths) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        for (size_t i = 0; i < paths.size(); ++i)
            queue_.push_back({batch, i, paths[i]});
        // Workers start on first use and stay until the pool goes.
        while (threads_.size() < thread_count_) {
            try {
                threads_.emplace_back([this] { worker(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    wake_.notify_all();
}

bool ThumbnailPool::busy() const {
    std::lock_guard lock(mutex_);
    return running_ > 0 || !queue_.empty();
}

void ThumbnailPool::worker() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        Done done{task.batch, task.slot, task.path, load_thumbnail(task.path, edge_)};
        // Sent before the count drops, so an idle pool has nothing in flight.
        sender_.send(std::move(done));
        std::lock_guard lock(mutex_);
        --running_;
    }
}

}  // namespace zintavel::gtk::preview
