// The JSON reader and writer every stored record goes through.
//
// The reader is a strict streaming parser: UTF-8 checked, only the four JSON
// white-space bytes, nesting bounded (127 levels), nothing after the value.
// Its messages and the " at line L column C" positions follow one fixed set
// of conventions (see json_test.cpp), because users read them in preset and
// configuration errors.
//
// The writer produces the two-space pretty layout of every file the system
// writes, with no final line break.
//
// Typed values go through `Codec<T>` (json_record.hpp declares records, enums
// and containers on top of this); `from_str` / `to_string` are the entry
// points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::json {

// A reading or writing failure. `message` is the reader's text without the
// position; `text()` is what users see.
struct Error {
    std::string message;
    size_t line = 0;  // 0: no position
    size_t column = 0;

    // message + " at line L column C" (message alone when there is no position).
    std::string text() const;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shortest spellings that read back to the same value: 24.0, 0.1, 1e20, 1e-7,
// 3.4028235e38. Callers handle NaN and infinity.
std::string format_f32(float v);
std::string format_f64(double v);

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string one_of(std::span<const std::string_view> names);

// How an unexpected value is named in "invalid type"/"invalid value" texts.
std::string unexpected_float(double v);             // floating point `1.5`
std::string unexpected_string(std::string_view s);  // string "x"
std::string unexpected_signed(int64_t v);           // integer `-1`
std::string unexpected_unsigned(uint64_t v);        // integer `300`

// A number as the reader found it.
struct Number {
    enum Kind : uint8_t { Unsigned, Signed, Float } kind = Unsigned;
    uint64_t u = 0;  // Unsigned
    int64_t i = 0;   // Signed (always negative)
    double f = 0;    // Float
};

// Streaming reader. Every `read_*` operation reads one whole JSON value; on
// failure it returns false and `error()` holds the first failure. Codecs
// compose these operations; json_record.hpp has the common shapes.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool failed() const { return failed_; }
    const Error& error() const { return error_; }

    // ---- Scalars
    bool read_bool(bool& out);
    // An integer in [min, max]; `type` names it in messages ("u32"). Negative
    // values come back as their two's complement bits.
    bool read_integer(std::string_view type, int64_t min, uint64_t max, uint64_t& out);
    bool read_f32(float& out);
    bool read_f64(double& out);
    bool read_string(std::string& out, std::string_view expecting = "a string");
    // A string that may hold bytes that are not UTF-8, each written as the
    // escape of a lone surrogate U+DC80 to U+DCFF (Writer::byte_string).
    bool read_byte_string(std::string& out);
    // null; anything else fails "invalid type: …, expected {expecting}".
    bool read_unit(std::string_view expecting = "unit");
    // Any value with its number kept exact (used for untyped values).
    bool read_number_any(Number& out);

    // If the next value is null, consumes it and sets `is_null`; otherwise
    // leaves it for the caller.
    bool read_null(bool& is_null);

    // Skips one value of any shape (iteratively, so depth is not limited).
    bool skip_value();

    // ---- Structure. peek_value() skips white space and returns the next byte
    // or -1 at the end of input.
    int peek_value();
    // Fails "invalid type: {found}, expected {expecting}" for the value ahead
    // (consuming a scalar, not a container), positioned like a value error.
    bool invalid_type(std::string_view expecting);

    // Arrays: after peek_value() == '[', call begin_seq(); then next_element()
    // before each element until `has` is false; then end_seq().
    bool begin_seq();
    bool next_element(bool& first, bool& has);
    bool end_seq();
    // Objects: begin_map(); next_key() until `has` is false, object_colon()
    // before each value; end_map().
    bool begin_map();
    bool next_key(bool& first, std::string& key, bool& has);
    bool object_colon();
    bool end_map();
    // Depth bookkeeping for containers read by hand (begin_* do it already).
    void leave() { ++depth_left_; }

    // Externally tagged enumerations: after '{' the variant name, a colon, the
    // value, then end_variant_object() requires the closing brace.
    bool end_variant_object();
    // Reads a string key/name (after peek_value() == '"').
    bool read_name(std::string& out, std::string_view expecting);

    // ---- Failures
    // A syntax failure at the next byte.
    bool fail_ahead(std::string_view message) { return fail(message, At::Peek); }
    // A data failure with no position yet; the enclosing value fixes it.
    bool fail_data(std::string message);
    // Gives an unpositioned failure the position of the last consumed byte.
    void fix_position();
    // The whole text must end after the value (white space allowed).
    bool end();

    // Low-level access for unusual codecs.
    int peek_byte() const { return pos_ < text_.size() ? static_cast<uint8_t>(text_[pos_]) : -1; }

  private:
    enum class At { Consumed, Peek };
    bool fail(std::string_view message, At at);
    void position_of(size_t index, size_t& line, size_t& column) const;
    bool enter();
    bool parse_ident(std::string_view rest);
    bool parse_number(bool positive, bool single, Number& out);
    bool ignore_number();
    bool parse_str(std::string& out);
    bool bytes_ = false;  // reading a byte string
    bool skip_str();
    bool parse_escape(std::string& out);
    bool decode_hex(uint16_t& out);

    std::string_view text_;
    size_t pos_ = 0;
    int depth_left_ = 128;
    bool failed_ = false;
    bool positioned_ = false;
    Error error_;
};

// Pretty writer: two-space indentation, empty containers as {} and [],
// every string escaped, no final line break.
class Writer {
  public:
    void null();
    void boolean(bool v);
    void unsigned_integer(uint64_t v);
    void signed_integer(int64_t v);
    void f32(float v);   // NaN and infinity as null
    void f64(double v);  // NaN and infinity as null
    // Invalid UTF-8 is written with U+FFFD in its place.
    void string(std::string_view v);
    // Every byte kept: one that is not part of valid UTF-8 is written as the
    // escape of the lone surrogate U+DC00 + byte ("\udcff"), which no text
    // can hold, so Reader::read_byte_string gives back the same bytes.
    void byte_string(std::string_view v);

    void begin_object();
    void key(std::string_view k);
    void end_object();
    void begin_array();
    void element();
    void end_array();

    // A value that cannot be written; the first failure wins.
    void fail(std::string message);
    bool failed() const { return failed_; }
    const Error& error() const { return error_; }

    std::string take() { return std::move(out_); }

  private:
    void indent();
    void string_body(std::string_view valid);
    std::string out_;
    struct Level {
        bool has_value = false;
    };
    std::vector<Level> levels_;
    bool failed_ = false;
    Error error_;
};

// Read and write of one type. Specialise it (json_record.hpp provides bases
// for records, enumerations and variants):
//   static bool read(Reader& r, T& out);
//   static void write(Writer& w, const T& value);
// Optionally `static T initial()` for types without a default constructor.
template <typename T, typename Enable = void>
struct Codec;

template <typename T>
T initial_value() {
    if constexpr (requires { Codec<T>::initial(); })
        return Codec<T>::initial();
    else
        return T{};
}

// Reads one value of type T from the whole text.
template <typename T>
Result<T> from_str(std::string_view text) {
    try {
        Reader r(text);
        T value = initial_value<T>();
        if (!Codec<T>::read(r, value) || !r.end()) {
            r.fix_position();
            return std::unexpected(r.error());
        }
        return value;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error{"out of memory"});
    } catch (const std::exception& e) {
        return std::unexpected(Error{e.what()});
    }
}

// The pretty text of a value.
template <typename T>
Result<std::string> to_string(const T& value) {
    try {
        Writer w;
        Codec<T>::write(w, value);
        if (w.failed()) return std::unexpected(w.error());
        return w.take();
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error{"out of memory"});
    } catch (const std::exception& e) {
        return std::unexpected(Error{e.what()});
    }
}

// from_str and to_string with the error as its text: the form of the
// records' from_json / to_json, which the stores wrap into their own errors.
template <typename T>
std::expected<T, std::string> from_json_text(std::string_view text) {
    auto value = from_str<T>(text);
    if (!value) return std::unexpected(value.error().text());
    return std::move(*value);
}

template <typename T>
std::expected<std::string, std::string> to_json_text(const T& value) {
    auto text = to_string(value);
    if (!text) return std::unexpected(text.error().text());
    return std::move(*text);
}

}  // namespace zintavel::json
