/*
 * Builds output file names from source names under the rename settings. Without a template,
 * simple_rename applies the compiled find and replace, then the space rule and the character
 * filter, then the counter (placed by counter_position) and the case rule, and finally adds
 * ".extension". With a template, output_file_name runs the same first three steps on the stem and
 * then fill_template substitutes the variables; the case rule then touches only the text before
 * the last dot. output_file_name keeps a single path component and makes sure a template's output
 * extension is present. EXIF variables come from a TemplateExif the caller passes, or are read
 * from the source only when the template names them.
 */
#include "operations/rename.hpp"

#include <glib.h>
#include <re2/re2.h>

#include <chrono>
#include <limits>
#include <vector>

#include "base/text.hpp"
#include "metadata/exif_file.hpp"

namespace zintavel {

RenameRegex::RenameRegex(std::unique_ptr<const re2::RE2> re) : re_(std::move(re)) {}
// Both are defined here, not in the header, because destroying a std::unique_ptr<const re2::RE2>
// needs the complete RE2 type, and the header only declares it.
RenameRegex::~RenameRegex() = default;

namespace {
// Declared ahead so output_file_name, in the rename namespace below, can call it; the definition
// comes after that namespace.
std::string simple_rename(const RenameConfig& c, std::string_view name, std::string_view extension,
                          size_t position, const RenameRegex* regex);
}  // namespace

namespace rename {

namespace {

// Length of the UTF-8 sequence starting with byte `c` (1 for stray bytes).
size_t utf8_length(char c) {
    // Lead bytes 0xF0–0xF4 start four-byte sequences, 0xE0–0xEF three-byte ones and 0xC2–0xDF
    // two-byte ones. Continuation bytes, 0xC0, 0xC1 and 0xF5 upward count as one byte, so a scan
    // always moves forward.
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

// The character at `i`, clamped to the text.
std::string_view char_at(std::string_view s, size_t i) {
    // Precondition: i < s.size(). The length is cut to what is left, so a sequence truncated at
    // the end of the text never reads past it.
    return s.substr(i, std::min(utf8_length(s[i]), s.size() - i));
}

std::string glib_upper(std::string_view s) {
    // glib's case functions expect valid UTF-8, so the text goes through utf8_lossy first. The
    // string glib returns belongs to the caller and is freed with g_free once it has been copied.
    const std::string valid = utf8_lossy(s);
    gchar* up = g_utf8_strup(valid.data(), static_cast<gssize>(valid.size()));
    std::string out(up);
    g_free(up);
    return out;
}

bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The group a reference names: all digits is a number, anything else a name.
std::string_view group_text(const RenameRegex& regex, const std::vector<re2::StringPiece>& groups,
                            std::string_view ref) {
    // Only plain digits count as a number. "1" names group 1, while "1a" is looked up as a group
    // name.
    const bool numeric = !ref.empty() && ref.find_first_not_of("0123456789") == ref.npos;
    size_t index = groups.size();
    if (numeric) {
        // A reference of ten or more digits keeps index at groups.size(), which resolves to empty
        // text, so std::stoul is never given a number that could overflow.
        if (ref.size() < 10) index = std::stoul(std::string(ref));
    } else {
        const auto& names = regex.re().NamedCapturingGroups();
        if (auto it = names.find(std::string(ref)); it != names.end())
            index = static_cast<size_t>(it->second);
    }
    // An unknown name, an out-of-range number or a group that took no part in the match (null
    // data) all insert nothing.
    if (index >= groups.size() || groups[index].data() == nullptr) return {};
    return {groups[index].data(), groups[index].size()};
}

// Copies rep into out and resolves references: "$$" gives "$", "${ref}" gives the group text, and
// "$ref" takes the longest run of ASCII letters, digits and underscores as ref. So "$1y" looks for
// a group named "1y" and inserts nothing, while "${1}y" gives group 1 followed by "y".
void expand(std::string& out, std::string_view rep, const RenameRegex& regex,
            const std::vector<re2::StringPiece>& groups) {
    while (!rep.empty()) {
        const size_t dollar = rep.find('$');
        if (dollar == rep.npos) break;
        out.append(rep.substr(0, dollar));
        rep.remove_prefix(dollar);
        if (rep.size() > 1 && rep[1] == '$') {
            out.push_back('$');
            rep.remove_prefix(2);
            continue;
        }
        if (rep.size() > 1 && rep[1] == '{') {
            const size_t close = rep.find('}', 2);
            if (close != rep.npos) {
                out.append(group_text(regex, groups, rep.substr(2, close - 2)));
                rep.remove_prefix(close + 1);
                continue;
            }
        } else {
            size_t end = 1;
            while (end < rep.size() && is_word_char(rep[end]))
                ++end;
            if (end > 1) {
                out.append(group_text(regex, groups, rep.substr(1, end - 1)));
                rep.remove_prefix(end);
                continue;
            }
        }
        // A "$" that starts no reference is copied as a literal. This covers a "$" at the end,
        // "${" with no closing brace, and a "$" followed by a non-word character.
        out.push_back('$');
        rep.remove_prefix(1);
    }
    // The text after the last "$", or all of rep if it has none.
    out.append(rep);
}

// The width is capped at 10 digits, the most a uint32_t needs. Value 7 with width 3 gives "007";
// with width 50 it gives "0000000007".
std::string zero_padded(uint32_t value, uint64_t width) {
    std::string digits = std::to_string(value);
    const size_t w = static_cast<size_t>(std::min<uint64_t>(width, 10));
    if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
    return digits;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so a replacement that contains from is not
        // replaced again and the loop ends.
        pos += to.size();
    }
}

// The "{counter:N}" step: only the first occurrence, and only with a valid
// width; plain "{counter}" is replaced only when no "{counter:" appears.
void render_counter(std::string& s, uint32_t counter) {
    static constexpr std::string_view kOpen = "{counter:";
    const size_t open = s.find(kOpen);
    if (open == std::string::npos) {
        replace_all(s, "{counter}", std::to_string(counter));
        return;
    }
    // "{counter:3}" with counter 5 becomes "005", and "{counter:+3}" gives the same. A missing
    // closing brace, an empty width or any non-digit leaves the text untouched.
    const size_t close = s.find('}', open + kOpen.size());
    if (close == std::string::npos) return;
    std::string_view digits =
        std::string_view(s).substr(open + kOpen.size(), close - open - kOpen.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos) return;
    uint64_t width = 0;
    for (char c : digits) {
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // A width too large for uint64_t leaves the placeholder as it stands. Any width that
        // passes this check is capped to 10 digits by zero_padded.
        if (width > (std::numeric_limits<uint64_t>::max() - d) / 10) return;
        width = width * 10 + d;
    }
    s.replace(open, close + 1 - open, zero_padded(counter, width));
}

// True when `name` ends in "." and `extension`, letters compared without case
// ("photo.JPG" already ends in jpg).
bool ends_with_extension(std::string_view name, std::string_view extension) {
    // The name needs room for the dot, so ".jpg" on its own matches "jpg".
    if (name.size() <= extension.size()) return false;
    const size_t dot = name.size() - extension.size() - 1;
    if (name[dot] != '.') return false;
    // Only ASCII letters are folded; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (size_t i = 0; i < extension.size(); ++i)
        if (lower(name[dot + 1 + i]) != lower(extension[i])) return false;
    return true;
}

std::string today_utc() {
    using namespace std::chrono;
    // Whole days since the epoch in UTC. A clock reading before the epoch is clamped to the epoch
    // day, and 16 bytes hold the "YYYY-MM-DD" text plus its terminator.
    auto now = floor<days>(system_clock::now());
    if (now.time_since_epoch().count() < 0) now = sys_days{};
    const year_month_day ymd{now};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

// A text tag's value: valid UTF-8 with trailing NULs removed, else nothing.
std::optional<std::string> tag_text(const exif::Block& block, uint16_t number) {
    const exif::Tag* tag = block.find(number);
    // A missing tag or an invalid UTF-8 value gives nullopt, and the caller then keeps its
    // placeholder.
    if (!tag || !is_valid_utf8(tag->value)) return std::nullopt;
    std::string text = tag->value;
    // Trailing NULs from the stored value are dropped so they never reach the file name.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

TemplateExif exif_values(const std::filesystem::path& source) {
    auto block = exif::read_exif(source);
    // With no readable block both fields are empty strings. A block that lacks a tag gives
    // "unknown-date" or "unknown-camera" for it.
    if (!block) return {};
    TemplateExif v{"unknown-date", "unknown-camera"};
    if (auto date = tag_text(*block, exif::kTagDateTimeOriginal)) {
        // Keeps only the text before the first space (all of it when there is none) and turns
        // colons into hyphens, so no colon reaches the name. An empty result keeps the
        // placeholder.
        date->erase(std::min(date->find(' '), date->size()));
        for (char& c : *date)
            if (c == ':') c = '-';
        if (!date->empty()) v.date = std::move(*date);
    }
    if (auto model = tag_text(*block, exif::kTagModel); model && !model->empty()) {
        // Spaces become underscores and slashes become hyphens, so a model name can never split
        // the output into path components.
        for (char& c : *model)
            if (c == ' ') c = '_';
        for (char& c : *model)
            if (c == '/') c = '-';
        v.camera = std::move(*model);
    }
    return v;
}

std::string fill_template(std::string_view tmpl, std::string_view name, std::string_view extension,
                          std::optional<std::string_view> source_extension, uint32_t counter,
                          std::optional<Dimensions> size, const TemplateExif* exif,
                          const std::optional<std::filesystem::path>& source_path) {
    std::string s(tmpl);
    // Variables are replaced in this order on the growing text. {original_ext} falls back to the
    // output extension when the source extension is missing.
    replace_all(s, "{name}", name);
    replace_all(s, "{ext}", extension);
    replace_all(s, "{original_ext}", source_extension.value_or(extension));
    render_counter(s, counter);
    // Without a known size, both variables become "0".
    replace_all(s, "{width}", size ? std::to_string(size->width) : "0");
    replace_all(s, "{height}", size ? std::to_string(size->height) : "0");
    // The clock is read only when the template names {date}.
    if (s.find("{date}") != std::string::npos) replace_all(s, "{date}", today_utc());
    // Only a template naming {exif_date} or {camera} touches EXIF. Values come from the caller's
    // TemplateExif when one is given, else they are read from source_path, else both are empty.
    if (template_reads_exif(s)) {
        const TemplateExif v = exif          ? *exif
                               : source_path ? exif_values(*source_path)
                                             : TemplateExif{};
        replace_all(s, "{exif_date}", v.date);
        replace_all(s, "{camera}", v.camera);
    }
    return s;
}

}  // namespace

RenameRegexHandle compile_rename_regex(std::string_view pattern) {
    // An empty pattern gives a null handle, so callers skip the find and replace step.
    if (pattern.empty()) return nullptr;
    re2::RE2::Options opts;
    // A bad user pattern is reported through ok() below and is not logged.
    opts.set_log_errors(false);
    // RE2 gives two thirds of its budget to the compiled program (measured
    // as 8-byte instructions) and the rest to the matcher's cache: the
    // program gets exactly the size limit, the cache half of it.
    opts.set_max_mem(kRegexSizeLimit * 3 / 2);
    // Any exception during construction, such as a failed allocation, gives a null handle, just as
    // an invalid pattern does.
    try {
        auto re = std::make_unique<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()),
                                                   opts);
        // ok() is false for a syntax error and for a pattern that exceeds the memory budget.
        if (!re->ok()) return nullptr;
        return std::make_shared<const RenameRegex>(std::move(re));
    } catch (...) {
        return nullptr;
    }
}

std::string apply_compiled_replace(std::string_view name, const RenameRegex& regex,
                                   std::string_view replacement) {
    // Walks the matches from left to right, copying the text between them and the expanded
    // replacement; groups[0] is the whole match. With pattern "a*" and replacement "X", "baa"
    // matches empty at 0 and "aa" at 1. The empty match at 3 directly follows the previous one and
    // is skipped, so the result is "XbX".
    const re2::RE2& re = regex.re();
    const re2::StringPiece text(name.data(), name.size());
    std::vector<re2::StringPiece> groups(static_cast<size_t>(re.NumberOfCapturingGroups()) + 1);
    std::string out;
    size_t pos = 0, copied = 0;
    std::optional<size_t> last_end;
    // pos may equal name.size(), so an empty match at the very end can still be found.
    while (pos <= name.size()) {
        if (!re.Match(text, pos, name.size(), re2::RE2::UNANCHORED, groups.data(),
                      static_cast<int>(groups.size())))
            break;
        // Every group points into name, so the pointer difference gives the match offset.
        const size_t begin = static_cast<size_t>(groups[0].data() - name.data());
        const size_t end = begin + groups[0].size();
        if (begin == end && last_end == begin) {
            // An empty match right after the previous match does not count.
            if (begin >= name.size()) break;
            // Steps over a whole UTF-8 character, so the next search never starts inside a
            // multibyte sequence.
            pos = begin + char_at(name, begin).size();
            continue;
        }
        out.append(name.substr(copied, begin - copied));
        expand(out, replacement, regex, groups);
        copied = end;
        last_end = end;
        // After an empty match the search resumes one character later; otherwise it would find the
        // same empty match forever.
        if (begin == end) {
            if (end >= name.size()) break;
            pos = end + char_at(name, end).size();
        } else {
            pos = end;
        }
    }
    // Copies the text after the last match, or the whole name when nothing matched.
    out.append(name.substr(copied));
    return out;
}

std::string apply_regex_replace(std::string_view name, std::string_view pattern,
                                std::string_view replacement) {
    auto regex = compile_rename_regex(pattern);
    // A pattern that does not compile leaves the name unchanged.
    if (!regex) return std::string(name);
    return apply_compiled_replace(name, *regex, replacement);
}

std::string apply_space_replacement(std::string_view text, uint32_t code) {
    std::string out;
    out.reserve(text.size());
    switch (code) {
        case SpaceReplacement::Underscore:
        case SpaceReplacement::Hyphen:
        case SpaceReplacement::Dot: {
            // Each space becomes exactly one character; every other byte, including non-ASCII, is
            // copied as it is.
            const char with = code == SpaceReplacement::Underscore ? '_'
                              : code == SpaceReplacement::Hyphen   ? '-'
                                                                   : '.';
            for (char c : text)
                out.push_back(c == ' ' ? with : c);
            return out;
        }
        case SpaceReplacement::CamelCase: {
            // Spaces are dropped, and the first character after any run of spaces is upper-cased:
            // "my  photo" becomes "myPhoto" and " photo" becomes "Photo". A first character with
            // no space before it is kept as it is.
            bool after_space = false;
            for (size_t i = 0; i < text.size();) {
                if (text[i] == ' ') {
                    after_space = true;
                    ++i;
                    continue;
                }
                const std::string_view ch = char_at(text, i);
                // Only this one character is upper-cased, through glib, so non-ASCII letters
                // change too.
                out.append(after_space ? glib_upper(ch) : std::string(ch));
                after_space = false;
                i += ch.size();
            }
            return out;
        }
        case SpaceReplacement::Remove:
            for (char c : text)
                if (c != ' ') out.push_back(c);
            return out;
        // Any other code returns the text unchanged.
        default:
            return std::string(text);
    }
}

std::string apply_special_chars(std::string_view text, uint32_t code) {
    const auto alnum = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    // Filters 2 to 5 keep ASCII only, so working on bytes drops whole
    // non-ASCII characters; filter 1 only drops ASCII bytes.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        bool keep;
        switch (code) {
            case SpecialChars::FilesystemSafe:
                keep = std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos;
                break;
            case SpecialChars::WebSafe:
                keep = alnum(c) || c == '-' || c == '_' || c == '.';
                break;
            case SpecialChars::HyphensUnderscores:
                keep = alnum(c) || c == '-' || c == '_';
                break;
            case SpecialChars::Hyphens:
                keep = alnum(c) || c == '-';
                break;
            case SpecialChars::Alphanumeric:
                keep = alnum(c);
                break;
            default:
                // An unknown code returns the whole text unchanged at the first byte; empty text
                // gives an empty result either way.
                return std::string(text);
        }
        if (keep) out.push_back(c);
    }
    return out;
}

std::string apply_case_conversion(std::string_view text, uint32_t code) {
    switch (code) {
        case CaseMode::Lower:
            return unicode_lower(text);
        case CaseMode::Upper:
            return glib_upper(text);
        case CaseMode::Title: {
            // Each word's first character upper-cased, the rest of the word
            // lower-cased together so context rules (final sigma) apply.
            const std::string valid = utf8_lossy(text);
            const std::string_view s = valid;
            std::string out;
            size_t i = 0;
            while (i < s.size()) {
                // Spaces, hyphens and underscores separate words and are copied unchanged. "hELLO
                // wORLD-foo" becomes "Hello World-Foo".
                if (s[i] == ' ' || s[i] == '-' || s[i] == '_') {
                    out.push_back(s[i++]);
                    continue;
                }
                const std::string_view first = char_at(s, i);
                out.append(glib_upper(first));
                i += first.size();
                // A word runs up to the next separator or the end of the text.
                const size_t word_end = s.find_first_of(" -_", i);
                const size_t end = word_end == s.npos ? s.size() : word_end;
                out.append(unicode_lower(s.substr(i, end - i)));
                i = end;
            }
            return out;
        }
        default:
            return std::string(text);
    }
}

std::string apply_template(std::string_view tmpl, std::string_view name, std::string_view extension,
                           uint32_t counter, std::optional<Dimensions> size) {
    return apply_template_full(tmpl, name, extension, std::nullopt, counter, size, std::nullopt);
}

std::string apply_template_full(std::string_view tmpl, std::string_view name,
                                std::string_view extension,
                                std::optional<std::string_view> source_extension, uint32_t counter,
                                std::optional<Dimensions> size,
                                const std::optional<std::filesystem::path>& source_path) {
    // Passing no TemplateExif means EXIF variables are read from source_path only when the
    // template names them.
    return fill_template(tmpl, name, extension, source_extension, counter, size, nullptr,
                         source_path);
}

TemplateExif read_template_exif(const std::filesystem::path& source) {
    return exif_values(source);
}

bool template_reads_exif(std::string_view tmpl) {
    return tmpl.find("{exif_date}") != tmpl.npos || tmpl.find("{camera}") != tmpl.npos;
}

bool template_names_size(std::string_view tmpl) {
    return tmpl.find("{width}") != tmpl.npos || tmpl.find("{height}") != tmpl.npos;
}

std::string output_file_name(const RenameConfig& config, const std::filesystem::path& source,
                             const NameInputs& in) {
    // A stem that is not valid UTF-8 is replaced by "output" before any rule runs.
    const std::string raw_stem = source.stem().native();
    const std::string stem = is_valid_utf8(raw_stem) ? raw_stem : std::string("output");
    // The position is 1-based, and index is clamped first so the +1 cannot overflow uint32_t;
    // simple_rename subtracts the 1 again.
    const uint32_t position = static_cast<uint32_t>(std::min<size_t>(in.index, UINT32_MAX - 1) + 1);
    std::string name;
    if (!config.template_) {
        name = simple_rename(config, stem, in.extension, position, in.regex);
    } else {
        std::optional<std::string> source_ext = file_extension(source);
        // A source extension that is not valid UTF-8 is dropped, so {original_ext} falls back to
        // the output extension.
        if (source_ext && !is_valid_utf8(*source_ext)) source_ext.reset();
        std::string base =
            in.regex ? apply_compiled_replace(stem, *in.regex, config.regex_replace) : stem;
        base = apply_space_replacement(base, config.replace_spaces);
        base = apply_special_chars(base, config.special_chars);
        // The 64-bit sum saturates instead of wrapping: counter_start 4294967290 with index 10
        // gives 4294967295.
        const uint64_t counter = uint64_t{config.counter_start} + in.index;
        name =
            fill_template(*config.template_, base, in.extension,
                          source_ext ? std::optional<std::string_view>(*source_ext) : std::nullopt,
                          counter > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(counter),
                          in.size, in.exif, source);
        // Case mode 0 skips this step. Otherwise only the text before the last dot is converted,
        // so Lower turns "My Photo.JPG" into "my photo.JPG".
        if (config.case_mode != 0) {
            const auto dot = name.rfind('.');
            if (dot == std::string::npos)
                name = apply_case_conversion(name, config.case_mode);
            else
                name =
                    apply_case_conversion(name.substr(0, dot), config.case_mode) + name.substr(dot);
        }
    }
    // Only the last component counts: a name can never leave the folder.
    std::string last;
    size_t start = 0;
    // Splits on '/' and keeps the last part that is neither empty nor ".". So "a/b/" gives "b",
    // "../x" gives "x", and "a/.." gives "..", which becomes "output" below.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (!part.empty() && part != ".") last = part;
        start = slash + 1;
    }
    if (last.empty() || last == "..") last = "output";
    // A template name always ends in the output's extension, so what is
    // written opens as what it is and a clash never loses the extension.
    if (config.template_ && !in.extension.empty() && !ends_with_extension(last, in.extension))
        last += "." + std::string(in.extension);
    // An empty stem ("" + ".webp") would make a hidden file.
    if (last.rfind('.') == 0) last = "output" + last;
    return last;
}

}  // namespace rename

namespace {

std::string simple_rename(const RenameConfig& c, std::string_view name, std::string_view extension,
                          size_t position, const RenameRegex* regex) {
    // The same three text steps, in the same order, as the template path.
    std::string stem =
        regex ? rename::apply_compiled_replace(name, *regex, c.regex_replace) : std::string(name);
    stem = rename::apply_space_replacement(stem, c.replace_spaces);
    stem = rename::apply_special_chars(stem, c.special_chars);
    std::string base;
    if (!c.counter_enabled) {
        base = c.prefix + stem + c.suffix;
    } else {
        // Position 0 counts as position 1. With counter_start 1, position 3 and padding 3 the
        // counter is "003", and AfterName with prefix "p_" gives "p_stem_003".
        const uint64_t value =
            uint64_t{c.counter_start} + (position == 0 ? 0 : static_cast<uint64_t>(position - 1));
        const auto counter =
            static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
        const std::string n = rename::zero_padded(counter, c.counter_padding);
        switch (c.counter_position) {
            case CounterPosition::BeforePrefix:
                base = n + "_" + c.prefix + stem + c.suffix;
                break;
            case CounterPosition::BeforeName:
                base = c.prefix + n + "_" + stem + c.suffix;
                break;
            case CounterPosition::AfterName:
                base = c.prefix + stem + "_" + n + c.suffix;
                break;
            case CounterPosition::AfterSuffix:
                base = c.prefix + stem + c.suffix + "_" + n;
                break;
            case CounterPosition::ReplaceName:
                base = c.prefix + n + c.suffix;
                break;
            // An unknown position leaves the counter out of the name.
            default:
                base = c.prefix + stem + c.suffix;
        }
    }
    // The case rule covers the prefix, suffix and counter, but not the extension added after it.
    base = rename::apply_case_conversion(base, c.case_mode);
    return base + "." + std::string(extension);
}

}  // namespace

RenameRegexHandle RenameConfig::compile_regex() const {
    return rename::compile_rename_regex(regex_find);
}

std::string RenameConfig::apply_simple(std::string_view name, std::string_view extension,
                                       size_t position) const {
    // Compiles the pattern on every call; apply_simple_compiled takes a handle compiled once and
    // used for many names.
    const auto regex = compile_regex();
    return simple_rename(*this, name, extension, position, regex.get());
}

std::string RenameConfig::apply_simple_compiled(std::string_view name, std::string_view extension,
                                                size_t position,
                                                const RenameRegexHandle& regex) const {
    return simple_rename(*this, name, extension, position, regex.get());
}

}  // namespace zintavel
