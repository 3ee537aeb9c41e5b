// The JSON reader's syntax rules and positions, the pretty layout, and the
// float spellings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "json/record.hpp"
#include "json/types.hpp"
#include "json/value.hpp"

namespace zintavel {
namespace {

// Two required fields, used to show that a typed record skips an unknown key however deeply it
// nests.
struct Pair {
    uint32_t a = 0;
    uint32_t b = 0;
};

}  // namespace
}  // namespace zintavel

template <>
struct zintavel::json::Codec<zintavel::Pair> : Record<Pair> {
    static constexpr std::string_view name = "struct Pair";
    // The field tuple makes a and b required; any other key is skipped as unknown.
    static constexpr auto fields =
        std::make_tuple(required("a", &Pair::a), required("b", &Pair::b));
};

namespace zintavel {
namespace {

using json::Value;

// Reads into the untyped Value, so only JSON syntax is tested, with no record rules.
std::string read_error(std::string_view text) {
    auto v = json::from_str<Value>(text);
    if (v) return "(read)";
    return v.error().text();
}

TEST(JsonReader, SyntaxErrorsAndPositions) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[\n", "EOF while parsing a list at line 2 column 0"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[\n1,\n]", "trailing comma at line 3 column 1"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"{1: 2}", "key must be a string at line 1 column 2"},
        {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"True", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},  // no byte-order mark
        {"\f1", "expected value at line 1 column 1"},             // only four white-space bytes
        {"{\"a\": 1}\x0b", "trailing characters at line 1 column 9"},
    };
    // Each case's input is printed on failure, since several texts look alike.
    for (const auto& c : cases)
        EXPECT_EQ(read_error(c.text), c.want) << c.text;
}

TEST(JsonReader, ValuesKeepNumbersExact) {
    // The leading and trailing spaces are allowed around the value. The object repeats key "k" to
    // test which value is kept.
    auto v = json::from_str<Value>(
        " [18446744073709551615, -9223372036854775808, -0, 0.1, 1E2, \"\\u00e9\\ud83d\\ude00\\/\", "
        "true, null, {\"k\": 1, \"k\": 2}] ");
    ASSERT_TRUE(v) << v.error().text();
    const auto& a = std::get<Value::Array>(v->v);
    ASSERT_EQ(a.size(), 9u);
    // Non-negative integers are held as uint64, so the largest u64 keeps every digit.
    EXPECT_EQ(std::get<uint64_t>(a[0].v), 18446744073709551615u);
    // Negative integers are held as int64, down to its smallest value.
    EXPECT_EQ(std::get<int64_t>(a[1].v), std::numeric_limits<int64_t>::min());
    // "-0" is read as the unsigned integer 0, not as a negative-zero double.
    EXPECT_EQ(std::get<uint64_t>(a[2].v), 0u);
    // A fraction or an exponent makes the value a double, so "1E2" is 100.0 and not an integer.
    EXPECT_EQ(std::get<double>(a[3].v), 0.1);
    EXPECT_EQ(std::get<double>(a[4].v), 100.0);
    // The escapes become UTF-8 bytes, the surrogate pair is combined into one character, and "\/"
    // becomes a plain slash.
    EXPECT_EQ(std::get<std::string>(a[5].v), "\xc3\xa9\xf0\x9f\x98\x80/");
    EXPECT_EQ(std::get<bool>(a[6].v), true);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(a[7].v));
    // A repeated key in an untyped object keeps the last value.
    EXPECT_EQ(std::get<uint64_t>(std::get<Value::Object>(a[8].v).at("k").v), 2u);
}

// Guards against stack exhaustion: nesting is refused at a fixed depth,
// but unknown keys of records may hold deeper values, skipped without recursion.
TEST(JsonReader, NestingIsBounded) {
    // Builds n opening brackets followed by n closing ones, i.e. n nested arrays.
    auto nested = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(json::from_str<Value>(nested(127)));
    // The 128th opening bracket is refused at its own column, so 127 levels are the most allowed.
    EXPECT_EQ(read_error(nested(128)), "recursion limit exceeded at line 1 column 128");
    // A million unclosed brackets stop at the same column. Reading ends at the limit instead of
    // running to the end of the input.
    EXPECT_EQ(read_error(std::string(1000000, '[')),
              "recursion limit exceeded at line 1 column 128");
    // An untyped Value must build the nested value, so the depth limit applies and reading fails.
    auto deep = json::from_str<json::Value>("{\"x\": " + nested(100000) + "}");
    EXPECT_FALSE(deep);
    // Pair does not know "x", so its value is skipped and the read succeeds despite 100000 levels.
    auto skipped = json::from_str<Pair>("{\"a\": 1, \"b\": 2, \"x\": " + nested(100000) + "}");
    EXPECT_TRUE(skipped.has_value());
}

TEST(JsonWriter, PrettyLayout) {
    // Keys are given out of order on purpose.
    auto v = json::from_str<Value>(
        R"({"b": [], "a": {}, "c": [1, -2, 2.5, "x", null, true, [false]], "d": {"e": {}}})");
    ASSERT_TRUE(v);
    // Object keys come out sorted (a, b, c, d). Empty containers stay on one line as {} and [],
    // and other containers put each element on its own line, indented two spaces per level.
    // Integers carry no ".0".
    EXPECT_EQ(*json::to_string(*v),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [],\n"
              "  \"c\": [\n"
              "    1,\n"
              "    -2,\n"
              "    2.5,\n"
              "    \"x\",\n"
              "    null,\n"
              "    true,\n"
              "    [\n"
              "      false\n"
              "    ]\n"
              "  ],\n"
              "  \"d\": {\n"
              "    \"e\": {}\n"
              "  }\n"
              "}");
    // An empty top-level array is written on one line too.
    EXPECT_EQ(*json::to_string(Value{Value::Array{}}), "[]");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"tab\there \"q\" \xc3\xa9", "\"tab\\there \\\"q\\\" \xc3\xa9\""},
        {"\\ / \x7f", "\"\\\\ / \x7f\""},
        {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"bad \xff", "\"bad \xef\xbf\xbd\""},  // invalid UTF-8 is never written
    };
    for (const auto& c : cases) {
        EXPECT_EQ(*json::to_string(Value{c.in}), c.want);
        // Invalid input bytes are replaced when written, so that case cannot read back to its
        // input and the check is skipped.
        if (c.in.find('\xff') == std::string::npos) {
            EXPECT_EQ(std::get<std::string>(json::from_str<Value>(c.want)->v), c.in);
        }
    }
}

TEST(JsonFloat, ShortestSpellings) {
    struct F32 {
        float v;
        const char* want;
    };
    // Each f32 is written with the fewest digits that read back to it. Decimal notation is used
    // from 1e-6 to 1e12, exponent form outside that, and integral values keep ".0".
    const F32 f32_cases[] = {
        {0.1f, "0.1"},
        {24.0f, "24.0"},
        {1e20f, "1e20"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e-6f, "0.000001"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {123.456f, "123.456"},
        {16777216.0f, "16777216.0"},
        {-2.5f, "-2.5"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {std::numeric_limits<float>::lowest(), "-3.4028235e38"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& c : f32_cases) {
        EXPECT_EQ(json::format_f32(c.v), c.want);
        auto back = json::from_str<float>(c.want);
        ASSERT_TRUE(back) << c.want;
        // The bits are compared instead of the values, because 0.0 == -0.0 and the sign of zero
        // must also survive.
        uint32_t a, b;
        std::memcpy(&a, &c.v, 4);
        std::memcpy(&b, &*back, 4);
        EXPECT_EQ(a, b) << c.want;
    }
    struct F64 {
        double v;
        const char* want;
    };
    // For f64 the decimal range is 1e-5 to 1e15. Beyond it, e.g. at 1e16 or 1e-6, the exponent
    // form is used.
    const F64 f64_cases[] = {
        {0.1, "0.1"},
        {24.0, "24.0"},
        {1e20, "1e20"},
        {1e-7, "1e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& c : f64_cases) {
        EXPECT_EQ(json::format_f64(c.v), c.want);
        // Reading the spelling must give back the same double.
        EXPECT_EQ(*json::from_str<double>(c.want), c.v) << c.want;
    }
}

TEST(JsonFloat, ReadingRoundsOnceToTheTarget) {
    // 16777217 lies between two floats; rounding through double first must
    // not change the result.
    EXPECT_EQ(*json::from_str<float>("16777217"), 16777216.0f);
    EXPECT_EQ(*json::from_str<float>("0.1"), 0.1f);
    // A value too small for a float becomes 0 instead of failing.
    EXPECT_EQ(*json::from_str<float>("1e-50"), 0.0f);
    EXPECT_EQ(*json::from_str<double>("1e-400"), 0.0);
    EXPECT_EQ(*json::from_str<double>("-5"), -5.0);
    // 1e39 is above the largest float and fails with a range error at the end of the number. As a
    // double, the same text reads fine.
    EXPECT_EQ(json::from_str<float>("1e39").error().text(),
              "number out of range at line 1 column 4");
    // null is not a float; only the optional float below treats it as absent.
    EXPECT_EQ(json::from_str<float>("null").error().text(),
              "invalid type: null, expected f32 at line 1 column 4");
    EXPECT_TRUE(json::from_str<double>("1e39").has_value());
}

TEST(JsonFloat, NonFiniteIsWrittenAsNull) {
    // NaN and infinity have no JSON spelling, so both are written as null.
    EXPECT_EQ(*json::to_string(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(*json::to_string(std::numeric_limits<double>::infinity()), "null");
    // An optional float then reads back as absent.
    std::optional<float> nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(json::from_str<std::optional<float>>(*json::to_string(nan)), std::nullopt);
}

TEST(JsonTypes, ImageFormatAndQualityPresetByName) {
    // The one-argument constructors wrap the enumerators so to_string sees the type, not a bare
    // enumerator.
    EXPECT_EQ(*json::to_string(ImageFormat(ImageFormat::WebP)), "\"WebP\"");
    EXPECT_EQ(*json::to_string(QualityPreset(QualityPreset::WebOptimized)), "\"WebOptimized\"");
    // Every format must survive writing and reading back.
    for (auto f : ImageFormat::all())
        EXPECT_EQ(*json::from_str<ImageFormat>(*json::to_string(f)), f);
    // The one-key object with a null value is the other accepted form. Spaces around its parts are
    // allowed too, as the next line shows.
    EXPECT_EQ(*json::from_str<ImageFormat>("{\"Bmp\": null}"), ImageFormat::Bmp);
    EXPECT_EQ(*json::from_str<QualityPreset>(" { \"High\" : null } "), QualityPreset::High);

    struct Case {
        std::string text;
        std::string want;
    };
    // The same texts are read as both types, and both must fail. Only the "Best" case has a
    // QualityPreset-specific message, so it alone is checked against that type's list.
    const Case cases[] = {
        {"\"Webp\"",
         "unknown variant `Webp`, expected one of `Jpeg`, `Png`, `WebP`, `Avif`, `Gif`, `Tiff`, "
         "`Bmp` at line 1 column 6"},
        {"{\"Best\": null}",
         "unknown variant `Best`, expected one of `Maximum`, `High`, `Medium`, `Low`, "
         "`WebOptimized` at line 1 column 7"},
        {"{\"Png\": 1}", "invalid type: integer `1`, expected unit at line 1 column 9"},
        {"{\"Png\": null, \"Gif\": null}", "expected value at line 1 column 12"},
        {"{\"Png\": null", "EOF while parsing an object at line 1 column 12"},
        {"3", "expected value at line 1 column 1"},
        {"[\"Png\"]", "expected value at line 1 column 1"},
        {"{3: null}", "invalid type: integer `3`, expected variant identifier at line 1 column 2"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto r = json::from_str<ImageFormat>(c.text);
        auto q = json::from_str<QualityPreset>(c.text);
        ASSERT_FALSE(r) << c.text;
        ASSERT_FALSE(q) << c.text;
        // The "Best" case checks QualityPreset's error text. Every other case checks
        // ImageFormat's.
        const std::string& got =
            c.text.find("Best") != std::string::npos ? q.error().text() : r.error().text();
        EXPECT_EQ(got, c.want);
    }
}

// With more than two names the list reads "one of `A`, `B`, ..." as in the variant errors. Here
// two names are joined by "or" and one stands alone.
TEST(JsonTypes, NamesListedForTwoAndOne) {
    const std::string_view two[] = {"Text", "Image"};
    const std::string_view one[] = {"Only"};
    EXPECT_EQ(json::one_of(two), "`Text` or `Image`");
    EXPECT_EQ(json::one_of(one), "`Only`");
}

}  // namespace
}  // namespace zintavel
