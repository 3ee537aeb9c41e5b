// A small table-driven argument parser: commands, subcommands, options and
// positionals are described as constant data (see options.cpp), and `parse`
// walks an argument vector against that description. Help, version and usage
// errors come back as text with the exit status to use, so nothing here
// prints or exits.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zintavel::cli::args {

enum class Kind : uint8_t {
    Flag,     // no value; present or absent
    Text,     // any UTF-8 text
    Path,     // a file system path: any bytes, as file names may be
    Choice,   // one of `choices`, matched exactly
    Integer,  // decimal integer within [min, max]
    Count,    // unsigned machine-word integer (no sign but '+')
    Float,    // 32-bit float, any value
    Size,     // 32-bit float, finite and at least 0.5 (a whole pixel when rounded)
    Angle,    // text; one that is a number must be finite (the command reads the rest)
    Opacity,  // 32-bit float within 0.0..=1.0 (parse_opacity)
    Scale,    // as Opacity, refused as a scale
};

struct Arg {
    std::string_view id{};
    char short_name = 0;
    std::string_view long_name{};  // empty for a positional
    Kind kind = Kind::Text;
    std::string_view help{};
    std::string_view heading{};  // empty: the "Options" section
    std::optional<std::string_view> default_value{};
    std::span<const std::string_view> choices{};
    int64_t min = 0;
    int64_t max = 0;
    bool required = false;
    bool multiple = false;      // a positional taking one or more values
    bool allow_hyphen = false;  // the next word may start with '-'

    bool positional() const { return long_name.empty() && short_name == 0; }
    // The name shown in usage lines and messages: INPUT, --resize <RESIZE>.
    std::string value_name() const;
    std::string display() const;
};

struct Command {
    std::string_view name{};
    std::string_view about{};
    std::span<const Arg> args{};
    std::span<const Command> subcommands{};
    std::string_view after_help{};  // text printed after the option list
    std::string_view version{};     // non-empty only for the root
};

// The values of one successful parse: the chosen command path below the root
// and each argument's values by id (defaults filled in, flags as "true").
struct Matches {
    std::vector<std::string> path;
    std::map<std::string, std::vector<std::string>, std::less<>> values;

    bool has(std::string_view id) const { return values.contains(id); }
    bool flag(std::string_view id) const { return has(id); }
    std::optional<std::string> get(std::string_view id) const;
    std::vector<std::string> get_all(std::string_view id) const;
};

// The parse ended without a command to run: print `text` on standard output
// (to_stderr false) or standard error and exit with `status`.
struct Exit {
    int status = 0;
    bool to_stderr = false;
    std::string text;
};

using Outcome = std::variant<Matches, Exit>;

// `argv` excludes the program name.
Outcome parse(const Command& root, std::span<const std::string> argv);

// The help text of the command reached by `path` from the root ("process",
// "preset create"); `path` must name existing subcommands.
std::string help_text(const Command& root, std::span<const std::string> path);

// The value checks, exposed for the tests and for the typed conversion.
// Each returns the reason text on rejection.
std::variant<int64_t, std::string> parse_integer(std::string_view text, int64_t min, int64_t max);
std::variant<uint64_t, std::string> parse_count(std::string_view text);
std::variant<float, std::string> parse_float(std::string_view text);
// `what` names the value in the reason ("opacity must be between ...").
std::variant<float, std::string> parse_opacity(std::string_view text,
                                               std::string_view what = "opacity");
// Rust-style decimal float syntax: optional sign, digits with an optional
// fraction and exponent, or inf/infinity/nan in any case.
std::optional<double> parse_decimal_f64(std::string_view text);

}  // namespace zintavel::cli::args
