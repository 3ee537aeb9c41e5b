// The `preset` subcommands: list, create, delete, export and import of user
// presets through the preset store of the configuration folder.
#include <sys/stat.h>

#include <algorithm>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "commands.hpp"
#include "common.hpp"
#include "storage/preset_store.hpp"

namespace zintavel::cli {

namespace {

// Both the given name and each built-in name go through unicode_lower before comparing, so a name
// that differs from a built-in only in letter case still counts as built-in.
bool is_builtin_name(std::string_view name) {
    const std::string wanted = unicode_lower(name);
    const auto builtins = Preset::all_builtins();
    return std::any_of(builtins.begin(), builtins.end(),
                       [&](const Preset& p) { return unicode_lower(p.name) == wanted; });
}

// Returns 0 even when the user folder cannot be scanned. In that case only the built-in section is
// printed.
int list(Console& console) {
    std::string s = "Built-in presets:\n";
    for (const Preset& p : Preset::all_builtins())
        s += "  " + p.name + " - " + p.description + "\n";
    // A user folder that cannot be listed only leaves its section out; a
    // file that cannot be used is named, the others still listed.
    auto users = storage::PresetStore().scan();
    if (users && !users->presets.empty()) {
        s += "\nUser presets:\n";
        for (const Preset& p : users->presets)
            s += "  " + p.name + " - " + p.description + "\n";
    }
    // The whole listing goes to out in one write. The skipped-file warnings follow on err only
    // after it, and only when the scan itself succeeded.
    console.out << s;
    if (users)
        for (const auto& [path, error] : users->problems)
            console.err << "Warning: skipped preset file " << display_path(path) << ": "
                        << error.message() << "\n";
    return 0;
}

// A preset file of that name that exists but cannot be read is the user's
// work: it is never replaced without a word. Returns false after saying so.
bool keeps_unreadable(std::string_view name, Console& console) {
    const storage::PresetStore store;
    const auto path = store.preset_path(name);
    struct stat st;
    // lstat looks at the path itself and does not follow a link. So a link whose target is gone
    // still counts as present and goes on to the load check. If nothing is there at all, there is
    // nothing to protect and saving may go ahead.
    if (::lstat(path.c_str(), &st) != 0) return true;
    // A file that loads is a working preset, so replacing it is allowed. Only a present but
    // unloadable file blocks the caller.
    auto loaded = store.load(name);
    if (loaded) return true;
    console.err << "Preset file " << display_path(path)
                << " exists but cannot be read: " << loaded.error().message()
                << ". Fix or remove it first.\n";
    return false;
}

// The steps run in order: built-in name check, then the guard for an unreadable file, then save.
// The new preset sets only name, description and is_custom; every other field keeps the value a
// default Preset has.
int create(const PresetCreate& a, Console& console) {
    if (is_builtin_name(a.name)) {
        console.err << "Cannot create preset '" << a.name
                    << "': conflicts with a built-in preset name\n";
        return 1;
    }
    if (!keeps_unreadable(a.name, console)) return 1;
    Preset preset;
    preset.name = a.name;
    preset.description = a.description;
    preset.is_custom = true;
    if (auto saved = storage::PresetStore().save(preset); !saved) {
        console.err << "Failed to create preset: " << saved.error().message() << "\n";
        return 1;
    }
    console.out << "Created preset '" << a.name << "'\n";
    return 0;
}

// The built-in check runs before the store is touched. Any failure from the store is passed on
// with its own message and exit code 1.
int remove(const PresetDelete& a, Console& console) {
    if (is_builtin_name(a.name)) {
        console.err << "Cannot delete built-in preset '" << a.name << "'\n";
        return 1;
    }
    if (auto removed = storage::PresetStore().remove(a.name); !removed) {
        console.err << "Failed to delete preset '" << a.name << "': " << removed.error().message()
                    << "\n";
        return 1;
    }
    console.out << "Deleted preset '" << a.name << "'\n";
    return 0;
}

int export_preset(const PresetExport& a, Console& console) {
    auto found = lookup_preset(a.name, user_presets());
    // report_preset_lookup prints the failure itself. On success, found holds a pointer, which is
    // dereferenced once more for the export.
    if (!report_preset_lookup(a.name, found, console.err)) return 1;
    const auto& preset = *found;
    if (auto written = storage::PresetStore().export_to_file(*preset, a.output); !written) {
        console.err << "Failed to export preset: " << written.error().message() << "\n";
        return 1;
    }
    console.out << "Exported '" << a.name << "' to '" << a.output << "'\n";
    return 0;
}

// The file is parsed first so the preset name inside it is known. That name then gets the same
// unreadable-file guard as create before it is saved.
int import_preset(const PresetImport& a, Console& console) {
    const storage::PresetStore store;
    auto preset = store.import_from_file(a.path);
    if (!preset) {
        console.err << "Failed to import preset: " << preset.error().message() << "\n";
        return 1;
    }
    if (!keeps_unreadable(preset->name, console)) return 1;
    if (auto saved = store.save(*preset); !saved) {
        console.err << "Failed to save imported preset: " << saved.error().message() << "\n";
        return 1;
    }
    console.out << "Imported preset '" << preset->name << "'\n";
    return 0;
}

}  // namespace

// std::visit with overloaded picks the lambda for the alternative held in action. The exit code of
// that handler becomes the command's result.
int cmd_preset(const PresetAction& action, Console& console) {
    return std::visit(overloaded{
                          [&](const PresetList&) { return list(console); },
                          [&](const PresetCreate& a) { return create(a, console); },
                          [&](const PresetDelete& a) { return remove(a, console); },
                          [&](const PresetExport& a) { return export_preset(a, console); },
                          [&](const PresetImport& a) { return import_preset(a, console); },
                      },
                      action);
}

}  // namespace zintavel::cli
