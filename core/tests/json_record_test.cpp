// The typed-record helper on a small sample record with every field kind.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json_record.hpp"
#include "json_types.hpp"

namespace zintavel {
namespace {

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

class Turn {
  public:
    enum Value : uint8_t { None, Cw90, Cw180 };
    static constexpr std::array<std::string_view, 3> kNames = {"None", "Cw90", "Cw180"};
    constexpr Turn(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }

  private:
    Value v_;
};

struct Shape {
    struct Dot {
        friend bool operator==(const Dot&, const Dot&) = default;
    };
    struct Width {
        uint32_t width = 0;
        friend bool operator==(const Width&, const Width&) = default;
    };
    struct Box {
        Size max;
        bool grow = false;
        friend bool operator==(const Box&, const Box&) = default;
    };
    using Variant = std::variant<Dot, Width, Box>;
};
using ShapeValue = Shape::Variant;

struct Sample {
    std::string name;
    std::optional<std::string> note;
    bool on = false;
    uint8_t level = 7;
    uint16_t small = 0;
    uint64_t bytes = 0;
    size_t count = 0;
    int32_t offset = 0;
    float scale = 1.0f;
    double ratio = 0.5;
    std::optional<float> quality;
    std::vector<std::string> files;
    std::array<uint8_t, 4> color{};
    std::pair<double, double> point{};
    std::map<std::string, bool> sections;
    std::optional<Size> size;
    Turn turn = Turn::None;
    std::optional<ShapeValue> shape;
    std::vector<std::pair<ImageFormat, ImageFormat>> mapping;
    friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace
}  // namespace zintavel

namespace zintavel::json {

template <>
struct Codec<Size> : Record<Size> {
    static constexpr std::string_view name = "struct Size";
    static constexpr auto fields =
        std::make_tuple(required("width", &Size::width), required("height", &Size::height));
};

template <>
struct Codec<Turn> : Enum<Turn> {};

template <>
struct Codec<Shape::Box> : Record<Shape::Box> {
    static constexpr std::string_view name = "struct variant Shape::Box";
    static constexpr auto fields =
        std::make_tuple(required("max", &Shape::Box::max), required("grow", &Shape::Box::grow));
};

template <>
struct Codec<ShapeValue> : TaggedUnion<ShapeValue> {
    static constexpr auto variants = std::make_tuple(unit_variant<Shape::Dot>("Dot"),
                                                     newtype_variant("Width", &Shape::Width::width),
                                                     struct_variant<Shape::Box>("Box"));
};

template <>
struct Codec<Sample> : Record<Sample> {
    static constexpr std::string_view name = "struct Sample";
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

TEST(JsonRecord, MinimalSampleRoundTrip) {
    auto s = json::from_str<Sample>(R"({"name": "a", "count": 3, "shape": {"Width": 5}})");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    EXPECT_EQ(s->name, "a");
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(s->level, 7);
    auto text = json::to_string(*s);
    ASSERT_TRUE(text.has_value());
    auto back = json::from_str<Sample>(*text);
    ASSERT_TRUE(back.has_value()) << back.error().text() << "\n" << *text;
    EXPECT_EQ(*back, *s);
}

}  // namespace
}  // namespace zintavel
