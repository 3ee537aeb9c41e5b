#include "json/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/text.hpp"

namespace zintavel::json {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes a code point as one to four UTF-8 bytes; callers pass a single 16-bit escape or a
// combined surrogate pair, so the four-byte branch sees only 0x10000 to 0x10FFFF. Example: 0xE9
// gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// ---------------------------------------------------------------- Reader

void Reader::position_of(size_t index, size_t& line, size_t& column) const {
    std::string_view before = text_.substr(0, index);
    size_t nl = before.rfind('\n');
    size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    line = 1 + static_cast<size_t>(std::count(before.begin(), before.begin() + start, '\n'));
    column = index - start;
}

bool Reader::fail(std::string_view message, At at) {
    // Only the first failure is recorded; the calls that fail as the error unwinds return false
    // without overwriting it.
    if (failed_) return false;
    failed_ = true;
    positioned_ = true;
    error_.message = std::string(message);
    // Consumed means pos_ is already past the offending byte and Peek means pos_ is still on it,
    // so both point just after that byte, and the zero-based column equals its one-based column.
    size_t index = at == At::Consumed ? pos_ : std::min(text_.size(), pos_ + 1);
    position_of(index, error_.line, error_.column);
    return false;
}

// Wrong type or value: the position is left for fix_position, which takes it from pos_ once the
// offending value has been read.
bool Reader::fail_data(std::string message) {
    if (failed_) return false;
    failed_ = true;
    positioned_ = false;
    error_.message = std::move(message);
    return false;
}

void Reader::fix_position() {
    if (failed_ && !positioned_) {
        positioned_ = true;
        position_of(pos_, error_.line, error_.column);
    }
}

// Called after the top-level value: anything but whitespace left over fails.
bool Reader::end() {
    if (peek_value() >= 0) return fail(kTrailingCharacters, At::Peek);
    return true;
}

// Skips the four JSON whitespace bytes and returns the next byte without consuming it; every
// caller takes a negative result as end of input.
int Reader::peek_value() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++pos_;
    }
    return peek_byte();
}

// Counts down the nesting budget on each begin_seq or begin_map, before the opening bracket is
// consumed.
bool Reader::enter() {
    if (--depth_left_ == 0) return fail("recursion limit exceeded", At::Peek);
    return true;
}

// Matches the rest of a literal whose first letter was consumed; end of input and a mismatch are
// both reported at the byte just read.
bool Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) return fail(kEofValue, At::Consumed);
        if (text_[pos_++] != expected) return fail("expected ident", At::Consumed);
    }
    return true;
}

// Numbers: integer part, optional fraction, optional exponent. Integers that
// fit stay exact; everything else is rounded once to the target precision.
bool Reader::parse_number(bool positive, bool single, Number& out) {
    // The caller consumed any sign and says which it was through positive; single picks rounding
    // to float instead of double.
    if (pos_ >= text_.size()) return fail(kEofValue, At::Consumed);
    char first = text_[pos_++];
    std::string mantissa(1, first);
    if (first == '0') {
        // A leading zero may not be followed by more digits: "01" fails, while "0" and "0.5" pass.
        if (is_digit(peek_byte())) return fail(kInvalidNumber, At::Peek);
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek_byte()))
            mantissa.push_back(text_[pos_++]);
    } else {
        return fail(kInvalidNumber, At::Consumed);
    }
    // The point itself is not kept in mantissa; int_digits marks where the fraction digits begin.
    const size_t int_digits = mantissa.size();
    bool is_float = false;
    if (peek_byte() == '.') {
        is_float = true;
        ++pos_;
        size_t before = mantissa.size();
        while (is_digit(peek_byte()))
            mantissa.push_back(text_[pos_++]);
        // A point with no digits after it, as in "1.", fails as an invalid number, or as end of
        // input when the text stops there.
        if (mantissa.size() == before)
            return fail(pos_ < text_.size() ? kInvalidNumber : kEofValue, At::Peek);
    }
    std::string exponent;
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        is_float = true;
        ++pos_;
        if (peek_byte() == '+') {
            ++pos_;
        } else if (peek_byte() == '-') {
            ++pos_;
            exponent.push_back('-');
        }
        // At least one digit must follow the optional sign: "1e" and "1e+" fail.
        if (pos_ >= text_.size()) return fail(kEofValue, At::Consumed);
        if (!is_digit(text_[pos_++])) return fail(kInvalidNumber, At::Consumed);
        exponent.push_back(text_[pos_ - 1]);
        while (is_digit(peek_byte()))
            exponent.push_back(text_[pos_++]);
    }

    // Integers without point or exponent stay exact when they fit: up to 2^64 - 1 when positive
    // and down to -2^63 when negative; larger ones fall through to floating point.
    if (!is_float) {
        uint64_t v = 0;
        auto [ptr, ec] = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), v);
        (void)ptr;
        if (ec == std::errc{}) {
            if (positive) {
                out = Number{Number::Unsigned, v, 0, 0};
                return true;
            }
            // v may be 2^63, the magnitude of the smallest int64; 0 - v wraps in unsigned
            // arithmetic and the cast gives the negative value, as -5 for v = 5.
            if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
                out = Number{Number::Signed, 0, static_cast<int64_t>(0 - v), 0};
                return true;
            }
        }
    }

    // Correctly rounded conversion of the decimal text.
    std::string text = mantissa.substr(0, int_digits);
    // The text is rebuilt from the gathered digits without the sign, so "-12.5E+3" reaches
    // from_chars as "12.5e3"; the sign is applied at the very end.
    if (mantissa.size() > int_digits) text += "." + mantissa.substr(int_digits);
    if (!exponent.empty()) text += "e" + exponent;
    double value = 0;
    std::errc ec;
    // For f32 the decimal text is rounded once, straight to float, instead of first to double and
    // then again to float.
    if (single) {
        float f = 0;
        ec = std::from_chars(text.data(), text.data() + text.size(), f).ec;
        value = f;
    } else {
        ec = std::from_chars(text.data(), text.data() + text.size(), value).ec;
    }
    // from_chars reports result_out_of_range for overflow and underflow alike, so the decimal
    // magnitude decides which one happened.
    if (ec == std::errc::result_out_of_range) {
        // Too large is an error; too small rounds to zero.
        size_t first_nonzero = mantissa.find_first_not_of('0');
        long long exp10 = 0;
        bool exp_negative = !exponent.empty() && exponent[0] == '-';
        std::string_view exp_digits(exponent);
        if (exp_negative) exp_digits.remove_prefix(1);
        for (char c : exp_digits)
            exp10 = std::min<long long>(exp10 * 10 + (c - '0'), 1LL << 40);
        if (exp_negative) exp10 = -exp10;
        if (first_nonzero != std::string::npos) {
            // The power of ten of the leading nonzero digit: "123e400" gives 3 - 0 - 1 + 400 = 402
            // and fails, while "0.001e-400" (mantissa "0001", int_digits 1) gives 1 - 3 - 1 - 400
            // = -403 and rounds to zero.
            long long magnitude = static_cast<long long>(int_digits) -
                                  static_cast<long long>(first_nonzero) - 1 + exp10;
            if (magnitude > 0) return fail("number out of range", At::Consumed);
        }
        value = 0;
    } else if (ec != std::errc{} || std::isinf(value)) {
        return fail("number out of range", At::Consumed);
    }
    // The sign is applied after rounding, so "-0.0" gives negative zero.
    out = Number{Number::Float, 0, 0, positive ? value : -value};
    return true;
}

// Checks a number against the same grammar as parse_number without converting it; skip_value calls
// it after consuming a '-' or while still on the first digit. Missing input reads as 0, which
// fails the digit tests.
bool Reader::ignore_number() {
    int c = pos_ < text_.size() ? static_cast<uint8_t>(text_[pos_++]) : 0;
    if (c == '0') {
        if (is_digit(peek_byte())) return fail(kInvalidNumber, At::Peek);
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek_byte()))
            ++pos_;
    } else {
        return fail(kInvalidNumber, At::Consumed);
    }
    if (peek_byte() == '.') {
        ++pos_;
        // Unlike parse_number, input ending right after the point reports an invalid number rather
        // than end of input.
        if (!is_digit(peek_byte())) return fail(kInvalidNumber, At::Peek);
        while (is_digit(peek_byte()))
            ++pos_;
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        ++pos_;
        if (peek_byte() == '+' || peek_byte() == '-') ++pos_;
        int d = pos_ < text_.size() ? static_cast<uint8_t>(text_[pos_++]) : 0;
        if (!is_digit(d)) return fail(kInvalidNumber, At::Consumed);
        while (is_digit(peek_byte()))
            ++pos_;
    }
    return true;
}

bool Reader::decode_hex(uint16_t& out) {
    // With fewer than four bytes left, pos_ moves to the end so that the end-of-string error
    // points past the text.
    if (pos_ + 4 > text_.size()) {
        pos_ = text_.size();
        return fail(kEofString, At::Consumed);
    }
    out = 0;
    // Four hex digits read most significant first: "00e9" gives 0xE9.
    for (int i = 0; i < 4; ++i) {
        int v = hex_value(text_[pos_++]);
        if (v < 0) return fail(kInvalidEscape, At::Consumed);
        out = static_cast<uint16_t>((out << 4) | v);
    }
    return true;
}

bool Reader::parse_escape(std::string& out) {
    if (pos_ >= text_.size()) return fail(kEofString, At::Consumed);
    char ch = text_[pos_++];
    switch (ch) {
        case '"':
            out.push_back('"');
            return true;
        case '\\':
            out.push_back('\\');
            return true;
        case '/':
            out.push_back('/');
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return fail(kInvalidEscape, At::Consumed);
    }
    uint16_t n = 0;
    if (!decode_hex(n)) return false;
    if (n >= 0xDC00 && n <= 0xDFFF) {
        // A byte string's byte that is not UTF-8.
        if (bytes_ && n >= 0xDC80 && n <= 0xDCFF) {
            out.push_back(static_cast<char>(n - 0xDC00));
            return true;
        }
        return fail(kLoneSurrogate, At::Consumed);
    }
    uint32_t cp = n;
    if (n >= 0xD800 && n <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (pos_ >= text_.size()) return fail(kEofString, At::Consumed);
            if (text_[pos_++] != expected)
                return fail("unexpected end of hex escape", At::Consumed);
        }
        uint16_t n2 = 0;
        if (!decode_hex(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(kLoneSurrogate, At::Consumed);
        cp = ((static_cast<uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    }
    append_utf8(out, cp);
    return true;
}

// Called just after the opening quote; out is cleared, so it holds only this string.
bool Reader::parse_str(std::string& out) {
    out.clear();
    size_t start = pos_;
    while (true) {
        // Copy plain runs at once.
        while (pos_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++pos_;
        }
        const std::string_view run = text_.substr(start, pos_ - start);
        // In byte-string mode each run is checked for UTF-8 on its own, since escapes may add raw
        // bytes that would fail a check of the whole; otherwise the whole result is checked once
        // at the closing quote.
        if (bytes_ && !is_valid_utf8(run)) return fail("invalid unicode code point", At::Consumed);
        out.append(run);
        if (pos_ >= text_.size()) return fail(kEofString, At::Consumed);
        char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            if (!bytes_ && !is_valid_utf8(out))
                return fail("invalid unicode code point", At::Consumed);
            return true;
        }
        ++pos_;
        // A byte below 0x20 that stopped the run and is not a backslash is an unescaped control
        // character.
        if (c != '\\')
            return fail("control character (\\u0000-\\u001F) found while parsing a string",
                        At::Consumed);
        if (!parse_escape(out)) return false;
        start = pos_;
    }
}

// Checks a string without building it: escapes are checked for form only, surrogates are not
// paired, and UTF-8 is checked over the raw text from the start through the closing quote.
bool Reader::skip_str() {
    size_t start = pos_;
    while (true) {
        if (pos_ >= text_.size()) return fail(kEofString, At::Consumed);
        unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            if (!is_valid_utf8(text_.substr(start, pos_ - start)))
                return fail("invalid unicode code point", At::Consumed);
            return true;
        }
        if (c == '\\') {
            ++pos_;
            if (pos_ >= text_.size()) return fail(kEofString, At::Consumed);
            char e = text_[pos_++];
            if (e == 'u') {
                uint16_t ignored = 0;
                if (!decode_hex(ignored)) return false;
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return fail(kInvalidEscape, At::Consumed);
            }
            continue;
        }
        if (c < 0x20)
            return fail("control character (\\u0000-\\u001F) found while parsing a string",
                        At::Consumed);
        ++pos_;
    }
}

// Consumes the value that is actually there so the error can name it, then positions the data
// error after it; a sequence or map is named from its opening byte without being read.
bool Reader::invalid_type(std::string_view expecting) {
    std::string found;
    switch (peek_byte()) {
        case 'n':
            ++pos_;
            if (!parse_ident("ull")) return false;
            found = "null";
            break;
        case 't':
            ++pos_;
            if (!parse_ident("rue")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            ++pos_;
            if (!parse_ident("alse")) return false;
            found = "boolean `false`";
            break;
        case '"': {
            ++pos_;
            std::string s;
            if (!parse_str(s)) return false;
            found = unexpected_string(s);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            int c = peek_byte();
            // A byte that cannot start a value fails as a syntax error instead.
            if (c != '-' && !is_digit(c)) return fail(kExpectedValue, At::Peek);
            Number n;
            if (!read_number_any(n)) return false;
            found = n.kind == Number::Unsigned ? unexpected_unsigned(n.u)
                    : n.kind == Number::Signed ? unexpected_signed(n.i)
                                               : unexpected_float(n.f);
        }
    }
    fail_data("invalid type: " + found + ", expected " + std::string(expecting));
    fix_position();
    return false;
}

// A '-' is consumed here and passed on as positive = false; the number is read at double
// precision.
bool Reader::read_number_any(Number& out) {
    int c = peek_value();
    if (c == '-') {
        ++pos_;
        return parse_number(false, false, out);
    }
    if (is_digit(c)) return parse_number(true, false, out);
    return fail(c < 0 ? kEofValue : kExpectedValue, At::Peek);
}

bool Reader::read_bool(bool& out) {
    int c = peek_value();
    if (c < 0) return fail(kEofValue, At::Peek);
    if (c == 't') {
        ++pos_;
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        ++pos_;
        out = false;
        return parse_ident("alse");
    }
    return invalid_type("a boolean");
}

// Bounds come as a signed min and an unsigned max so that both the i64 and the u64 range fit; a
// negative result comes back as its two's-complement bits. Example: with min -128 and max 127, -5
// is accepted and out holds 2^64 - 5.
bool Reader::read_integer(std::string_view type, int64_t min, uint64_t max, uint64_t& out) {
    int c = peek_value();
    if (c < 0) return fail(kEofValue, At::Peek);
    if (c != '-' && !is_digit(c)) return invalid_type(type);
    Number n;
    if (!read_number_any(n)) return false;
    bool ok = false;
    switch (n.kind) {
        case Number::Unsigned:
            ok = n.u <= max;
            if (ok)
                out = n.u;
            else
                fail_data("invalid value: " + unexpected_unsigned(n.u) + ", expected " +
                          std::string(type));
            break;
        case Number::Signed:
            // A Signed number is negative, or zero from "-0", which is then checked against max.
            ok = n.i >= min && (n.i < 0 || static_cast<uint64_t>(n.i) <= max);
            if (ok)
                out = static_cast<uint64_t>(n.i);
            else
                fail_data("invalid value: " + unexpected_signed(n.i) + ", expected " +
                          std::string(type));
            break;
        case Number::Float:
            // A float is rejected even when it is whole, as in 1.0.
            fail_data("invalid type: " + unexpected_float(n.f) + ", expected " + std::string(type));
            break;
    }
    // Errors recorded through fail_data get their position here, just after the number.
    if (!ok) fix_position();
    return ok;
}

bool Reader::read_f32(float& out) {
    int c = peek_value();
    if (c < 0) return fail(kEofValue, At::Peek);
    if (c != '-' && !is_digit(c)) return invalid_type("f32");
    bool positive = c != '-';
    if (!positive) ++pos_;
    Number n;
    // Parsed with single set, so a decimal fraction is rounded once, directly to float, and its
    // cast back from double is exact; integers are rounded only by the cast.
    if (!parse_number(positive, true, n)) return false;
    out = n.kind == Number::Unsigned ? static_cast<float>(n.u)
          : n.kind == Number::Signed ? static_cast<float>(n.i)
                                     : static_cast<float>(n.f);
    return true;
}

bool Reader::read_f64(double& out) {
    int c = peek_value();
    if (c < 0) return fail(kEofValue, At::Peek);
    if (c != '-' && !is_digit(c)) return invalid_type("f64");
    Number n;
    if (!read_number_any(n)) return false;
    out = n.kind == Number::Unsigned ? static_cast<double>(n.u)
          : n.kind == Number::Signed ? static_cast<double>(n.i)
                                     : n.f;
    return true;
}

bool Reader::read_string(std::string& out, std::string_view expecting) {
    int c = peek_value();
    if (c < 0) return fail(kEofValue, At::Peek);
    if (c != '"') return invalid_type(expecting);
    ++pos_;
    return parse_str(out);
}

bool Reader::read_byte_string(std::string& out) {
    // Byte-string rules hold for this one read and are switched off again whether or not it
    // succeeds.
    bytes_ = true;
    const bool ok = read_string(out);
    bytes_ = false;
    return ok;
}

bool Reader::read_name(std::string& out, std::string_view expecting) {
    return read_string(out, expecting);
}

bool Reader::read_unit(std::string_view expecting) {
    int c = peek_value();
    if (c < 0) return fail(kEofValue, At::Peek);
    // Only null is accepted as a unit value.
    if (c != 'n') return invalid_type(expecting);
    ++pos_;
    return parse_ident("ull");
}

bool Reader::read_null(bool& is_null) {
    // Only null is consumed; any other value is left in place for the caller, and end of input
    // gives is_null false without an error.
    is_null = peek_value() == 'n';
    if (!is_null) return true;
    ++pos_;
    return parse_ident("ull");
}

bool Reader::begin_seq() {
    if (!enter()) return false;
    // The opening bracket or brace is consumed without being checked, so the caller must have
    // peeked it.
    ++pos_;
    return true;
}

bool Reader::begin_map() {
    // Maps share the depth count and the opening step with sequences.
    return begin_seq();
}

// Called in a loop with first starting true; success with has false means ']' is next, left for
// end_seq. After "[1," a ']' fails as a trailing comma, and "[1 2" fails expecting a comma.
bool Reader::next_element(bool& first, bool& has) {
    has = false;
    int c = peek_value();
    if (c == ']') return true;
    if (c == ',' && !first) {
        ++pos_;
        c = peek_value();
    } else if (c >= 0) {
        if (!first) return fail("expected `,` or `]`", At::Peek);
        first = false;
    } else {
        return fail(kEofList, At::Peek);
    }
    if (c == ']') return fail(kTrailingComma, At::Peek);
    if (c < 0) return fail(kEofValue, At::Peek);
    has = true;
    return true;
}

bool Reader::end_seq() {
    int c = peek_value();
    if (c == ']') {
        ++pos_;
        return true;
    }
    // A comma here means more elements than the caller reads: a trailing comma when ']' follows at
    // once, trailing characters otherwise.
    if (c == ',') {
        ++pos_;
        return fail(peek_value() == ']' ? kTrailingComma : kTrailingCharacters, At::Peek);
    }
    return fail(c < 0 ? kEofList : kTrailingCharacters, At::Peek);
}

// The same loop as next_element for maps; the key is read here, so object_colon must come before
// the value is read.
bool Reader::next_key(bool& first, std::string& key, bool& has) {
    has = false;
    int c = peek_value();
    if (c == '}') return true;
    if (c == ',' && !first) {
        ++pos_;
        c = peek_value();
    } else if (c >= 0) {
        if (!first) return fail("expected `,` or `}`", At::Peek);
        first = false;
    } else {
        return fail(kEofObject, At::Peek);
    }
    if (c == '"') {
        ++pos_;
        has = true;
        return parse_str(key);
    }
    if (c == '}') return fail(kTrailingComma, At::Peek);
    if (c < 0) return fail(kEofValue, At::Peek);
    return fail("key must be a string", At::Peek);
}

bool Reader::object_colon() {
    int c = peek_value();
    if (c == ':') {
        ++pos_;
        return true;
    }
    return fail(c < 0 ? kEofObject : "expected `:`", At::Peek);
}

bool Reader::end_map() {
    int c = peek_value();
    if (c == '}') {
        ++pos_;
        return true;
    }
    // In a map a comma before the end is always reported as a trailing comma, whatever follows it.
    if (c == ',') return fail(kTrailingComma, At::Peek);
    return fail(c < 0 ? kEofObject : kTrailingCharacters, At::Peek);
}

bool Reader::end_variant_object() {
    int c = peek_value();
    if (c == '}') {
        ++pos_;
        return true;
    }
    // Any byte other than the closing brace is reported at the consumed position with the
    // expected-value message.
    return fail(c < 0 ? kEofObject : kExpectedValue, At::Consumed);
}

// Iterative so that unknown keys may hold arbitrarily deep values.
bool Reader::skip_value() {
    // stack holds the containers around the current one as '[' or '{', innermost last; enclosing
    // is the container the next value sits in, 0 only for the top-level value.
    std::string stack;
    char enclosing = 0;
    while (true) {
        int peek = peek_value();
        if (peek < 0) return fail(kEofValue, At::Peek);
        char frame = 0;
        switch (peek) {
            case 'n':
                ++pos_;
                if (!parse_ident("ull")) return false;
                break;
            case 't':
                ++pos_;
                if (!parse_ident("rue")) return false;
                break;
            case 'f':
                ++pos_;
                if (!parse_ident("alse")) return false;
                break;
            case '-':
                ++pos_;
                if (!ignore_number()) return false;
                break;
            case '"':
                ++pos_;
                if (!skip_str()) return false;
                break;
            case '[':
            case '{':
                // The container being opened pushes the one it sits in, and becomes the frame
                // whose separators and closing are checked next.
                if (enclosing) stack.push_back(enclosing);
                enclosing = 0;
                ++pos_;
                frame = static_cast<char>(peek);
                break;
            default:
                if (!is_digit(peek)) return fail(kExpectedValue, At::Peek);
                if (!ignore_number()) return false;
        }
        // After a scalar, its container's comma or closing bracket must follow; right after an
        // opening bracket only an immediate close (an empty container) is taken, else the walk
        // goes on to the first element.
        bool accept_comma;
        if (frame) {
            accept_comma = false;
        } else if (enclosing) {
            frame = enclosing;
            enclosing = 0;
            accept_comma = true;
        } else if (!stack.empty()) {
            frame = stack.back();
            stack.pop_back();
            accept_comma = true;
        } else {
            return true;
        }
        // Closing brackets are consumed one after another, each popping the next outer container,
        // until a comma continues one of them or the outermost closes; in [[1]] both closing
        // brackets after 1 are taken here and the walk ends.
        while (true) {
            int c = peek_value();
            if (c == ',' && accept_comma) {
                ++pos_;
                break;
            }
            // A closing bracket of the wrong kind, as in [1}, counts as neither and fails.
            bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
            if (!closes) {
                if (c < 0) return fail(frame == '[' ? kEofList : kEofObject, At::Peek);
                if (accept_comma)
                    return fail(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`",
                                At::Peek);
                break;
            }
            ++pos_;
            if (stack.empty()) return true;
            frame = stack.back();
            stack.pop_back();
            accept_comma = true;
        }
        // Each element of an object is a key, a colon and a value, so the key and colon are passed
        // over here before the loop reads the value.
        if (frame == '{') {
            int c = peek_value();
            if (c != '"') return fail(c < 0 ? kEofObject : "key must be a string", At::Peek);
            ++pos_;
            if (!skip_str() || !object_colon()) return false;
        }
        // The next value read belongs to frame.
        enclosing = frame;
    }
}

}  // namespace zintavel::json
