// The typed-record helper on a small sample record with every field kind.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/types.hpp"

namespace zintavel {
namespace {

// A two-field record. The Codec below makes both keys required. ArrayForm reads it from an object
// or from a two-element array in field order, and writes list width before height.
struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// An enumeration held in a class. Codec<Turn> derives from Enum<Turn>. The tests read it from a
// bare string or a one-key object whose value is null, and write it as the bare name.
class Turn {
  public:
    enum Value : uint8_t { None, Cw90, Cw180 };
    // The spellings follow the order of Value. The unknown-variant error in ValueErrors lists them
    // in this order: `None`, `Cw90`, `Cw180`.
    static constexpr std::array<std::string_view, 3> kNames = {"None", "Cw90", "Cw180"};
    // The implicit conversions both ways let Sample write `Turn turn = Turn::None` and let the
    // tests compare a Turn with an enumerator.
    constexpr Turn(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }

  private:
    Value v_;
};

// Groups the three variant kinds the tagged-union codec handles: one with no data, one wrapping a
// single value, and one holding a record.
struct Shape {
    // The unit variant has no fields, so it is written as the bare string "Dot".
    struct Dot {
        friend bool operator==(const Dot&, const Dot&) = default;
    };
    // A newtype variant. Its codec points at the one member, so the variant is written as
    // {"Width": 1200}, not as a nested object.
    struct Width {
        uint32_t width = 0;
        friend bool operator==(const Width&, const Width&) = default;
    };
    // A struct variant whose first field is itself a record. Its keys may come in any order, but a
    // missing one is an error ("missing field `grow`").
    struct Box {
        Size max;
        bool grow = false;
        friend bool operator==(const Box&, const Box&) = default;
    };
    using Variant = std::variant<Dot, Width, Box>;
};
using ShapeValue = Shape::Variant;

// The house form of an enumeration with data: a class around the variant.
class Fill {
  public:
    // Clear carries nothing and is read from and written as the bare string "Clear".
    struct Clear {};
    // The four-byte colour is the newtype payload, written as a JSON array of four numbers.
    struct Solid {
        std::array<uint8_t, 4> color{};
    };
    using Variant = std::variant<Clear, Solid>;
    // The constrained constructor accepts anything the variant can be built from. This is how a
    // value read as Solid or Clear is turned into a Fill.
    template <typename T>
    requires std::is_constructible_v<Variant, T> Fill(T v) : value_(std::move(v)) {}
    // Read access to the held alternative. VariantClassWrapper inspects it with holds_alternative
    // and get.
    const Variant& value() const { return value_; }

  private:
    Variant value_;
};

// Holds one field of each kind the record helper handles. Its initialisers are the values that
// missing defaulted keys keep, and that WritesEveryKeyInDeclarationOrder expects to see written.
struct Sample {
    std::string name;
    std::optional<std::string> note;
    bool on = false;
    // A default of 7 rather than zero lets the tests tell a kept default from a value read as 0.
    uint8_t level = 7;
    uint16_t small = 0;
    uint64_t bytes = 0;
    // size_t is read through the Usize tag in the codec, so range errors name usize.
    size_t count = 0;
    int32_t offset = 0;
    float scale = 1.0f;
    double ratio = 0.5;
    // A NaN stored here is written as null, which is why the written text shows "quality": null.
    std::optional<float> quality;
    std::vector<std::string> files;
    std::array<uint8_t, 4> color{};
    std::pair<double, double> point{};
    // A map, so keys come back sorted. When a key repeats in the input, the later value stays.
    std::map<std::string, bool> sections;
    std::optional<Size> size;
    Turn turn = Turn::None;
    // Optional variant. When absent it is written as null, and when present it is written in the
    // tagged form of Codec<ShapeValue>.
    std::optional<ShapeValue> shape;
    // Each pair is written as a two-element array of format names. Reading accepts either name
    // form for each element.
    std::vector<std::pair<ImageFormat, ImageFormat>> mapping;
    // Defaulted equality lets each test compare a whole decoded record with an expected one.
    friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace
}  // namespace zintavel

namespace zintavel::json {

// The name string appears verbatim in type and length errors, e.g. "expected struct Size with 2
// elements". The tuple order fixes both the positional order and the written key order.
template <>
struct Codec<Size> : Record<Size> {
    static constexpr std::string_view name = "struct Size";
    static constexpr auto fields =
        std::make_tuple(required("width", &Size::width), required("height", &Size::height));
};

// Codec<Turn> takes everything from Enum<Turn>; no field list is needed.
template <>
struct Codec<Turn> : Enum<Turn> {};

template <>
struct Codec<Shape::Box> : Record<Shape::Box> {
    // This name shows up when a Box payload has the wrong type: "expected struct variant
    // Shape::Box".
    static constexpr std::string_view name = "struct variant Shape::Box";
    static constexpr auto fields =
        std::make_tuple(required("max", &Shape::Box::max), required("grow", &Shape::Box::grow));
};

// The tuple order is the order of names in unknown-variant errors (`Dot`, `Width`, `Box`). A
// variant read in the wrong form fails with "unit variant, expected newtype variant", or with
// "struct variant" in place of "newtype variant".
template <>
struct Codec<ShapeValue> : TaggedUnion<ShapeValue> {
    static constexpr auto variants = std::make_tuple(unit_variant<Shape::Dot>("Dot"),
                                                     newtype_variant("Width", &Shape::Width::width),
                                                     struct_variant<Shape::Box>("Box"));
};

template <>
struct Codec<Fill> : TaggedUnion<Fill> {
    // With only two variants, the unknown-variant error reads "expected `Clear` or `Solid`" rather
    // than "one of".
    static constexpr auto variants = std::make_tuple(unit_variant<Fill::Clear>("Clear"),
                                                     newtype_variant("Solid", &Fill::Solid::color));
};

template <>
struct Codec<Sample> : Record<Sample> {
    static constexpr std::string_view name = "struct Sample";
    // The tuple's 19 entries are the length demanded in array form. The required name and the
    // optional note must appear there, while defaulted fields may be left off the end.
    // defaulted<Usize> sets how count is read, so its errors say usize.
    static constexpr auto fields = std::make_tuple(
        required("name", &Sample::name), optional("note", &Sample::note),
        defaulted("on", &Sample::on), defaulted("level", &Sample::level),
        defaulted("small", &Sample::small), defaulted("bytes", &Sample::bytes),
        defaulted<Usize>("count", &Sample::count), defaulted("offset", &Sample::offset),
        defaulted("scale", &Sample::scale), defaulted("ratio", &Sample::ratio),
        defaulted("quality", &Sample::quality), defaulted("files", &Sample::files),
        defaulted("color", &Sample::color), defaulted("point", &Sample::point),
        defaulted("sections", &Sample::sections), defaulted("size", &Sample::size),
        defaulted("turn", &Sample::turn), defaulted("shape", &Sample::shape),
        defaulted("mapping", &Sample::mapping));
};

}  // namespace zintavel::json

namespace zintavel {
namespace {

// Turns either outcome into a string, so a table of cases can hold successes ("(read)") and error
// texts side by side.
std::string read_error(std::string_view text) {
    auto v = json::from_str<Sample>(text);
    return v ? "(read)" : v.error().text();
}

// The input starts with an unknown key holding nested arrays, objects and null, which is skipped.
// Size comes as an array, and Turn as a one-key object. The Box fields come out of order, and an
// extra "Width" key inside max is ignored. The integer 90 is accepted for a float.
TEST(JsonRecord, ReadsEveryFieldKind) {
    auto s = json::from_str<Sample>(R"({
        "unknown": {"deep": [1, {"x": null}], "y": "\u00e9"},
        "name": "n", "note": "hi", "on": true, "level": 255, "small": 65535,
        "bytes": 18446744073709551615, "count": 12, "offset": -2147483648,
        "scale": 2.5, "ratio": -1e-300, "quality": 90,
        "files": ["a", "b"], "color": [1, 2, 3, 4], "point": [0.5, -2],
        "sections": {"b": true, "a": false, "b": false},
        "size": [800, 600], "turn": {"Cw180": null},
        "shape": {"Box": {"grow": true, "max": {"height": 2, "width": 1, "Width": 9}}},
        "mapping": [["Png", "Jpeg"], ["Bmp", {"Png": null}]]
    })");
    ASSERT_TRUE(s) << s.error().text();
    Sample want;
    want.name = "n";
    want.note = "hi";
    want.on = true;
    want.level = 255;
    want.small = 65535;
    // The largest u64 is read exactly, with no trip through double.
    want.bytes = 18446744073709551615u;
    want.count = 12;
    // The smallest i32 is accepted; ValueErrors shows that 2147483648 is refused.
    want.offset = -2147483648;
    want.scale = 2.5f;
    want.ratio = -1e-300;
    want.quality = 90.0f;
    want.files = {"a", "b"};
    want.color = {1, 2, 3, 4};
    want.point = {0.5, -2.0};
    want.sections = {{"a", false}, {"b", false}};  // the later of two equal keys wins
    want.size = Size{800, 600};
    want.turn = Turn::Cw180;
    want.shape = Shape::Box{Size{1, 2}, true};
    want.mapping = {{ImageFormat::Png, ImageFormat::Jpeg}, {ImageFormat::Bmp, ImageFormat::Png}};
    EXPECT_EQ(*s, want);

    // The written text must read back to the same record, which covers every field kind in both
    // directions.
    auto text = json::to_string(*s);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::from_str<Sample>(*text), want);
}

TEST(JsonRecord, WritesEveryKeyInDeclarationOrder) {
    // Only a few fields are set. Everything else must be written with its default, null optionals
    // included, in the order of the codec's tuple, with two-space indentation.
    Sample s;
    s.name = "n";
    s.quality = std::numeric_limits<float>::quiet_NaN();
    s.color = {255, 0, 0, 128};
    s.sections = {{"x", true}};
    s.turn = Turn::Cw90;
    s.shape = Shape::Width{1200};
    EXPECT_EQ(*json::to_string(s), R"({
  "name": "n",
  "note": null,
  "on": false,
  "level": 7,
  "small": 0,
  "bytes": 0,
  "count": 0,
  "offset": 0,
  "scale": 1.0,
  "ratio": 0.5,
  "quality": null,
  "files": [],
  "color": [
    255,
    0,
    0,
    128
  ],
  "point": [
    0.0,
    0.0
  ],
  "sections": {
    "x": true
  },
  "size": null,
  "turn": "Cw90",
  "shape": {
    "Width": 1200
  },
  "mapping": []
})");
    // As a unit variant, Dot is written as a bare string. The trailing comma shows another key
    // follows.
    s.shape = Shape::Dot{};
    EXPECT_NE(json::to_string(s)->find("\"shape\": \"Dot\","), std::string::npos);
    // The nested record keeps its declared order, width before height, whatever order it was read
    // in.
    s.shape = Shape::Box{Size{3, 4}, false};
    EXPECT_NE(json::to_string(s)->find(R"("shape": {
    "Box": {
      "max": {
        "width": 3,
        "height": 4
      },
      "grow": false
    }
  },)"),
              std::string::npos);
}

TEST(JsonRecord, MissingKeys) {
    // The fields are checked one by one, since whole-record equality would not show which default
    // was lost.
    auto s = json::from_str<Sample>(R"({"name": "a", "level": 9, "note": null})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->note, std::nullopt);  // null is absent
    EXPECT_EQ(s->level, 9);
    EXPECT_EQ(s->small, 0);  // defaulted keys keep the record's defaults
    EXPECT_EQ(s->scale, 1.0f);
    EXPECT_EQ(s->turn, Turn::None);
    // A missing optional without a default becomes nullopt, just like an explicit null.
    EXPECT_EQ(json::from_str<Sample>(R"({"name": "a"})")->note, std::nullopt);  // missing too
}

TEST(JsonRecord, ArrayForm) {
    // In array form values map to the fields by position: "a" is name, "b" is note, true is on.
    auto s = json::from_str<Sample>(R"(["a", "b", true])");
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->note, "b");
    EXPECT_TRUE(s->on);
    EXPECT_EQ(s->level, 7);  // trailing values take their defaults
    EXPECT_EQ(json::from_str<Size>("[800, 600]"), (Size{800, 600}));

    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        // The optional `note` has no default, so the array must give it.
        {R"(["a"])",
         "invalid length 1, expected struct Sample with 19 elements at line 1 column 5"},
        {"[]", "invalid length 0, expected struct Sample with 19 elements at line 1 column 2"},
        {R"(["a", null, false, 0, 0, 0, 0, 0, 0, 0, null, [], [0,0,0,0], [0,0], {}, null, "None",
            null, [], 1])",
         "trailing characters at line 2 column 23"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_error(c.text), c.want) << c.text;
    // The length error is reported at the closing bracket, column 3 of "[1]".
    EXPECT_EQ(json::from_str<Size>("[1]").error().text(),
              "invalid length 1, expected struct Size with 2 elements at line 1 column 3");
    // Column 8 is where the third value "3" begins, the first element beyond the record's two.
    EXPECT_EQ(json::from_str<Size>("[1, 2, 3]").error().text(),
              "trailing characters at line 1 column 8");
    // Unlike the untyped reader's list, a record refuses the comma before "]", at column 7.
    EXPECT_EQ(json::from_str<Size>("[1, 2,]").error().text(), "trailing comma at line 1 column 7");
}

// Each value error names what was found and what was expected, positioned at
// the end of the offending value (or where the record reader stopped).
TEST(JsonRecord, ValueErrors) {
    struct Case {
        std::string text;
        std::string want;
    };
    // This prefix is 14 characters. For `"level": 300}` the key fills columns 15 to 21 and the
    // colon is 22, so the value spans 24 to 26 and the error is at 26. For -1 it ends at 25.
    const std::string p = R"({"name": "a", )";
    // Keys are case-sensitive ("Name" is not name), and a repeated record key is an error. 2^64
    // overflows u64 and becomes a float, giving a type error. Enum values that are neither a
    // string nor a one-key object fail with the plain "expected value" at the point reached.
    const Case cases[] = {
        {"{}", "missing field `name` at line 1 column 2"},
        {R"({"note": "x"})", "missing field `name` at line 1 column 13"},
        {R"({"Name": "x"})", "missing field `name` at line 1 column 13"},
        {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20"},
        {R"({"name": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {R"({"name": null})", "invalid type: null, expected a string at line 1 column 13"},
        {"5", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
        {"\"s\"", "invalid type: string \"s\", expected struct Sample at line 1 column 3"},
        {p + R"("level": 300})", "invalid value: integer `300`, expected u8 at line 1 column 26"},
        {p + R"("level": -1})", "invalid value: integer `-1`, expected u8 at line 1 column 25"},
        {p + R"("level": 1.0})",
         "invalid type: floating point `1.0`, expected u8 at line 1 column 26"},
        {p + R"("small": 65536})",
         "invalid value: integer `65536`, expected u16 at line 1 column 28"},
        {p + R"("count": -1})", "invalid value: integer `-1`, expected usize at line 1 column 25"},
        {p + R"("offset": 2147483648})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 34"},
        {p + R"("bytes": 18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 43"},
        {p + R"("on": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 21"},
        {p + R"("files": "x"})",
         "invalid type: string \"x\", expected a sequence at line 1 column 26"},
        {p + R"("sections": null})", "invalid type: null, expected a map at line 1 column 30"},
        {p + R"("color": [1,2,3]})",
         "invalid length 3, expected an array of length 4 at line 1 column 30"},
        {p + R"("color": [1,2,3,4,5]})",
         "invalid length 5, expected an array of length 4 at line 1 column 34"},
        {p + R"("color": [1,2,3,256]})",
         "invalid value: integer `256`, expected u8 at line 1 column 33"},
        {p + R"("point": [1]})",
         "invalid length 1, expected a tuple of size 2 at line 1 column 26"},
        {p + R"("size": {"width": 1}})", "missing field `height` at line 1 column 34"},
        {p + R"("size": [1]})",
         "invalid length 1, expected struct Size with 2 elements at line 1 column 25"},
        {p + R"("size": "x"})",
         "invalid type: string \"x\", expected struct Size at line 1 column 25"},
        {p + R"("turn": "cw90"})",
         "unknown variant `cw90`, expected one of `None`, `Cw90`, `Cw180` at line 1 column 28"},
        {p + R"("turn": {"Cw90": 1}})",
         "invalid type: integer `1`, expected unit at line 1 column 32"},
        {p + R"("turn": 5})", "expected value at line 1 column 23"},
        {p + R"("turn": {"Cw90": null, "None": null}})", "expected value at line 1 column 35"},
        {p + R"("shape": "Width"})",
         "invalid type: unit variant, expected newtype variant at line 1 column 31"},
        {p + R"("shape": "Box"})",
         "invalid type: unit variant, expected struct variant at line 1 column 29"},
        {p + R"("shape": {"Box": {"max": [1, 2]}}})", "missing field `grow` at line 1 column 46"},
        {p + R"("shape": {"Box": 5}})",
         "invalid type: integer `5`, expected struct variant Shape::Box at line 1 column 32"},
        {p + R"("shape": {"Circle": null}})",
         "unknown variant `Circle`, expected one of `Dot`, `Width`, `Box` at line 1 column 32"},
        {p + R"("mapping": [["Png"]]})",
         "invalid length 1, expected a tuple of size 2 at line 1 column 33"},
        {p + R"("mapping": [["Png", "Jpeg", "Bmp"]]})", "trailing characters at line 1 column 43"},
        {p + R"("mapping": [["Png", "webp"]]})",
         "unknown variant `webp`, expected one of `Jpeg`, `Png`, `WebP`, `Avif`, `Gif`, `Tiff`, "
         "`Bmp` at line 1 column 40"},
        {"{\n  \"name\": \"a\",\n  \"level\": true\n}",
         "invalid type: boolean `true`, expected u8 at line 3 column 15"},
        {p + R"("x": [1, 2})", "expected `,` or `]` at line 1 column 25"},
        {R"({"name": "a"} x)", "trailing characters at line 1 column 15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_error(c.text), c.want) << c.text;
}

// Fill is a class around a variant, not the variant itself. The codec still reads and writes it in
// the tagged form and reaches the alternative through value().
TEST(JsonRecord, VariantClassWrapper) {
    auto f = json::from_str<Fill>(R"({"Solid": [1, 2, 3, 4]})");
    ASSERT_TRUE(f) << f.error().text();
    ASSERT_TRUE(std::holds_alternative<Fill::Solid>(f->value()));
    EXPECT_EQ(std::get<Fill::Solid>(f->value()).color, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // The colour array is written one element per line, like any array.
    EXPECT_EQ(*json::to_string(*f), "{\n  \"Solid\": [\n    1,\n    2,\n    3,\n    4\n  ]\n}");
    EXPECT_EQ(*json::to_string(*json::from_str<Fill>("\"Clear\"")), "\"Clear\"");
    EXPECT_EQ(json::from_str<Fill>("\"Paint\"").error().text(),
              "unknown variant `Paint`, expected `Clear` or `Solid` at line 1 column 7");
    // The name exists but needs data, so the bare string fails on its kind, not as an unknown
    // name.
    EXPECT_EQ(json::from_str<Fill>("\"Solid\"").error().text(),
              "invalid type: unit variant, expected newtype variant at line 1 column 7");
}

TEST(JsonRecord, PathsMustBeUtf8ToBeWritten) {
    // A path with a space is written as a plain JSON string.
    EXPECT_EQ(*json::to_string(std::filesystem::path("/a/b c.jpg")), "\"/a/b c.jpg\"");
    // A path byte that is not valid UTF-8 makes writing fail rather than produce broken JSON.
    auto bad = json::to_string(std::filesystem::path("/a/\xff.jpg"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "path contains invalid UTF-8 characters");
    // A path is read only from a string. A number fails with "expected path string".
    EXPECT_EQ(json::from_str<std::filesystem::path>("1").error().text(),
              "invalid type: integer `1`, expected path string at line 1 column 1");
}

}  // namespace
}  // namespace zintavel
