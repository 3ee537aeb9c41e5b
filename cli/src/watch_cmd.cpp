/*
 * Runs the `watch` subcommand's add, list and remove actions over a JSON list of watch folders
 * kept in watches.json under the default config directory, and hands start to watch_start_with.
 * cmd_watch dispatches on the action variant. add and remove read the whole list with
 * read_watches, change it in memory and write it back through save_watches' atomic write, so an
 * unreadable or unparsable file is never overwritten. Paths are compared lexically, component by
 * component, through components(). load_watches is the forgiving reader that turns any failure
 * into an empty list.
 */
#include "watch_cmd.hpp"

#include <sys/stat.h>

#include <string>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "json/json.hpp"
#include "records/watch_folder_json.hpp"
#include "storage/atomic_write.hpp"
#include "storage/config_dir.hpp"
#include "storage/store_io.hpp"

namespace zintavel::cli {

namespace fs = std::filesystem;

namespace {

// The system's or the library's own text, without the error kind.
std::string plain_text(const ZintavelError& e) {
    // Io and Config errors yield their stored text alone. Any other kind falls back to message().
    if (const auto* io = e.get_if<ZintavelError::Io>()) return io->text;
    if (const auto* config = e.get_if<ZintavelError::Config>()) return config->text;
    return e.message();
}

// Drops empty parts and any "." after the first part. So "a/./b/" gives [a, b] and matches "a/b".
// A leading "." is kept, so "./a" does not match "a", and ".." is kept as written.
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> out;
    for (const fs::path& part : p) {
        if (part.empty() || (part == "." && !out.empty())) continue;
        out.push_back(part);
    }
    return out;
}

// The canonical absolute form when the system can resolve it, else as given.
fs::path resolved(const fs::path& p) {
    // canonical fails when the path does not exist or cannot be resolved. The path is then
    // returned unchanged, possibly relative.
    std::error_code ec;
    auto canonical = fs::canonical(p, ec);
    return ec ? p : canonical;
}

fs::path watches_file() {
    return watch_config_dir() / "watches.json";
}

// Writes the list; prints the failure and returns false.
bool save_watches(const fs::path& file, const std::vector<WatchFolder>& list, Console& console) {
    // Three steps, each printing its own message and returning false at the first failure:
    // serialize, get the write target, write. Nothing reaches the file if an earlier step fails.
    auto text = json::to_string(list);
    if (!text) {
        console.err << "Failed to serialize watch config: " << text.error().text() << "\n";
        return false;
    }
    auto target = storage::save_target(file);
    if (!target) {
        console.err << "Failed to write watch config: " << plain_text(target.error()) << "\n";
        return false;
    }
    // A non-zero error_code means the write failed. It is wrapped as an Io error so plain_text
    // prints only the system's text.
    if (auto ec = storage::atomic_write(*target, *text)) {
        console.err << "Failed to write watch config: " << plain_text(ZintavelError::io(ec))
                    << "\n";
        return false;
    }
    return true;
}

// The preset is checked first, then the folder, then the stored list, so an unknown preset fails
// before the disk is touched. The stored path is the resolved one.
int add(const WatchAdd& a, Console& console) {
    if (!report_preset_lookup(a.preset, lookup_preset(a.preset, user_presets()), console.err))
        return 1;
    const fs::path path = resolved(a.path);
    struct stat st;
    // stat follows symbolic links, so a link to a directory is accepted. The messages echo the
    // path as typed.
    if (::stat(path.c_str(), &st) != 0) {
        console.err << "Watch folder does not exist: " << a.path << "\n";
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        console.err << "Watch path is not a directory: " << a.path << "\n";
        return 1;
    }
    const fs::path file = watches_file();
    // A list that cannot be read is never replaced: its watches would be lost.
    auto list = read_watches(file);
    if (!list) {
        // An Io error means the file could not be read. Any other error, such as the Config one
        // from JSON, is reported as a parse failure.
        const bool unreadable = list.error().is<ZintavelError::Io>();
        console.err << "Failed to " << (unreadable ? "read " : "parse ") << display_path(file)
                    << ": " << plain_text(list.error())
                    << ". Fix or remove the file, then add the folder again.\n";
        return 1;
    }
    // Matching is against the resolved path. A repeat add returns 0 and writes nothing, keeping
    // the existing entry's preset and recursive setting even when the new ones differ.
    for (const WatchFolder& w : *list)
        if (same_path(w.path, path)) {
            console.out << "Watch folder already configured: " << a.path << "\n";
            return 0;
        }
    // Positional initialization, so the values must stay in WatchFolder's member order.
    list->push_back(WatchFolder{path, a.preset, a.recursive, true});
    // The config directory may not exist yet on the first add. remove needs no such step: with no
    // file its list is empty, and it returns before saving.
    if (auto made = storage::ensure_dir(file.parent_path()); !made) {
        console.err << "Failed to create config directory: " << plain_text(made.error()) << "\n";
        return 1;
    }
    if (!save_watches(file, *list, console)) return 1;
    console.out << "Added watch: " << a.path << " -> preset '" << a.preset << "'\n";
    return 0;
}

// Prints why the list cannot be used.
void report_unreadable(const fs::path& file, const ZintavelError& error, Console& console) {
    const bool unreadable = error.is<ZintavelError::Io>();
    console.err << "Failed to " << (unreadable ? "read " : "parse ") << display_path(file) << ": "
                << plain_text(error) << "\n";
}

// A missing file reads as an empty list, so this prints the hint rather than an error.
int list(Console& console) {
    const fs::path file = watches_file();
    const auto read = read_watches(file);
    if (!read) {
        report_unreadable(file, read.error(), console);
        return 1;
    }
    const auto& watches = *read;
    if (watches.empty()) {
        console.out << "No watch folders configured.\n"
                       "Use 'zintavel watch add <path> --preset <name>' to add one.\n";
        return 0;
    }
    std::string s = "Configured watch folders:\n";
    // The whole listing is built first and written in one call.
    for (const WatchFolder& w : watches)
        s += "  " + display_path(w.path) + " -> '" + w.preset_name + "' [" +
             (w.active ? "active" : "inactive") + "]" + (w.recursive ? " (recursive)" : "") + "\n";
    console.out << s;
    return 0;
}

int remove(const WatchRemove& a, Console& console) {
    const fs::path file = watches_file();
    auto read = read_watches(file);
    if (!read) {
        report_unreadable(file, read.error(), console);
        return 1;
    }
    auto& watches = *read;
    const fs::path typed = a.path;
    // Both the typed form and its resolved form are tried. Stored paths are resolved ones, but a
    // folder deleted since it was added no longer resolves; typing the absolute path it was stored
    // under still removes it.
    const fs::path canonical = resolved(typed);
    const size_t removed = std::erase_if(watches, [&](const WatchFolder& w) {
        return same_path(w.path, typed) || same_path(w.path, canonical);
    });
    // Not found is not an error: exit 0, file untouched.
    if (removed == 0) {
        console.out << "Watch folder not found: " << a.path << "\n";
        return 0;
    }
    if (!save_watches(file, watches, console)) return 1;
    console.out << "Removed watch folder: " << a.path << "\n";
    return 0;
}

}  // namespace

fs::path watch_config_dir() {
    return storage::default_config_dir();
}

Result<std::vector<WatchFolder>> read_watches(const fs::path& file) {
    // A file storage::has_status reports false for counts as an empty list, so a first run needs
    // no file.
    if (!storage::has_status(file)) return std::vector<WatchFolder>{};
    auto text = storage::read_text(file);
    if (!text) return std::unexpected(text.error());
    auto list = json::from_str<std::vector<WatchFolder>>(*text);
    // A JSON failure becomes a Config error, which the callers report as "parse". A read failure
    // is passed on unchanged as the Io case.
    if (!list) return std::unexpected(ZintavelError(ZintavelError::Config{list.error().text()}));
    return std::move(*list);
}

std::vector<WatchFolder> load_watches(const fs::path& file) {
    auto list = read_watches(file);
    return list ? std::move(*list) : std::vector<WatchFolder>{};
}

// Purely lexical, with no filesystem access: "/a/b/" equals "/a/b", while "/a/../a/b" does not.
bool same_path(const fs::path& a, const fs::path& b) {
    return components(a) == components(b);
}

bool path_within(const fs::path& path, const fs::path& base) {
    const auto p = components(path), b = components(base);
    // A whole-component prefix test. A path is within itself, and "/photos2" is not within
    // "/photos" because "photos2" and "photos" are different components.
    return b.size() <= p.size() && std::equal(b.begin(), b.end(), p.begin());
}

int cmd_watch(const WatchAction& action, Console& console) {
    // std::visit with overloaded needs a handler for every WatchAction alternative, or it does not
    // compile. Only start reaches outside this file, with the real watches file, engine services
    // and user presets.
    return std::visit(overloaded{
                          [&](const WatchAdd& a) { return add(a, console); },
                          [&](const WatchList&) { return list(console); },
                          [&](const WatchRemove& a) { return remove(a, console); },
                          [&](const WatchStart&) {
                              return watch_start_with(watches_file(), console, engine_services(),
                                                      user_presets());
                          },
                      },
                      action);
}

}  // namespace zintavel::cli
