// The folder watcher: one thread per started folder reports each new image
// file, once it is complete, over a channel the front end reads.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "base/variant_record.hpp"
#include "records/watch_folder.hpp"

namespace zintavel::watcher {

struct WatchEventVariants {
    // A regular file with an image extension was written and closed, or
    // moved in: the watched path joined with its location below it.
    struct NewImage {
        std::filesystem::path path;
    };
    // Watching the folder failed; the watcher's thread has ended.
    struct Error {
        std::string text;
    };
    using Variant = std::variant<NewImage, Error>;
};

class WatchEvent : public VariantRecord<WatchEventVariants> {
  public:
    using VariantRecord::VariantRecord;
};

class FolderWatcher {
  public:
    FolderWatcher() : running_(std::make_shared<std::atomic<bool>>(false)) {}

    // Starts a thread watching `folder.path` (and every folder below it when
    // recursive) that sends into `events`. A missing path is a Config error
    // and starts nothing; a failure to subscribe arrives later as an Error
    // event.
    Result<void> start(const WatchFolder& folder, Sender<WatchEvent> events) const;

    // Every thread this watcher started ends within 500 ms.
    void stop() const { running_->store(false); }

    bool running() const { return running_->load(); }

  private:
    // Shared with every thread started; outlives the watcher when needed.
    std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace zintavel::watcher
