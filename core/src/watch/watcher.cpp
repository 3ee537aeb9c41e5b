#include "watch/watcher.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text.hpp"
#include "base/types.hpp"
#include "watch/discovery.hpp"

namespace zintavel::watcher {

namespace fs = std::filesystem;

namespace {

// How long a wait lasts before the running flag is tested again.
constexpr int kTurnMs = 500;

// Creation is only noted; a file counts once it is closed after writing or
// moved in. Removals forget noted files.
constexpr uint32_t kMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_EXCL_UNLINK;

bool is_hard_link(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

class WatchThread {
  public:
    WatchThread(fs::path root, bool recursive, Sender<WatchEvent> events,
                std::shared_ptr<std::atomic<bool>> running)
        : root_(std::move(root)),
          recursive_(recursive),
          events_(std::move(events)),
          running_(std::move(running)) {}

    void run() {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            events_.send(WatchEvent::Error{io_error_text(errno)});
            return;
        }
        if (int err = subscribe(); err != 0) {
            events_.send(WatchEvent::Error{io_error_text(err)});
            ::close(fd_);
            return;
        }
        loop();
        ::close(fd_);
    }

  private:
    // The root, and with `recursive` every real folder below it. A failure
    // on the root, or running out of watches, fails the subscription;
    // other subfolders that cannot be watched are left out.
    int subscribe() {
        const int wd = ::inotify_add_watch(fd_, root_.c_str(), kMask);
        if (wd < 0) return errno;
        folders_[wd] = root_;
        if (!recursive_) return 0;
        return add_below(root_, false);
    }

    // Watches every folder below `dir` (links not followed). With `report`,
    // image files already there are reported: they arrived with a new
    // subfolder before its watch existed.
    int add_below(const fs::path& dir, bool report) {
        std::vector<fs::path> pending{dir};
        while (!pending.empty()) {
            const fs::path current = std::move(pending.back());
            pending.pop_back();
            std::error_code ec;
            fs::directory_iterator it(current, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                const fs::path child = it->path();
                std::error_code type_ec;
                const auto status = it->symlink_status(type_ec);
                if (type_ec) continue;
                if (fs::is_directory(status)) {
                    if (int err = watch_subfolder(child); err == ENOSPC || err == ENOMEM)
                        return err;
                    pending.push_back(child);
                } else if (report && fs::is_regular_file(status)) {
                    report_found(child);
                }
            }
        }
        return 0;
    }

    int watch_subfolder(const fs::path& dir) {
        const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) return errno;
        folders_[wd] = dir;
        return 0;
    }

    void loop() {
        alignas(inotify_event) char buffer[64 * 1024];
        while (running_->load()) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, kTurnMs);
            if (ready < 0 && errno != EINTR) return;
            if (ready <= 0) {
                // A quiet turn: every event from before a subfolder scan has
                // been read, and a move's two halves arrive together.
                if (ready == 0) forget_moves();
                continue;
            }
            for (;;) {
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                    handle(*ev);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
            }
        }
    }

    // Called after a quiet turn, when a move's two halves would have
    // arrived: folders moved out of the tree stop being watched.
    void forget_moves() {
        scanned_.clear();
        for (const auto& [cookie, move] : moves_) {
            if (!move.folder) continue;
            const std::string prefix = move.from.native() + "/";
            std::erase_if(folders_, [&](const auto& entry) {
                const std::string& dir = entry.second.native();
                if (dir != move.from.native() && !dir.starts_with(prefix)) return false;
                ::inotify_rm_watch(fd_, entry.first);
                return true;
            });
        }
        moves_.clear();
    }

    void handle(const inotify_event& ev) {
        if (ev.mask & IN_IGNORED) {
            folders_.erase(ev.wd);
            return;
        }
        if (ev.len == 0) return;
        const auto folder = folders_.find(ev.wd);
        if (folder == folders_.end()) return;
        const fs::path path = folder->second / fs::path(ev.name);
        const std::string& key = path.native();

        if (ev.mask & IN_MOVED_FROM) {
            // A rename inside the watched tree pairs this with a moved-to
            // event of the same cookie; an image renamed in place is not new.
            const bool pending = created_.erase(key) > 0;
            const bool folder_moved = (ev.mask & IN_ISDIR) != 0;
            const bool seen = folder_moved || (has_image_extension(path) && !pending);
            if (ev.cookie != 0) moves_[ev.cookie] = Move{path, folder_moved, seen};
            scanned_.erase(key);
            reported_.erase(key);
            return;
        }
        bool renamed_inside = false;
        if (ev.mask & IN_MOVED_TO) {
            if (auto from = moves_.find(ev.cookie); from != moves_.end()) {
                renamed_inside = from->second.seen;
                moves_.erase(from);
            }
        }
        if (ev.mask & IN_ISDIR) {
            // A renamed subfolder keeps its watches under the new path; only a
            // new one has files to report.
            if (recursive_ && (ev.mask & (IN_CREATE | IN_MOVED_TO)) && watch_subfolder(path) == 0)
                add_below(path, !renamed_inside);
            return;
        }
        if (ev.mask & IN_DELETE) {
            created_.erase(key);
            scanned_.erase(key);
            reported_.erase(key);
            return;
        }
        // Already reported by the scan of its new subfolder.
        if (scanned_.erase(key) > 0) {
            created_.erase(key);
            return;
        }
        if (ev.mask & IN_CREATE) {
            // A hard link arrives whole, with no close after writing; a file
            // being written was created with one link only.
            if (is_hard_link(path))
                report(path);
            else if (has_image_extension(path))
                created_.insert(key);
        } else if (ev.mask & IN_CLOSE_WRITE) {
            // Also a file written again after it was reported: a writer that
            // closes and later appends has only then finished it.
            created_.erase(key);
            report(path);
        } else if (ev.mask & IN_MOVED_TO) {
            created_.erase(key);
            if (!renamed_inside) report(path);
        }
    }

    // Never a symbolic link, folder, device or pipe: a link planted in a
    // shared folder must not make anyone read what it points to.
    // A file is reported again only when its content may have changed
    // since: a close after writing with the same size and time is no news.
    void report(const fs::path& path) {
        if (!has_image_extension(path)) return;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        const Stamp stamp{st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        auto [it, fresh] = reported_.try_emplace(path.native(), stamp);
        if (!fresh) {
            if (it->second == stamp) return;
            it->second = stamp;
        }
        events_.send(WatchEvent::NewImage{path});
    }

    void report_found(const fs::path& path) {
        if (!has_image_extension(path)) return;
        scanned_.insert(path.native());
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0)
            reported_[path.native()] =
                Stamp{st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        events_.send(WatchEvent::NewImage{path});
    }

    fs::path root_;
    bool recursive_;
    Sender<WatchEvent> events_;
    std::shared_ptr<std::atomic<bool>> running_;
    int fd_ = -1;
    std::unordered_map<int, fs::path> folders_;
    // Image files created and not yet closed after writing.
    std::unordered_set<std::string> created_;
    // Files reported by a subfolder scan whose own events may still follow.
    std::unordered_set<std::string> scanned_;
    struct Stamp {
        ino_t inode;
        off_t size;
        time_t seconds;
        long nanoseconds;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    // What each reported file was when it was reported.
    std::unordered_map<std::string, Stamp> reported_;
    struct Move {
        fs::path from;
        bool folder;
        // A folder, or an image file taken as already reported.
        bool seen;
    };
    // Moved-from events by cookie, waiting for their moved-to half.
    std::unordered_map<uint32_t, Move> moves_;
};

}  // namespace

Result<void> FolderWatcher::start(const WatchFolder& folder, Sender<WatchEvent> events) const {
    struct stat st;
    const bool has_nul = folder.path.native().find('\0') != std::string::npos;
    if (has_nul || ::stat(folder.path.c_str(), &st) != 0)
        return std::unexpected(ZintavelError(
            ZintavelError::Config{"Watch folder does not exist: " + display_path(folder.path)}));
    running_->store(true);
    try {
        std::thread([worker = WatchThread(folder.path, folder.recursive, std::move(events),
                                          running_)]() mutable {
            worker.run();
        }).detach();
    } catch (const std::exception& e) {
        return std::unexpected(ZintavelError(ZintavelError::Processing{"watcher", e.what()}));
    }
    return {};
}

}  // namespace zintavel::watcher
