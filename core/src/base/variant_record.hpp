// Shared bodies of the two enumeration shapes.
//
// An enumeration with data names its variants in a struct (one small struct
// per variant plus `using Variant = std::variant<…>`) and derives from
// VariantRecord of it, which adds the storage and the accessors:
//
//   struct FlipOrNotVariants {
//       struct No { friend bool operator==(const No&, const No&) = default; };
//       struct Yes { int axis = 0; friend bool operator==(const Yes&, const Yes&) = default; };
//       using Variant = std::variant<No, Yes>;
//   };
//   class FlipOrNot : public VariantRecord<FlipOrNotVariants> {
//     public:
//       using VariantRecord::VariantRecord;
//   };
//
// A plain enumeration names its values (and, when it has them, `kNames`) in
// a struct and derives from PlainEnum of itself and it:
//
//   struct SideValues {
//       enum Value : uint8_t { Left, Right };
//       static constexpr std::array<std::string_view, 2> kNames = {"Left", "Right"};
//   };
//   class Side : public PlainEnum<Side, SideValues> {
//     public:
//       using PlainEnum::PlainEnum;
//   };
//
// `Side::Left` names a value through the base and `switch` works through
// the conversion. An enumeration the command line takes lists its option
// values (aliases included, in the order help shows them) as `kOptions`, an
// array of OptionName; PlainEnum then adds `from_option` and `option_names`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zintavel {

template <typename Value>
struct OptionName {
    std::string_view name;
    Value value;
};

template <typename Variants>
class VariantRecord : public Variants {
  public:
    using Variant = typename Variants::Variant;

    template <typename T>
    requires std::is_constructible_v<Variant, T> VariantRecord(T v) : value_(std::move(v)) {}

    const Variant& value() const { return value_; }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <typename T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    // Compares the held values only: the Variants base holds no data.
    friend bool operator==(const VariantRecord& a, const VariantRecord& b) {
        return a.value_ == b.value_;
    }

  private:
    Variant value_;
};

template <typename Derived, typename Values>
class PlainEnum : public Values {
  public:
    using Value = typename Values::Value;

    constexpr PlainEnum(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }

    // The variant name, used in JSON and debug texts.
    std::string_view name() const requires requires { Values::kNames; }
    { return Values::kNames[static_cast<size_t>(v_)]; }
    static std::optional<Derived> from_name(std::string_view name) requires requires {
        Values::kNames;
    }
    {
        for (size_t i = 0; i < Values::kNames.size(); ++i)
            if (Values::kNames[i] == name) return Derived(static_cast<Value>(i));
        return std::nullopt;
    }

    // The value an option value names, matched exactly.
    static std::optional<Derived> from_option(std::string_view option) requires requires {
        Values::kOptions;
    }
    {
        for (const auto& o : Values::kOptions)
            if (o.name == option) return Derived(o.value);
        return std::nullopt;
    }
    // Every option value, in `kOptions` order.
    static std::span<const std::string_view> option_names() requires requires { Values::kOptions; }
    {
        static constexpr auto kList = [] {
            std::array<std::string_view, Values::kOptions.size()> names{};
            for (size_t i = 0; i < names.size(); ++i)
                names[i] = Values::kOptions[i].name;
            return names;
        }();
        return kList;
    }

  private:
    Value v_;
};

}  // namespace zintavel
