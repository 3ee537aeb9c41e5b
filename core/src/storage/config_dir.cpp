/*
 * Finds the configuration folder from the environment and the account database, and guards its
 * last fall-back. When neither an absolute `XDG_CONFIG_HOME` nor a home folder is available, the
 * folder lands under TMPDIR or /tmp, which other users can also write to. For folders inside that
 * fall-back, `ensure_dir` creates it with mode 0700, and `check_config_dir` refuses it unless it
 * is a directory owned by the current user.
 */
#include "storage/config_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zintavel::storage {

namespace fs = std::filesystem;

std::optional<std::string> account_home() {
    // sysconf gives -1 when the system sets no limit; 16384 bytes is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw, *result = nullptr;
    // ERANGE means the buffer was too small, so it doubles (16384, 32768 and so on) until the
    // lookup fits or the size reaches 1 MiB.
    while (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    // An empty home entry counts as none.
    if (result && result->pw_dir && *result->pw_dir) return std::string(result->pw_dir);
    return std::nullopt;
}

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool env_set(const char* name) {
    return std::getenv(name) != nullptr;
}

std::string home_dir() {
    // A HOME that is set but empty falls through to the account entry.
    std::string home = env("HOME");
    if (!home.empty()) return home;
    return account_home().value_or(std::string());
}

fs::path temp_base() {
    return env_set("TMPDIR") ? fs::path(env("TMPDIR")) : fs::path("/tmp");
}

}  // namespace

fs::path default_config_dir() {
    const std::string xdg = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rule requires.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "zintavel";
    const std::string home = home_dir();
    if (!home.empty()) return fs::path(home) / ".config" / "zintavel";
    return temp_base() / "zintavel";
}

bool is_temp_fallback(const fs::path& dir) {
    // The comparison is purely lexical and touches no file, so another spelling that reaches the
    // same folder through a link does not match.
    return dir.lexically_normal() == (temp_base() / "zintavel").lexically_normal();
}

Result<void> check_config_dir(const fs::path& path) {
    const fs::path dir = default_config_dir();
    if (!is_temp_fallback(dir)) return {};
    // Only paths inside the fall-back directory are concerned.
    auto rel = path.lexically_normal().lexically_relative(dir.lexically_normal());
    if (rel.empty() || *rel.begin() == "..") return {};
    struct stat st;
    // lstat makes a link at this place show up as a link, which the S_ISDIR test then refuses. A
    // missing folder passes, because `ensure_dir` creates it.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(ZintavelError::last_os_error());
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::unexpected(ZintavelError(ZintavelError::Config{
            "configuration directory " + dir.string() + " is not a private folder of this user"}));
    return {};
}

Result<void> ensure_dir(const fs::path& folder) {
    const fs::path dir = default_config_dir();
    if (is_temp_fallback(dir)) {
        auto rel = folder.lexically_normal().lexically_relative(dir.lexically_normal());
        if (!rel.empty() && *rel.begin() != "..") {
            std::error_code ec;
            // mkdir creates only one level, so the parents come first. Their error is ignored
            // because mkdir then reports it.
            fs::create_directories(dir.parent_path(), ec);
            // An existing folder is accepted here, but the check on the next lines then verifies
            // its type and owner.
            if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
                return std::unexpected(ZintavelError::last_os_error());
            if (auto ok = check_config_dir(folder); !ok) return ok;
        }
    }
    std::error_code ec;
    // An existing folder is not an error for create_directories.
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ZintavelError::io(ec));
    return {};
}

}  // namespace zintavel::storage
