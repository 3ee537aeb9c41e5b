// Writing side of the JSON layer: float spellings, message pieces and the
// pretty writer.
#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "base/text.hpp"

namespace zintavel::json {

namespace {

// Lays out shortest digits the way the reader's own float texts look:
// plain decimals within a window, exponent form (1e20, 1.5e-7) outside it.
template <typename F>
std::string format_float(F v, int max_fixed, int min_fraction) {
    // Zero is spelled here so its sign survives: -0.0 gives "-0.0".
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    // Scientific format with no precision gives the shortest digits that round-trip, e.g. 1234.5
    // becomes "1.2345e+03".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exp10 = 0;
    // std::from_chars does not accept a leading '+', so it is skipped; a '-' is parsed as part of
    // the exponent.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exp10);
    const int length = static_cast<int>(digits.size());
    // Worked cases for f64: 1234.5 has digits "12345" and kk 4, giving "1234.5"; 100.0 has digits
    // "1", kk 3 and k 2, giving "100.0"; 0.001 has kk -2, giving "0.001"; 1e20 has kk 21, past 16,
    // giving "1e20"; 1.5e-7 has kk -6, not above -5, giving "1.5e-7".
    const int kk = exp10 + 1;  // position of the decimal point
    const int k = kk - length;
    if (k >= 0 && kk <= max_fixed) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_fixed) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > min_fraction && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace

std::string Error::text() const {
    // A line of 0 means no position is known, so only the message is returned.
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// An f32 stays in plain decimals up to 13 integer digits; an f64 is allowed 16.
std::string format_f32(float v) {
    return format_float(v, 13, -6);
}
std::string format_f64(double v) {
    return format_float(v, 16, -5);
}

std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    // One name gives `a`, two give `a` or `b`, more give "one of `a`, `b`, `c`"; an empty span
    // gives just "one of ".
    if (names.size() == 1) return "`" + std::string(names[0]) + "`";
    if (names.size() == 2)
        return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    out = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += "`";
        out += names[i];
        out += "`";
    }
    return out;
}

std::string unexpected_float(double v) {
    return "floating point `" + format_f64(v) + "`";
}
std::string unexpected_signed(int64_t v) {
    return "integer `" + std::to_string(v) + "`";
}
std::string unexpected_unsigned(uint64_t v) {
    return "integer `" + std::to_string(v) + "`";
}

std::string unexpected_string(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out = "string \"";
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (c >= 0x10) out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                    out += "}";
                } else if (c == 0xC2 && i + 1 < s.size() &&
                           static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
                    // C1 control characters are not printable either.
                    unsigned char d = static_cast<unsigned char>(s[++i]);
                    out += "\\u{";
                    out.push_back(hex[d >> 4]);
                    out.push_back(hex[d & 0xF]);
                    out += "}";
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out += "\"";
    return out;
}

// ---------------------------------------------------------------- Writer

void Writer::indent() {
    // Each open container adds two spaces of indentation after the newline.
    out_.push_back('\n');
    out_.append(levels_.size() * 2, ' ');
}

void Writer::null() {
    out_ += "null";
}
void Writer::boolean(bool v) {
    out_ += v ? "true" : "false";
}
void Writer::unsigned_integer(uint64_t v) {
    out_ += std::to_string(v);
}
void Writer::signed_integer(int64_t v) {
    out_ += std::to_string(v);
}

void Writer::f32(float v) {
    // Non-finite floats have no JSON spelling, so they are written as null.
    if (!std::isfinite(v)) return null();
    out_ += format_f32(v);
}

void Writer::f64(double v) {
    if (!std::isfinite(v)) return null();
    out_ += format_f64(v);
}

void Writer::string(std::string_view v) {
    std::string lossy;
    // lossy owns the replacement text, so v stays valid while string_body reads it.
    if (!is_valid_utf8(v)) {
        lossy = utf8_lossy(v);
        v = lossy;
    }
    out_.push_back('"');
    string_body(v);
    out_.push_back('"');
}

void Writer::byte_string(std::string_view v) {
    static const char* hex = "0123456789abcdef";
    out_.push_back('"');
    size_t run = 0;  // start of the valid run not yet written
    size_t i = 0;
    while (i < v.size()) {
        const auto c = static_cast<unsigned char>(v[i]);
        // Continuation bytes 0x80 to 0xBF get length 0 and are always escaped; the length guess
        // for a lead byte is confirmed by is_valid_utf8.
        const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // The bound check keeps a sequence cut off by the end from being read past it; only its
        // lead byte is escaped, and the bytes after it are tried again.
        if (len != 0 && i + len <= v.size() && is_valid_utf8(v.substr(i, len))) {
            i += len;
            continue;
        }
        // The pending valid run is flushed before the escape so output order matches input order.
        string_body(v.substr(run, i - run));
        out_ += "\\udc";
        out_.push_back(hex[c >> 4]);
        out_.push_back(hex[c & 0xF]);
        run = ++i;
    }
    string_body(v.substr(run));
    out_.push_back('"');
}

void Writer::string_body(std::string_view v) {
    static const char* hex = "0123456789abcdef";
    for (char ch : v) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_.push_back(hex[c >> 4]);
                    out_.push_back(hex[c & 0xF]);
                } else {
                    out_.push_back(ch);
                }
        }
    }
}

void Writer::begin_object() {
    out_.push_back('{');
    // levels_ holds one entry per open container; has_value records whether a comma is needed
    // before the next member.
    levels_.push_back({});
}

void Writer::key(std::string_view k) {
    // Every member but the first is preceded by a comma; each starts on its own indented line.
    if (levels_.back().has_value) out_.push_back(',');
    levels_.back().has_value = true;
    indent();
    string(k);
    out_ += ": ";
}

void Writer::end_object() {
    // An empty container closes straight after its opening bracket, as {} or []; a non-empty one
    // closes on its own line.
    bool had = levels_.back().has_value;
    // The level is popped before indenting so the closing bracket sits at the parent's depth.
    levels_.pop_back();
    if (had) indent();
    out_.push_back('}');
}

void Writer::begin_array() {
    out_.push_back('[');
    levels_.push_back({});
}

void Writer::element() {
    if (levels_.back().has_value) out_.push_back(',');
    levels_.back().has_value = true;
    indent();
}

void Writer::end_array() {
    bool had = levels_.back().has_value;
    levels_.pop_back();
    if (had) indent();
    out_.push_back(']');
}

void Writer::fail(std::string message) {
    // Only the first failure's message is kept; later calls are ignored.
    if (failed_) return;
    failed_ = true;
    error_.message = std::move(message);
}

}  // namespace zintavel::json
