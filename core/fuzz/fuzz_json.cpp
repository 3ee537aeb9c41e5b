// Reader robustness: any input either fails with a message or reads to a
// value whose written text reads back to the same value (and is written the
// same way again). Checked for untyped values, a record using every typed
// field shape, and the stored records themselves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/types.hpp"
#include "json/value.hpp"
#include "records/config.hpp"
#include "records/preset.hpp"
#include "storage/history_store.hpp"
#include "storage/session_store.hpp"

namespace {

using namespace zintavel;

// Serves both as an optional typed field of Sample and as the struct variant of Choice.
struct Box {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// Has no members, so every Plain is equal to every other; it is registered as the unit variant of
// Choice.
struct Plain {
    friend bool operator==(const Plain&, const Plain&) = default;
};
// Its single float member is what newtype_variant is given for the Amount variant.
struct Amount {
    float value = 0;
    friend bool operator==(const Amount&, const Amount&) = default;
};
using Choice = std::variant<Plain, Amount, Box>;

// The defaulted operator== compares every member, so any field that reads back differently from
// how it was written makes check_round_trip abort.
struct Sample {
    std::string name;
    std::optional<std::string> note;
    bool flag = false;
    uint8_t level = 0;
    uint64_t bytes = 0;
    size_t count = 0;
    int32_t offset = 0;
    float scale = 0;
    double ratio = 0;
    std::vector<std::string> files;
    std::array<uint8_t, 4> color{};
    std::pair<double, double> point{};
    std::map<std::string, bool> sections;
    std::optional<Box> box;
    ImageFormat format = ImageFormat::Jpeg;
    std::optional<QualityPreset> quality;
    std::optional<Choice> choice;
    std::vector<std::pair<ImageFormat, ImageFormat>> mapping;
    friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace

namespace zintavel::json {

// Both fields use required, unlike the defaulted fields of Sample.
template <>
struct Codec<Box> : json::Record<Box> {
    static constexpr std::string_view name = "struct Box";
    static constexpr auto fields =
        std::make_tuple(required("width", &Box::width), required("height", &Box::height));
};

template <>
struct Codec<Choice> : TaggedUnion<Choice> {
    // Each variant is registered with its own helper under the name given here: a unit, a single
    // member, or a whole record.
    static constexpr auto variants =
        std::make_tuple(unit_variant<Plain>("Plain"), newtype_variant("Amount", &Amount::value),
                        struct_variant<Box>("Box"));
};

template <>
struct Codec<Sample> : json::Record<Sample> {
    using R = Sample;
    static constexpr std::string_view name = "struct Sample";
    // count is the only field given an explicit codec type, Usize, for its size_t member; note and
    // quality use optional, and the rest use defaulted apart from the required name.
    static constexpr auto fields = std::make_tuple(
        required("name", &R::name), optional("note", &R::note), defaulted("flag", &R::flag),
        defaulted("level", &R::level), defaulted("bytes", &R::bytes),
        defaulted<Usize>("count", &R::count), defaulted("offset", &R::offset),
        defaulted("scale", &R::scale), defaulted("ratio", &R::ratio), defaulted("files", &R::files),
        defaulted("color", &R::color), defaulted("point", &R::point),
        defaulted("sections", &R::sections), defaulted("box", &R::box),
        defaulted("format", &R::format), optional("quality", &R::quality),
        defaulted("choice", &R::choice), defaulted("mapping", &R::mapping));
};

}  // namespace zintavel::json

namespace {

// Written output is compared with the first written text, not with the input, because the input's
// spacing and layout need not survive a read. For example, if the input is " [1] ", only the
// second write must equal the first.
template <typename T>
void check_round_trip(std::string_view text) {
    auto value = json::from_str<T>(text);
    if (!value) {
        // A failure must carry a non-empty message; only an empty one aborts.
        if (value.error().message.empty()) std::abort();
        return;
    }
    auto written = json::to_string(*value);
    // A value that was just read must always be writable; a write failure here aborts.
    if (!written) std::abort();
    auto again = json::from_str<T>(*written);
    // This uses the type's operator==, so for Sample every member must survive the write and the
    // read.
    if (!again || !(*again == *value)) std::abort();
    auto rewritten = json::to_string(*again);
    if (!rewritten || *rewritten != *written) std::abort();
}

// The same property through a record's own text functions.
template <typename T, typename Read, typename Write>
void check_record(std::string_view text, Read read, Write write) {
    // Unlike check_round_trip, a failed read is accepted without checking its message, and the
    // second write is not compared.
    auto value = read(text);
    if (!value) return;
    auto written = write(*value);
    if (!written) std::abort();
    auto again = read(*written);
    if (!again || !(*again == *value)) std::abort();
}

}  // namespace

// The same text goes to every reader in turn. Each check stands alone, so an input rejected by one
// reader can still exercise the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_round_trip<json::Value>(text);
    check_round_trip<Sample>(text);
    check_round_trip<ImageFormat>(text);
    // Stored records go through their own from_json and to_json rather than through
    // json::from_str.
    check_record<Preset>(
        text, [](std::string_view t) { return Preset::from_json(t); },
        [](const Preset& p) { return p.to_json(); });
    check_record<config::AppConfig>(
        text, [](std::string_view t) { return config::AppConfig::from_json(t); },
        [](const config::AppConfig& c) { return c.to_json(); });
    check_record<storage::SessionState>(
        text, [](std::string_view t) { return storage::SessionState::from_json(t); },
        [](const storage::SessionState& s) { return s.to_json(); });
    check_record<std::vector<storage::HistoryEntry>>(
        text, [](std::string_view t) { return storage::history_from_json(t); },
        [](const std::vector<storage::HistoryEntry>& h) { return storage::history_to_json(h); });
    return 0;
}
