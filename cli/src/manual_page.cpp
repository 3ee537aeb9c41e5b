/*
 * Generates the man(7) source of the zintavel(1) page by walking the same args::Command tree the
 * parser uses. manual_page writes the fixed sections, plus a synopsis line and a write_command
 * subsection for each subcommand. write_command lists the arguments through write_arg and
 * option_tag. Table text passes through troff_escape before it is appended. Group commands such as
 * preset and watch are flattened into one entry per leaf, with the group name put before the leaf
 * name.
 */
#include "manual_page.hpp"

#include <algorithm>
#include <vector>

namespace zintavel::cli {

namespace {

// What the command table does not hold: where the program keeps its files
// and how its exit status reads.
constexpr std::string_view kFiles = R"(.TP
.I $XDG_CONFIG_HOME/zintavel/config.json
Settings shared with the desktop program (default folder: \fI~/.config/zintavel\fR).
.TP
.I $XDG_CONFIG_HOME/zintavel/presets/
User presets, one JSON file each; built-in presets are part of the program.
.TP
.I $XDG_CONFIG_HOME/zintavel/history.json
One entry per batch: its inputs, the outputs it wrote and their identities, which
\fBundo\fR uses to move only files that are still the batch's own to the trash.
.TP
.I $XDG_CONFIG_HOME/zintavel/watches.json
Folders watched by \fBwatch start\fR and their presets.
)";

constexpr std::string_view kExitStatus = R"(.TP
.B 0
The command ran; a batch lists images it could not process in its summary.
.TP
.B 1
The command failed (an unknown preset, an unreadable file, no images found).
.TP
.B 2
The command line could not be parsed.
.PP
A batch stopped by a signal that would end the program (SIGINT, SIGTERM,
SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU and the like) records
what it finished, prints its summary and then ends as that signal would.
)";

// ASCII-only upper-casing of an argument id for its placeholder, e.g. "output" becomes "OUTPUT".
// Other bytes pass through, so multibyte UTF-8 is left as is.
std::string upper(std::string_view id) {
    std::string s(id);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return s;
}

// "\fB\-o\fR, \fB\-\-output\fR \fIOUTPUT\fR"
std::string option_tag(const args::Arg& a) {
    std::string tag;
    // Positionals have no dashes: only the italic upper-cased id, followed by "..." when the
    // argument takes several values.
    if (a.positional()) return "\\fI" + upper(a.id) + "\\fR" + (a.multiple ? "..." : "");
    if (a.short_name) tag += "\\fB\\-" + std::string(1, a.short_name) + "\\fR, ";
    tag += "\\fB" + troff_escape("--" + std::string(a.long_name)) + "\\fR";
    // Every kind except Flag takes a value, so its placeholder follows the option name.
    if (a.kind != args::Kind::Flag) tag += " \\fI" + upper(a.id) + "\\fR";
    return tag;
}

void write_arg(std::string& out, const args::Arg& a) {
    out += ".TP\n" + option_tag(a) + "\n" + troff_escape(a.help);
    // Help text gets a closing full stop unless it already ends in one; empty help gets none.
    if (!a.help.empty() && a.help.back() != '.') out += ".";
    out += "\n";
    // Ranges as wide as the machine type say nothing a reader needs.
    if (a.kind == args::Kind::Integer && a.min > -1000000 && a.max < 1000000)
        out += "A whole number from " + troff_escape(std::to_string(a.min)) + " to " +
               troff_escape(std::to_string(a.max)) + ".\n";
    if (a.kind == args::Kind::Choice && !a.choices.empty()) {
        out += "One of:";
        for (size_t i = 0; i < a.choices.size(); ++i)
            out += std::string(i ? "," : "") + " \\fB" + troff_escape(a.choices[i]) + "\\fR";
        out += ".\n";
    }
    // Flags never show a default, and an empty default (as on create --description) is skipped
    // too.
    if (a.default_value && !a.default_value->empty() && a.kind != args::Kind::Flag)
        out += "Default: \\fB" + troff_escape(*a.default_value) + "\\fR.\n";
    // A positional already appears bare in the synopsis, so only options get the "Required." note.
    if (a.required && !a.positional()) out += "Required.\n";
}

void write_preformatted(std::string& out, std::string_view text) {
    // .nf turns off filling so each line keeps its breaks. Each line is escaped on its own, so a
    // leading dot is caught on every line and not only the first.
    out += ".PP\n.nf\n";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out += troff_escape(text.substr(start, end - start)) + "\n";
        // start jumps past the newline, so a trailing newline ends the loop without adding an
        // empty line.
        start = end + 1;
    }
    out += ".fi\n";
}

std::string synopsis_of(const args::Command& cmd, std::string_view path) {
    std::string s = "\\fBzintavel " + std::string(path) + "\\fR";
    bool has_options = false;
    for (const args::Arg& a : cmd.args) {
        if (a.positional()) continue;
        // A required option appears in the synopsis with its placeholder. All optional ones
        // collapse into a single [OPTIONS], and positionals follow after it.
        if (a.required)
            s += " \\fB" + troff_escape("--" + std::string(a.long_name)) + "\\fR \\fI" +
                 upper(a.id) + "\\fR";
        else
            has_options = true;
    }
    if (has_options) s += " [\\fIOPTIONS\\fR]";
    for (const args::Arg& a : cmd.args)
        if (a.positional()) s += " " + option_tag(a);
    return s;
}

// One subsection per runnable command; groups (preset, watch) recurse.
void write_command(std::string& out, const args::Command& cmd, const std::string& path) {
    // A group has no synopsis of its own; each child gets the path extended by its name, e.g.
    // "preset create".
    if (!cmd.subcommands.empty()) {
        for (const args::Command& sub : cmd.subcommands)
            write_command(out, sub, path + " " + std::string(sub.name));
        return;
    }
    out += ".SS " + troff_escape(path) + "\n";
    out += synopsis_of(cmd, path) + "\n.PP\n" + troff_escape(cmd.about) + ".\n";
    std::vector<std::string_view> headings;
    // Positionals and options without a heading are written first, in table order. Headed options
    // follow, grouped under each heading in the order the headings first appear.
    for (const args::Arg& a : cmd.args) {
        if (a.positional() || a.heading.empty())
            write_arg(out, a);
        else if (std::find(headings.begin(), headings.end(), a.heading) == headings.end())
            headings.push_back(a.heading);
    }
    for (std::string_view h : headings) {
        out += ".PP\n\\fI" + troff_escape(h) + "\\fR\n";
        for (const args::Arg& a : cmd.args)
            if (!a.positional() && a.heading == h) write_arg(out, a);
    }
    if (!cmd.after_help.empty()) write_preformatted(out, cmd.after_help);
}

}  // namespace

// \e prints a literal backslash and \- a real minus sign. Only the first character of the whole
// text is checked for a leading dot or quote, so multi-line text must be split before it is
// escaped.
std::string troff_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line starting with a dot or an apostrophe would be read as a request.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string manual_page(const args::Command& root) {
    std::string out;
    // The date field of .TH is left empty, and .nh turns off hyphenation for the whole page.
    out += ".TH ZINTAVEL 1 \"\" \"zintavel " + std::string(root.version) +
           "\" \"User Commands\"\n.nh\n";
    out += ".SH NAME\nzintavel \\- " + troff_escape(root.about) + "\n";
    out += ".SH SYNOPSIS\n";
    // Same flattening as write_command, but only one level deep: a group's leaves are listed and
    // are not searched further.
    for (const args::Command& sub : root.subcommands) {
        if (sub.subcommands.empty()) {
            out += synopsis_of(sub, sub.name) + "\n.br\n";
        } else {
            for (const args::Command& leaf : sub.subcommands)
                out += synopsis_of(leaf, std::string(sub.name) + " " + std::string(leaf.name)) +
                       "\n.br\n";
        }
    }
    out +=
        "\\fBzintavel\\fR [\\fB\\-h\\fR|\\fB\\-\\-help\\fR] [\\fB\\-V\\fR|\\fB\\-\\-version\\fR]\n";
    out +=
        ".SH DESCRIPTION\n"
        "\\fBzintavel\\fR processes many images at once: it resizes, rotates, adjusts, "
        "watermarks, converts, compresses, renames them and rules their metadata, on every "
        "core, and writes the results as new files in an output folder; sources are never "
        "changed. Each batch is recorded in the history and can be undone. Presets hold a "
        "set of operations by name, and watch folders apply a preset to every new image. "
        "The desktop program \\fBzintavel\\-gtk\\fR offers the same operations in a window "
        "and shares settings, presets and history with this program.\n";
    out += ".SH COMMANDS\n";
    for (const args::Command& sub : root.subcommands)
        write_command(out, sub, std::string(sub.name));
    // help is not in the command table, so its entry is written by hand.
    out +=
        ".SS help\n\\fBzintavel help\\fR [\\fICOMMAND\\fR...]\n.PP\n"
        "Print the help of the program or of the given command.\n";
    out +=
        ".SH OPTIONS\nEvery command also takes:\n"
        ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint help.\n"
        ".TP\n\\fB\\-V\\fR, \\fB\\-\\-version\\fR\nPrint the version (before a command only).\n";
    out += ".SH EXIT STATUS\n";
    out += kExitStatus;
    out += ".SH FILES\n";
    out += kFiles;
    // EXAMPLES appears only when the root has after_help, and that text keeps its layout through
    // write_preformatted.
    if (!root.after_help.empty()) {
        out += ".SH EXAMPLES\n";
        write_preformatted(out, root.after_help);
    }
    return out;
}

}  // namespace zintavel::cli
