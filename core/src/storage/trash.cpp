#include "storage/trash.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/text.hpp"
#include "storage/file_io.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

// The longest file name most file systems allow.
constexpr size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

// "%XX" for every byte outside the unreserved set and "/".
std::string url_escaped(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

ZintavelError trash_error(const fs::path& path, int e) {
    return ZintavelError::io_text("cannot move " + display_path(path) +
                                  " to the trash: " + io_error_text(e));
}

// The trash for a file on device `dev`: the home trash when it lies on the
// same file system, else the per-user trash at the top of the file's mount.
std::optional<fs::path> trash_for(const fs::path& file, dev_t dev) {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path home_trash;
    if (data && fs::path(data).is_absolute())
        home_trash = fs::path(data) / "Trash";
    else if (const char* home = std::getenv("HOME"); home && *home)
        home_trash = fs::path(home) / ".local/share/Trash";
    if (!home_trash.empty()) {
        std::error_code ec;
        fs::create_directories(home_trash / "files", ec);
        fs::create_directories(home_trash / "info", ec);
        struct stat st;
        if (::stat(home_trash.c_str(), &st) == 0 && st.st_dev == dev) return home_trash;
    }
    // The mount's top: the highest folder still on the same device.
    fs::path top = file.parent_path();
    for (fs::path up = top.parent_path(); up != top; up = top.parent_path()) {
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        top = up;
    }
    const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
    for (const fs::path& dir : {trash, trash / "files", trash / "info"})
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st;
    if (::lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    return trash;
}

// The trash layout by hand, for a name whose info file would pass the name
// limit: the file goes to the trash under a shortened name while its info
// file keeps the real path, so restoring puts it back where it was.
Result<void> trash_with_short_name(const fs::path& path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    if (ec) return std::unexpected(ZintavelError::io(ec));
    struct stat st;
    if (::lstat(abs.c_str(), &st) != 0) return std::unexpected(trash_error(abs, errno));
    const auto trash = trash_for(abs, st.st_dev);
    if (!trash) return std::unexpected(trash_error(abs, EACCES));

    const std::string name = abs.filename().native();
    const auto dot = name.rfind('.');
    std::string ext = dot != std::string::npos && dot > 0 ? name.substr(dot) : std::string();
    if (ext.size() > 16) ext.clear();
    const size_t room = kNameMax - kInfoSuffix.size() - ext.size() - 6;  // "~NNNNN"
    const std::string stem = utf8_prefix(name.substr(0, name.size() - ext.size()), room);

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info =
        "[Trash Info]\nPath=" + url_escaped(abs.native()) + "\nDeletionDate=" + date + "\n";

    for (int n = 1; n < 100000; ++n) {
        const std::string short_name = stem + "~" + std::to_string(n) + ext;
        const fs::path info_path = *trash / "info" / (short_name + std::string(kInfoSuffix));
        const int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(trash_error(abs, errno));
        }
        const auto written = storage::write_all(fd, info);
        ::close(fd);
        const fs::path target = *trash / "files" / short_name;
        if (written || ::rename(abs.c_str(), target.c_str()) != 0) {
            const int e = written ? written.value() : errno;
            ::unlink(info_path.c_str());
            return std::unexpected(trash_error(abs, e));
        }
        return {};
    }
    return std::unexpected(trash_error(abs, EEXIST));
}

}  // namespace

Result<void> move_to_trash(const fs::path& path) {
    if (path.filename().native().size() + kInfoSuffix.size() > kNameMax)
        return trash_with_short_name(path);
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok) return {};
    std::string text = error ? error->message : "unknown trash error";
    if (error) g_error_free(error);
    return std::unexpected(ZintavelError::io_text(std::move(text)));
}

}  // namespace zintavel
