// A folder held open: files are made, tested, named and removed relative to
// it, so they land in that folder whatever its path comes to lead to (a
// folder renamed away and a link put in its place moves nothing).
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace zintavel::storage {

class OpenFolder {
  public:
    // The folder at `path` ("." when empty). With `follow`, links on the way
    // and at its end are followed; without, a link at its end gives ELOOP.
    static std::expected<OpenFolder, std::error_code> open(const std::filesystem::path& path,
                                                           bool follow);

    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&&) = delete;
    OpenFolder(const OpenFolder&) = delete;
    ~OpenFolder();

    int fd() const { return fd_; }
    // The path it was opened by, for messages and reports.
    const std::filesystem::path& path() const { return path_; }

    // The folder `relative` below this one (a path of plain names), made
    // where missing, none of its parts followed as a link: a link there
    // gives ELOOP, a file ENOTDIR, and nothing is made through either.
    std::expected<OpenFolder, std::error_code> make_below(
        const std::filesystem::path& relative) const;

  private:
    OpenFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace zintavel::storage
