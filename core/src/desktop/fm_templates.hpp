// The texts of the file-manager context-menu entries: the name forms of a
// preset name, the quoting of program paths for each file format, and the
// whole entry files built from the two commands and the offered presets.
// The entry files are templates in core/data/file_managers, compiled in;
// their format lists come from the format table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zintavel::fm {

struct EntryInputs {
    // Command that opens files in the desktop program.
    std::string open_command;
    // Command that runs the command-line program.
    std::string process_command;
    std::vector<std::string> preset_names;
};

// A preset name made safe to write anywhere: invalid UTF-8 made lossy, every
// control character and the two XML non-characters U+FFFE/U+FFFF become a
// space. Labels show this form; the commands pass the name as stored.
std::string clean_name(std::string_view name);

// The option that names a preset to `zintavel process`: the name exactly as
// stored, attached with "=" so that a name starting with "-" stays a value.
std::string preset_option(std::string_view name);
// & < > " as XML entities, a carriage return as a character reference (a
// parser would read a bare one as a line feed).
std::string xml_form(std::string_view text);
// The body of a single-quoted Python literal: backslash and apostrophe
// escaped, control characters as \xNN.
std::string script_form(std::string_view text);
// Spaces as "_", then the script form.
std::string item_id(std::string_view name);
// Spaces and "/" as "-", lower-cased; at most 200 bytes.
std::string slug(std::string_view name);
// The slug of each name, colliding ones given "-2", "-3"... so that no two
// are equal.
std::vector<std::string> unique_slugs(const std::vector<std::string>& names);

// A program path or other argument as one argument of a desktop-entry Exec
// value (quoted only when it needs to be, "%" doubled, then escaped as a
// key-file value).
std::string exec_argument(std::string_view path);
// A program path or other argument as one word of a POSIX shell command
// (single-quoted when it needs to be) with "%" doubled for Thunar's own
// expansion.
std::string shell_argument(std::string_view path);
// A text as a key-file string value: backslash, line breaks and a leading
// space escaped.
std::string keyfile_value(std::string_view text);

std::string nemo_open_action(const EntryInputs& in);
std::string nemo_preset_action(const EntryInputs& in, std::string_view name);
// The file name of each offered preset's Nemo action, in list order:
// "zintavel-preset-{place}-{slug}.nemo_action", the places zero-padded to
// one width, so the names sort as the list does.
std::vector<std::string> nemo_preset_file_names(const EntryInputs& in);

// The unique ids that mark our actions among Thunar's custom actions.
inline constexpr std::string_view kThunarIdPrefix = "zintavel-";
inline constexpr std::string_view kThunarOpenId = "zintavel-open";
// The action blocks (open first), each ending with a line feed. A preset
// whose name XML cannot carry gets no action: it could not be passed.
std::string thunar_action_blocks(const EntryInputs& in);
// A whole actions document holding only our actions.
std::string thunar_actions_xml(const EntryInputs& in);

std::string dolphin_service_menu(const EntryInputs& in);
std::string nautilus_extension(const EntryInputs& in);

}  // namespace zintavel::fm
