/*
 * Implements the table-driven parser declared in args.hpp: it renders help and usage text from the
 * Command tables, checks each value against its Arg's Kind, and walks the argument words one
 * command level at a time. A Level holds the command being parsed and writes into the one Matches
 * shared by every level, so values from all levels end up in a single map keyed by id. When a
 * subcommand word appears, the current level is finished first (required arguments checked,
 * defaults filled), and only then does parsing move to the subcommand. The number readers at the
 * end are used both for checking values and for the typed conversion.
 */
#include "args.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.hpp"

namespace zintavel::cli::args {

namespace {

// Row text for the "help" entry added to every Commands section. No Command entry exists for it:
// parse handles the word "help" itself.
constexpr std::string_view kHelpAbout = "Print this message or the help of the given subcommand(s)";

// Changes ASCII a–z only and leaves every other byte as it is, so "max_size" becomes "MAX_SIZE".
std::string upper_id(std::string_view id) {
    std::string s(id);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The separator goes only between items, so an empty span gives an empty string.
std::string join(std::span<const std::string_view> items, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// An empty string is refused, so a lone sign such as "+" or "-" fails in the callers once the sign
// is removed.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decides whether the usage line shows "[OPTIONS]". Required options are spelled out one by one
// instead.
bool has_optional_options(const Command& cmd) {
    for (const Arg& a : cmd.args)
        if (!a.positional() && !a.required) return true;
    return false;
}

// A command with subcommands shows only "<COMMAND>" and none of its own arguments. Otherwise the
// order is: [OPTIONS], then required options, then positionals in declaration order. An optional
// positional shows as "[ID]" with no "...". For example, an optional option plus a required
// multiple positional "input" under the prefix "zintavel process" gives "zintavel process
// [OPTIONS] <INPUT>...".
std::string usage(const Command& cmd, std::string_view prefix) {
    std::string u(prefix);
    if (!cmd.subcommands.empty()) return u + " <COMMAND>";
    if (has_optional_options(cmd)) u += " [OPTIONS]";
    for (const Arg& a : cmd.args)
        if (!a.positional() && a.required) u += " " + a.display();
    for (const Arg& a : cmd.args) {
        if (!a.positional()) continue;
        u += " ";
        u += a.required ? a.display() : "[" + upper_id(a.id) + "]";
    }
    return u;
}

struct Row {
    std::string spec;
    std::string text;
};

// Aligns the help text in one column: each spec is padded to the widest spec plus two spaces. With
// "-h, --help" (10 characters) and "-V, --version" (13), the first row gets 5 spaces and the
// second gets 2. With no rows, even the heading is left out. A row with empty text gets no
// padding.
void write_section(std::string& out, std::string_view heading, const std::vector<Row>& rows) {
    if (rows.empty()) return;
    size_t width = 0;
    for (const Row& r : rows)
        width = std::max(width, r.spec.size());
    out += "\n";
    out += heading;
    out += ":\n";
    for (const Row& r : rows) {
        out += "  " + r.spec;
        if (!r.text.empty()) out += std::string(width - r.spec.size() + 2, ' ') + r.text;
        out += "\n";
    }
}

// An option without a short name gets four spaces in place of "-x, " so that the long names line
// up. Flags never show a default. Choices list every allowed value.
Row arg_row(const Arg& a) {
    Row r;
    if (a.positional()) {
        r.spec = a.display();
    } else {
        r.spec = a.short_name ? std::string{'-', a.short_name} + ", " : std::string(4, ' ');
        r.spec += "--" + std::string(a.long_name);
        if (a.kind != Kind::Flag) r.spec += " <" + upper_id(a.id) + ">";
    }
    r.text = a.help;
    if (a.default_value && a.kind != Kind::Flag)
        r.text += " [default: " + std::string(*a.default_value) + "]";
    if (a.kind == Kind::Choice) r.text += " [possible values: " + join(a.choices, ", ") + "]";
    return r;
}

// Sections come in this order: about, usage, Commands, Arguments, Options, then each custom
// heading in order of first appearance, then after_help. Options with a heading are skipped in the
// first pass, which only collects the heading names; each heading's rows are gathered afterwards.
std::string render_help(const Command& cmd, std::string_view prefix, bool is_root) {
    std::string out(cmd.about);
    out += "\n\nUsage: " + usage(cmd, prefix) + "\n";
    if (!cmd.subcommands.empty()) {
        std::vector<Row> rows;
        for (const Command& s : cmd.subcommands)
            rows.push_back({std::string(s.name), std::string(s.about)});
        rows.push_back({"help", std::string(kHelpAbout)});
        write_section(out, "Commands", rows);
    }
    std::vector<Row> positionals;
    std::vector<Row> options;
    std::vector<std::string_view> headings;
    for (const Arg& a : cmd.args) {
        if (a.positional())
            positionals.push_back(arg_row(a));
        else if (a.heading.empty())
            options.push_back(arg_row(a));
        else if (std::find(headings.begin(), headings.end(), a.heading) == headings.end())
            headings.push_back(a.heading);
    }
    // "-h, --help" is always added, so the Options section is never empty. "-V" appears only at
    // the root, and only when the root has a version.
    options.push_back({"-h, --help", "Print help"});
    if (is_root && !cmd.version.empty()) options.push_back({"-V, --version", "Print version"});
    write_section(out, "Arguments", positionals);
    write_section(out, "Options", options);
    for (std::string_view h : headings) {
        std::vector<Row> rows;
        for (const Arg& a : cmd.args)
            if (!a.positional() && a.heading == h) rows.push_back(arg_row(a));
        write_section(out, h, rows);
    }
    if (!cmd.after_help.empty()) {
        out += "\n";
        out += cmd.after_help;
        // `out` is never empty at this point, so back() is valid; the text always ends with a
        // newline.
        if (out.back() != '\n') out += "\n";
    }
    return out;
}

// Usage errors always go to standard error with status 2.
Exit usage_error(const Command& cmd, std::string_view prefix, std::string_view message) {
    // A word echoed in the message may be a path's bytes.
    std::string text = "error: " + utf8_lossy(message) + "\n\nUsage: " + usage(cmd, prefix) +
                       "\n\nFor more information, try '--help'.\n";
    return Exit{2, true, std::move(text)};
}

constexpr std::string_view kInvalidUtf8 = "invalid UTF-8 was detected in one or more arguments";

// The reason a value is refused, or nothing when it is accepted.
std::optional<std::string> check_value(const Arg& a, std::string_view v) {
    const auto invalid = [&](std::string_view reason) {
        return "invalid value '" + std::string(v) + "' for '" + a.display() +
               "': " + std::string(reason);
    };
    // Text and Path values are accepted here without any check; their UTF-8 rule is applied
    // earlier, in Level::store.
    switch (a.kind) {
        case Kind::Flag:
        case Kind::Text:
        case Kind::Path:
            return std::nullopt;
        // The match is exact and case-sensitive. The reason lists the allowed values instead of
        // using the usual "invalid value" form.
        case Kind::Choice:
            for (std::string_view c : a.choices)
                if (c == v) return std::nullopt;
            return "invalid value '" + std::string(v) + "' for '" + a.display() +
                   "'\n  [possible values: " + join(a.choices, ", ") + "]";
        case Kind::Integer:
            if (auto r = parse_integer(v, a.min, a.max); std::holds_alternative<std::string>(r))
                return invalid(std::get<std::string>(r));
            return std::nullopt;
        case Kind::Count:
            if (auto r = parse_count(v); std::holds_alternative<std::string>(r))
                return invalid(std::get<std::string>(r));
            return std::nullopt;
        case Kind::Float:
            if (auto r = parse_float(v); std::holds_alternative<std::string>(r))
                return invalid(std::get<std::string>(r));
            return std::nullopt;
        // The negated comparison also refuses NaN. For example, "0.4" and "inf" are refused and
        // "0.5" is accepted.
        case Kind::Size: {
            const auto r = parse_float(v);
            if (const auto* why = std::get_if<std::string>(&r)) return invalid(*why);
            // A size that rounds to no pixel draws nothing at all.
            if (const float f = std::get<float>(r); !(f >= 0.5f && std::isfinite(f)))
                return invalid("must be a finite number of at least 0.5");
            return std::nullopt;
        }
        // Text that is not a number passes, for the command to read. Only a number that reads as
        // infinite or NaN is refused: "90" and "quarter" pass, while "inf" and "nan" are refused.
        case Kind::Angle:
            if (const auto r = parse_float(v);
                std::holds_alternative<float>(r) && !std::isfinite(std::get<float>(r)))
                return invalid("must be a finite number of degrees");
            return std::nullopt;
        // Opacity and Scale use the same 0.0..=1.0 check and differ only in the word used in the
        // reason.
        case Kind::Opacity:
        case Kind::Scale:
            if (auto r = parse_opacity(v, a.kind == Kind::Scale ? "scale" : "opacity");
                std::holds_alternative<std::string>(r))
                return invalid(std::get<std::string>(r));
            return std::nullopt;
    }
    return std::nullopt;
}

// Names must match exactly; the first match wins, and null is returned when no subcommand has the
// name.
const Command* find_sub(const Command& cmd, std::string_view name) {
    for (const Command& s : cmd.subcommands)
        if (s.name == name) return &s;
    return nullptr;
}

// One command level being parsed.
class Level {
  public:
    // Keeps pointers to the command and to the Matches, so both must outlive the Level.
    Level(const Command& cmd, std::string prefix, Matches& m)
        : cmd_(&cmd), prefix_(std::move(prefix)), m_(&m) {}

    const Command& cmd() const { return *cmd_; }
    const std::string& prefix() const { return prefix_; }

    Exit error(std::string_view message) const { return usage_error(*cmd_, prefix_, message); }

    // Records one value; an error text when it is refused. Only a path may
    // hold bytes that are not UTF-8.
    std::optional<Exit> store(const Arg& a, std::string_view value) {
        // Checks run in this order: UTF-8, then repetition, then the value itself. A second value
        // for an argument that is not multiple is refused, so a flag given twice ("-v -v") is an
        // error.
        if (a.kind != Kind::Path && !is_valid_utf8(value)) return error(kInvalidUtf8);
        auto& vals = m_->values[std::string(a.id)];
        if (!vals.empty() && !a.multiple)
            return error("the argument '" + a.display() + "' cannot be used multiple times");
        if (auto reason = check_value(a, value)) return error(*reason);
        vals.emplace_back(value);
        return std::nullopt;
    }

    // The positional test keeps "--=x", whose name is empty, from matching a positional, since
    // every positional's long name is empty.
    const Arg* by_long(std::string_view name) const {
        for (const Arg& a : cmd_->args)
            if (!a.positional() && a.long_name == name) return &a;
        return nullptr;
    }
    const Arg* by_short(char c) const {
        for (const Arg& a : cmd_->args)
            if (a.short_name == c) return &a;
        return nullptr;
    }
    // Whether `word` names an option of this command (a value never does).
    bool is_option(std::string_view word) const {
        if (word.starts_with("--")) {
            const std::string_view name = word.substr(2, word.find('=') - 2);
            return name == "help" || by_long(name) != nullptr;
        }
        return word.size() > 1 && (word[1] == 'h' || by_short(word[1]) != nullptr);
    }

    // Returns the first positional that can still take a value, in declaration order. A multiple
    // positional keeps taking every later word, so a positional declared after it never gets a
    // value. Null means every positional is filled.
    const Arg* next_positional() const {
        for (const Arg& a : cmd_->args) {
            if (!a.positional()) continue;
            if (a.multiple || !m_->has(a.id)) return &a;
        }
        return nullptr;
    }

    // Required arguments, then defaults.
    std::optional<Exit> finish() {
        std::string missing;
        for (int pass = 0; pass < 2; ++pass)
            for (const Arg& a : cmd_->args)
                if (a.required && a.positional() == (pass == 1) && !m_->has(a.id))
                    missing += "\n  " + a.display();
        if (!missing.empty())
            return error("the following required arguments were not provided:" + missing);
        for (const Arg& a : cmd_->args)
            if (a.default_value && !m_->has(a.id))
                m_->values[std::string(a.id)].emplace_back(*a.default_value);
        return std::nullopt;
    }

  private:
    const Command* cmd_;
    std::string prefix_;
    Matches* m_;
};

// Whether this is the root (and so shows "-V") is decided by the command's address, not its name.
Exit help_exit(const Command& root, const Command& cmd, std::string_view prefix) {
    return Exit{0, false, render_help(cmd, prefix, &cmd == &root)};
}

// `help [COMMAND]...` at the level `cmd`.
Exit help_subcommand(const Command& root, const Command* cmd, std::string prefix,
                     std::span<const std::string> names) {
    // Each name goes one level deeper: "help preset create" gives the prefix "zintavel preset
    // create". A name that is unknown at the level reached, including any name given after a
    // command without subcommands, is a usage error reported at that level.
    for (const std::string& n : names) {
        const Command* sub = find_sub(*cmd, n);
        if (!sub) return usage_error(*cmd, prefix, "unrecognized subcommand '" + n + "'");
        cmd = sub;
        prefix += " " + n;
    }
    return help_exit(root, *cmd, prefix);
}

// Prints the command name and its version, for example "zintavel" and its version separated by a
// space, then a newline.
Exit version_exit(const Command& cmd) {
    return Exit{0, false, std::string(cmd.name) + " " + std::string(cmd.version) + "\n"};
}

// The next word is taken as the value unless it looks like an option, that is, it starts with '-'
// and has at least two characters. So a lone "-" is taken, and "--angle -5" is refused unless the
// argument has allow_hyphen.
bool takes_next(const Arg& a, std::span<const std::string> argv, size_t i) {
    if (i >= argv.size()) return false;
    const std::string& w = argv[i];
    return a.allow_hyphen || w.size() < 2 || w[0] != '-';
}

}  // namespace

std::string Arg::value_name() const {
    return upper_id(id);
}

// A positional shows as "<INPUT>" (with "..." when multiple). An option uses its long name when it
// has one, as in "--resize <RESIZE>", and otherwise its short one, as in "-q".
std::string Arg::display() const {
    if (positional()) return "<" + value_name() + ">" + (multiple ? "..." : "");
    std::string d =
        long_name.empty() ? std::string{'-', short_name} : "--" + std::string(long_name);
    if (kind != Kind::Flag) d += " <" + value_name() + ">";
    return d;
}

// Returns the first value; an id whose vector is empty counts as absent.
std::optional<std::string> Matches::get(std::string_view id) const {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

// Returns a copy of all the values, or an empty vector for an unknown id.
std::vector<std::string> Matches::get_all(std::string_view id) const {
    auto it = values.find(id);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

namespace {

// A word starting with '-' after an option that needs a value is taken for
// an option; when it names none, it was likely meant as the value.
std::string attached_form_tip(const Level& level, const Arg& a, std::span<const std::string> argv,
                              size_t i) {
    // Gives a tip only when a next word exists, is not "--" and names no option of this level. For
    // example, "--angle -5" gets the tip "use '--angle=-5'".
    if (i >= argv.size() || argv[i] == "--" || level.is_option(argv[i])) return "";
    const std::string name =
        a.long_name.empty() ? std::string{'-', a.short_name} : "--" + std::string(a.long_name);
    return "\n\n  tip: to pass '" + argv[i] + "' as the value, use '" + name + "=" + argv[i] + "'";
}

}  // namespace

// `i` is shared with store_value, which moves past the value word it consumes. only_positional is
// declared outside the level loop, so once "--" is seen, the rest of the words stay positional
// even at deeper levels.
Outcome parse(const Command& root, std::span<const std::string> argv) {
    Matches m;
    Level level(root, std::string(root.name), m);
    bool only_positional = false;
    size_t i = 0;
    // Stores the value of option `a`: the one given with it, else the next word.
    auto store_value = [&](const Arg& a, std::optional<std::string> given) -> std::optional<Exit> {
        if (!given) {
            if (!takes_next(a, argv, i))
                return level.error("a value is required for '" + a.display() +
                                   "' but none was supplied" +
                                   attached_form_tip(level, a, argv, i));
            // Takes the next word as the value and moves `i` past it.
            given = argv[i++];
        }
        return level.store(a, *given);
    };
    while (true) {
        while (i < argv.size()) {
            const std::string& word = argv[i++];
            const Command& cmd = level.cmd();
            if (!only_positional && word == "--") {
                only_positional = true;
                continue;
            }
            if (!only_positional && word.starts_with("--")) {
                const auto eq = word.find('=');
                // The name length is eq - 2: "--out=a" has eq 5, so the name is the 3 characters
                // "out".
                const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
                const bool attached = eq != std::string::npos;
                const bool is_help = name == "help";
                const bool is_version = name == "version" && !cmd.version.empty();
                // --help and --version take no value. --version is recognised only at a command
                // with a version; elsewhere it falls through to the ordinary option lookup.
                if (is_help || is_version) {
                    if (attached)
                        return level.error("unexpected value '" + word.substr(eq + 1) +
                                           "' for '--" + name + "' found; no more were expected");
                    if (is_help) return help_exit(root, cmd, level.prefix());
                    return version_exit(cmd);
                }
                const Arg* a = level.by_long(name);
                // The UTF-8 check comes first only for unknown names, so an error message never
                // echoes invalid bytes.
                if (!a && !is_valid_utf8(word)) return level.error(kInvalidUtf8);
                if (!a) return level.error("unexpected argument '" + word + "' found");
                if (a->kind == Kind::Flag) {
                    if (attached)
                        return level.error("unexpected value '" + word.substr(eq + 1) + "' for '" +
                                           a->display() + "' found; no more were expected");
                    if (auto e = level.store(*a, "true")) return *e;
                    continue;
                }
                auto given = attached ? std::optional(word.substr(eq + 1)) : std::nullopt;
                if (auto e = store_value(*a, std::move(given))) return *e;
                continue;
            }
            // "-abc" is read as the letters a, b and c in turn. 'h' anywhere in the word means
            // help, even after other letters ("-vh"), and it wins over any Arg whose short name is
            // 'h'. The first letter that takes a value uses up the rest of the word: "-ofile" and
            // "-o=file" both give "file", and "-o" at the end of the word takes the next word.
            if (!only_positional && word.size() > 1 && word[0] == '-') {
                for (size_t j = 1; j < word.size(); ++j) {
                    const char c = word[j];
                    if (c == 'h') return help_exit(root, cmd, level.prefix());
                    if (c == 'V' && !cmd.version.empty()) return version_exit(cmd);
                    const Arg* a = level.by_short(c);
                    if (!a && !is_valid_utf8(word)) return level.error(kInvalidUtf8);
                    if (!a)
                        return level.error("unexpected argument '" +
                                           (j == 1 ? word : std::string{'-', c}) + "' found");
                    if (a->kind == Kind::Flag) {
                        if (j + 1 < word.size() && word[j + 1] == '=')
                            return level.error("unexpected value '" + word.substr(j + 2) +
                                               "' for '" + a->display() +
                                               "' found; no more were expected");
                        if (auto e = level.store(*a, "true")) return *e;
                        continue;
                    }
                    std::string rest = word.substr(j + 1);
                    if (rest.starts_with('=')) rest.erase(0, 1);
                    // A single '=' is stripped, so "-o=" gives an empty value rather than taking
                    // the next word.
                    auto given = j + 1 < word.size() ? std::optional(rest) : std::nullopt;
                    if (auto e = store_value(*a, std::move(given))) return *e;
                    break;
                }
                continue;
            }
            // Subcommand words are recognised only before "--" and only at levels that have
            // subcommands. "help" treats every remaining word as a subcommand name.
            if (!cmd.subcommands.empty() && !only_positional) {
                if (word == "help")
                    return help_subcommand(root, &cmd, level.prefix(), argv.subspan(i));
                const Command* sub = find_sub(cmd, word);
                if (!sub && !is_valid_utf8(word)) return level.error(kInvalidUtf8);
                if (!sub) return level.error("unrecognized subcommand '" + word + "'");
                // The parent level is finished (its required arguments checked and its defaults
                // filled) before the parse moves into the subcommand.
                if (auto e = level.finish()) return *e;
                m.path.push_back(word);
                level = Level(*sub, level.prefix() + " " + word, m);
                goto next_level;
            }
            {
                const Arg* a = level.next_positional();
                if (!a && !is_valid_utf8(word)) return level.error(kInvalidUtf8);
                if (!a) return level.error("unexpected argument '" + word + "' found");
                if (auto e = level.store(*a, word)) return *e;
            }
        }
        // Running out of words at a level that still needs a subcommand prints that level's help
        // on standard error with status 2.
        if (!level.cmd().subcommands.empty())
            return Exit{2, true, render_help(level.cmd(), level.prefix(), &level.cmd() == &root)};
        if (auto e = level.finish()) return *e;
        return m;
    next_level:;
    }
}

// Follows `path` without checking it, so every name must exist, as the header requires.
std::string help_text(const Command& root, std::span<const std::string> path) {
    const Command* cmd = &root;
    std::string prefix(root.name);
    for (const std::string& n : path) {
        cmd = find_sub(*cmd, n);
        prefix += " " + n;
    }
    return render_help(*cmd, prefix, cmd == &root);
}

// For example, "-9223372036854775808": at the last digit the value is -922337203685477580 and
// (kMin + 8) / 10 truncates to the same number, so the value is not below it and becomes kMin. In
// "9223372036854775808" the bound is 922337203685477579, so it is refused as too large. A value
// out of range is reported as, for example, "5 is not in 1..=4".
std::variant<int64_t, std::string> parse_integer(std::string_view text, int64_t min, int64_t max) {
    if (text.empty()) return std::string("cannot parse integer from empty string");
    std::string_view digits = text;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (!all_digits(digits)) return std::string("invalid digit found in string");
    int64_t value = 0;
    // Accumulate towards the sign so that the most negative value fits.
    for (char c : digits) {
        const int d = c - '0';
        constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
        constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
        if (negative) {
            if (value < (kMin + d) / 10)
                return std::string("number too small to fit in target type");
            value = value * 10 - d;
        } else {
            if (value > (kMax - d) / 10)
                return std::string("number too large to fit in target type");
            value = value * 10 + d;
        }
    }
    if (value < min || value > max)
        return std::to_string(value) + " is not in " + std::to_string(min) +
               "..=" + std::to_string(max);
    return value;
}

// Only '+' is accepted as a sign, so "-1" fails as an invalid digit; leading zeros are allowed.
std::variant<uint64_t, std::string> parse_count(std::string_view text) {
    if (text.empty()) return std::string("cannot parse integer from empty string");
    std::string_view digits = text;
    if (digits[0] == '+') digits.remove_prefix(1);
    if (!all_digits(digits)) return std::string("invalid digit found in string");
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::string("number too large to fit in target type");
    return value;
}

// The syntax is checked here by hand, and from_chars only converts text already known to be valid
// and unsigned. ".5" and "5." are accepted, while "", "-" and "1e" are refused. The sign is
// applied afterwards, so "-0" gives -0.0; NaN ignores the sign.
std::optional<double> parse_decimal_f64(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (ascii_iequals(s, "inf") || ascii_iequals(s, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (ascii_iequals(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // digits [. digits] [e [sign] digits], with at least one mantissa digit.
    size_t k = 0;
    size_t mantissa_digits = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9')
        ++k, ++mantissa_digits;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k == s.size() || !all_digits(s.substr(k))) return std::nullopt;
        k = s.size();
    }
    if (k != s.size()) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large overflows to infinity, too small underflows to zero.
        const auto e = s.find_first_of("eE");
        // An out-of-range result counts as tiny only when it has a negative exponent: "1e-400"
        // becomes 0 and "1e400" becomes infinity.
        const bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return sign * value;
}

// `text` is not empty here, so s[0] is valid. A finite value has its sign restored with signbit,
// so "-0" gives -0.0f. Outside the float range, "1e39" becomes infinity and "1e-50" becomes 0.
// Infinite and NaN values are converted from the double directly.
std::variant<float, std::string> parse_float(std::string_view text) {
    if (text.empty()) return std::string("cannot parse float from empty string");
    auto d = parse_decimal_f64(text);
    if (!d) return std::string("invalid float literal");
    // Read again at single precision so the value rounds once, as typed.
    std::string_view s = text;
    if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
    float f = 0;
    if (std::isfinite(*d)) {
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
        if (ec == std::errc::result_out_of_range)
            f = std::fabs(*d) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
        return std::signbit(*d) ? -f : f;
    }
    return static_cast<float>(*d);
}

// The negated comparison refuses NaN. Both bounds are included: "1.0" and "-0" are accepted,
// "1.01" is refused.
std::variant<float, std::string> parse_opacity(std::string_view text, std::string_view what) {
    auto r = parse_float(text);
    if (std::holds_alternative<std::string>(r)) return r;
    const float v = std::get<float>(r);
    if (!(v >= 0.0f && v <= 1.0f)) return std::string(what) + " must be between 0.0 and 1.0";
    return v;
}

}  // namespace zintavel::cli::args
