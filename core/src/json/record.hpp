// Typed JSON: codecs for scalars and containers, and declarative tables for
// records, plain enumerations and enumerations whose variants carry data.
//
// A record is declared once as a field table and gets both directions:
//
//   struct Dimensions { uint32_t width = 0; uint32_t height = 0; };
//   template <> struct json::Codec<Dimensions> : json::Record<Dimensions> {
//       static constexpr std::string_view name = "struct Dimensions";
//       static constexpr auto fields = std::make_tuple(
//           json::required("width", &Dimensions::width),
//           json::required("height", &Dimensions::height));
//   };
//
// Field kinds decide what a missing key (or a missing trailing value of the
// array form) means:
//   json::required  — "missing field `x`" / "invalid length N, expected …"
//   json::optional  — the member is a std::optional: missing or null is absent
//                     (in the array form it must still be given, as null)
//   json::defaulted — keeps the value of a default-constructed record
// A field may name its codec: json::required<json::Usize>("total", &E::total).
// Reading starts from a default-constructed record (or Codec<T>::initial()),
// skips unknown keys, refuses a known key given twice, and accepts the array
// form of the values in declaration order. Writing emits every key in order.
//
// Plain enumerations (a class around an enum with kNames, see ImageFormat):
//   template <> struct json::Codec<Flip> : json::Enum<Flip> {};
//
// Enumerations with data: T is a std::variant of one struct per variant, or a
// class holding one (constructible from each alternative, value() returns the
// std::variant):
//   template <> struct json::Codec<MetadataConfig> : json::TaggedUnion<MetadataConfig> {
//       static constexpr auto variants = std::make_tuple(
//           json::unit_variant<MetadataConfig::StripAll>("StripAll"),      // "StripAll"
//           json::newtype_variant("Only", &MetadataConfig::Only::tag),     // {"Only": 5}
//           json::struct_variant<MetadataConfig::Custom>("Custom"));       // {"Custom": {…}}
//   };
// The Record codec of a struct variant names itself
// "struct variant MetadataConfig::Custom". Fixed arrays are
// "an array of length N", pairs "a tuple of size 2" (json::detail::read_fixed
// reads other two-value structs the same way), vectors "a sequence", maps
// from text "a map"; std::filesystem::path is a UTF-8 "path string".
#pragma once

#include <array>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace zintavel::json {

// ---------------------------------------------------------------- scalars

template <typename Int>
struct IntegerCodec {
    static bool read_as(Reader& r, Int& out, std::string_view type) {
        uint64_t bits = 0;
        if (!r.read_integer(type, static_cast<int64_t>(std::numeric_limits<Int>::min()),
                            static_cast<uint64_t>(std::numeric_limits<Int>::max()), bits))
            return false;
        out = static_cast<Int>(bits);
        return true;
    }
    static void write(Writer& w, Int v) {
        if constexpr (std::is_signed_v<Int>)
            w.signed_integer(v);
        else
            w.unsigned_integer(v);
    }
};

#define ZINTAVEL_JSON_INTEGER(T, NAME)                                                         \
    template <>                                                                                \
    struct Codec<T> : IntegerCodec<T> {                                                        \
        static bool read(Reader& r, T& out) { return IntegerCodec<T>::read_as(r, out, NAME); } \
    };
ZINTAVEL_JSON_INTEGER(uint8_t, "u8")
ZINTAVEL_JSON_INTEGER(uint16_t, "u16")
ZINTAVEL_JSON_INTEGER(uint32_t, "u32")
ZINTAVEL_JSON_INTEGER(uint64_t, "u64")
ZINTAVEL_JSON_INTEGER(int8_t, "i8")
ZINTAVEL_JSON_INTEGER(int16_t, "i16")
ZINTAVEL_JSON_INTEGER(int32_t, "i32")
ZINTAVEL_JSON_INTEGER(int64_t, "i64")
#undef ZINTAVEL_JSON_INTEGER

// size_t is the same type as uint64_t here; fields that are sizes name it
// explicitly so messages say "usize": json::required<json::Usize>(…).
struct Usize : IntegerCodec<size_t> {
    static bool read(Reader& r, size_t& out) { return read_as(r, out, "usize"); }
};

template <>
struct Codec<bool> {
    static bool read(Reader& r, bool& out) { return r.read_bool(out); }
    static void write(Writer& w, bool v) { w.boolean(v); }
};

template <>
struct Codec<float> {
    static bool read(Reader& r, float& out) { return r.read_f32(out); }
    static void write(Writer& w, float v) { w.f32(v); }
};

template <>
struct Codec<double> {
    static bool read(Reader& r, double& out) { return r.read_f64(out); }
    static void write(Writer& w, double v) { w.f64(v); }
};

template <>
struct Codec<std::string> {
    static bool read(Reader& r, std::string& out) { return r.read_string(out); }
    static void write(Writer& w, const std::string& v) { w.string(v); }
};

// Text that may hold bytes that are not UTF-8 (file names): valid text is a
// plain string, each other byte the escape of a lone surrogate
// (Writer::byte_string), so the bytes read back are the bytes written.
struct ByteText {
    static bool read(Reader& r, std::string& out) { return r.read_byte_string(out); }
    static void write(Writer& w, const std::string& v) { w.byte_string(v); }
};

// Paths are UTF-8 strings; a path that is not valid UTF-8 cannot be written.
template <>
struct Codec<std::filesystem::path> {
    static bool read(Reader& r, std::filesystem::path& out);
    static void write(Writer& w, const std::filesystem::path& v);
};

// ---------------------------------------------------------------- containers

namespace detail {

// Reads an array after peek_value() == '[' with `visit` reading the elements,
// then requires the closing bracket; positions a failure like the reader does.
template <typename F>
bool read_seq(Reader& r, F&& visit) {
    if (!r.begin_seq()) return false;
    bool ok = visit();
    r.leave();
    bool closed = r.end_seq();
    return ok && closed;
}

template <typename F>
bool read_map(Reader& r, F&& visit) {
    if (!r.begin_map()) return false;
    bool ok = visit();
    r.leave();
    bool closed = r.end_map();
    return ok && closed;
}

// A value that must be an array: EOF, invalid type or the visit.
template <typename F>
bool expect_seq(Reader& r, std::string_view expecting, F&& visit) {
    int c = r.peek_value();
    bool ok;
    if (c < 0)
        return r.fail_ahead("EOF while parsing a value");
    else if (c == '[')
        ok = read_seq(r, visit);
    else
        return r.invalid_type(expecting);
    if (!ok) r.fix_position();
    return ok;
}

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

}  // namespace detail

// std::optional<T>: null is absent. C reads and writes the inner value.
template <typename T, typename C = Codec<T>>
struct OptionalOf {
    static bool read(Reader& r, std::optional<T>& out) {
        bool is_null = false;
        if (!r.read_null(is_null)) return false;
        if (is_null) {
            out.reset();
            return true;
        }
        out.emplace(initial_value<T>());
        return C::read(r, *out);
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v)
            C::write(w, *v);
        else
            w.null();
    }
};

template <typename T>
struct Codec<std::optional<T>> : OptionalOf<T> {};

template <typename T, typename C = Codec<T>>
struct VectorOf {
    static bool read(Reader& r, std::vector<T>& out) {
        out.clear();
        return detail::expect_seq(r, "a sequence", [&] {
            bool first = true;
            while (true) {
                bool has = false;
                if (!r.next_element(first, has)) return false;
                if (!has) return true;
                out.push_back(initial_value<T>());
                if (!C::read(r, out.back())) return false;
            }
        });
    }
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& e : v) {
            w.element();
            C::write(w, e);
        }
        w.end_array();
    }
};

template <typename T>
struct Codec<std::vector<T>> : VectorOf<T> {};

namespace detail {

// Fixed-size sequences: "invalid length N, expected {what}" when short,
// "trailing characters" when long.
template <typename... Readers>
bool read_fixed(Reader& r, std::string_view expecting, Readers&&... readers) {
    return expect_seq(r, expecting, [&] {
        bool first = true;
        size_t index = 0;
        auto one = [&](auto& read_one) {
            bool has = false;
            if (!r.next_element(first, has)) return false;
            if (!has)
                return r.fail_data("invalid length " + std::to_string(index) + ", expected " +
                                   std::string(expecting));
            ++index;
            return read_one();
        };
        return (one(readers) && ...);
    });
}

}  // namespace detail

// Fixed arrays take exactly N values; any other count fails with
// "invalid length {count}, expected an array of length N".
template <typename T, size_t N>
struct Codec<std::array<T, N>> {
    static bool read(Reader& r, std::array<T, N>& out) {
        const std::string expecting = "an array of length " + std::to_string(N);
        return detail::expect_seq(r, expecting, [&] {
            bool first = true;
            size_t count = 0;
            while (true) {
                bool has = false;
                if (!r.next_element(first, has)) return false;
                if (!has) break;
                if (!(count < N ? Codec<T>::read(r, out[count]) : r.skip_value())) return false;
                ++count;
            }
            if (count == N) return true;
            return r.fail_data("invalid length " + std::to_string(count) + ", expected " +
                               expecting);
        });
    }
    static void write(Writer& w, const std::array<T, N>& v) {
        w.begin_array();
        for (const auto& e : v) {
            w.element();
            Codec<T>::write(w, e);
        }
        w.end_array();
    }
};

template <typename A, typename B>
struct Codec<std::pair<A, B>> {
    static std::pair<A, B> initial() { return {initial_value<A>(), initial_value<B>()}; }
    static bool read(Reader& r, std::pair<A, B>& out) {
        return detail::read_fixed(
            r, "a tuple of size 2", [&] { return Codec<A>::read(r, out.first); },
            [&] { return Codec<B>::read(r, out.second); });
    }
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.begin_array();
        w.element();
        Codec<A>::write(w, v.first);
        w.element();
        Codec<B>::write(w, v.second);
        w.end_array();
    }
};

// Maps from text: an object, keys in the map's order; a repeated key keeps
// its last value.
template <typename V, typename C = Codec<V>>
struct MapOf {
    static bool read(Reader& r, std::map<std::string, V>& out) {
        out.clear();
        int c = r.peek_value();
        if (c < 0) return r.fail_ahead("EOF while parsing a value");
        if (c != '{') return r.invalid_type("a map");
        bool ok = detail::read_map(r, [&] {
            bool first = true;
            std::string key;
            while (true) {
                bool has = false;
                if (!r.next_key(first, key, has)) return false;
                if (!has) return true;
                V value = initial_value<V>();
                if (!r.object_colon() || !C::read(r, value)) return false;
                out.insert_or_assign(key, std::move(value));
            }
        });
        if (!ok) r.fix_position();
        return ok;
    }
    static void write(Writer& w, const std::map<std::string, V>& v) {
        w.begin_object();
        for (const auto& [k, e] : v) {
            w.key(k);
            C::write(w, e);
        }
        w.end_object();
    }
};

template <typename V>
struct Codec<std::map<std::string, V>> : MapOf<V> {};

// ---------------------------------------------------------------- records

enum class Presence : uint8_t { Required, Optional, Defaulted };

template <typename T, typename M, typename C>
struct Field {
    std::string_view name;
    M T::*member;
    Presence presence;
    using Record = T;
    using Member = M;
    using Coder = C;
};

template <typename C = void, typename T, typename M>
constexpr auto required(std::string_view name, M T::*member) {
    return Field<T, M, std::conditional_t<std::is_void_v<C>, Codec<M>, C>>{name, member,
                                                                           Presence::Required};
}

// The member is a std::optional; C, when given, is the codec of the inner value.
template <typename C = void, typename T, typename M>
constexpr auto optional(std::string_view name, M T::*member) {
    static_assert(detail::is_optional<M>::value, "optional fields are std::optional members");
    using Inner = typename M::value_type;
    using Coder = std::conditional_t<std::is_void_v<C>, Codec<M>, OptionalOf<Inner, C>>;
    return Field<T, M, Coder>{name, member, Presence::Optional};
}

template <typename C = void, typename T, typename M>
constexpr auto defaulted(std::string_view name, M T::*member) {
    return Field<T, M, std::conditional_t<std::is_void_v<C>, Codec<M>, C>>{name, member,
                                                                           Presence::Defaulted};
}

namespace detail {

template <typename F>
void for_each_in(const auto& tuple, F&& f) {
    std::apply([&](const auto&... e) { (f(e), ...); }, tuple);
}

// "struct X with 2 elements"
inline std::string with_elements(std::string_view name, size_t n) {
    return std::string(name) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

template <typename T, typename Fields>
bool visit_record_seq(Reader& r, T& out, const Fields& fields, std::string_view name) {
    constexpr size_t n = std::tuple_size_v<Fields>;
    bool first = true;
    bool ended = false;
    bool ok = true;
    size_t index = 0;
    for_each_in(fields, [&](const auto& f) {
        if (!ok) return;
        bool has = false;
        if (!ended) {
            if (!r.next_element(first, has)) {
                ok = false;
                return;
            }
            ended = !has;
        }
        if (has) {
            using Coder = typename std::decay_t<decltype(f)>::Coder;
            ok = Coder::read(r, out.*(f.member));
        } else if (f.presence != Presence::Defaulted) {
            ok = r.fail_data("invalid length " + std::to_string(index) + ", expected " +
                             with_elements(name, n));
        }
        ++index;
    });
    return ok;
}

template <typename T, typename Fields>
bool visit_record_map(Reader& r, T& out, const Fields& fields) {
    constexpr size_t n = std::tuple_size_v<Fields>;
    std::array<bool, n> seen{};
    bool first = true;
    std::string key;
    while (true) {
        bool has = false;
        if (!r.next_key(first, key, has)) return false;
        if (!has) break;
        bool known = false;
        bool ok = true;
        size_t index = 0;
        for_each_in(fields, [&](const auto& f) {
            size_t i = index++;
            if (known || f.name != key) return;
            known = true;
            if (seen[i]) {
                ok = r.fail_data("duplicate field `" + key + "`");
                return;
            }
            seen[i] = true;
            using Coder = typename std::decay_t<decltype(f)>::Coder;
            ok = r.object_colon() && Coder::read(r, out.*(f.member));
        });
        if (!known) ok = r.object_colon() && r.skip_value();
        if (!ok) return false;
    }
    bool ok = true;
    size_t index = 0;
    for_each_in(fields, [&](const auto& f) {
        size_t i = index++;
        if (!ok || seen[i]) return;
        if (f.presence == Presence::Required)
            ok = r.fail_data("missing field `" + std::string(f.name) + "`");
        else if constexpr (is_optional<typename std::decay_t<decltype(f)>::Member>::value)
            if (f.presence == Presence::Optional) (out.*(f.member)).reset();
    });
    return ok;
}

}  // namespace detail

// Reads/writes T through Codec<T>::fields and Codec<T>::name ("struct X" or
// "struct variant E::V").
template <typename T>
struct Record {
    static bool read(Reader& r, T& out) {
        const auto& fields = Codec<T>::fields;
        const std::string_view name = Codec<T>::name;
        out = initial_value<T>();
        int c = r.peek_value();
        bool ok;
        if (c < 0)
            return r.fail_ahead("EOF while parsing a value");
        else if (c == '[')
            ok =
                detail::read_seq(r, [&] { return detail::visit_record_seq(r, out, fields, name); });
        else if (c == '{')
            ok = detail::read_map(r, [&] { return detail::visit_record_map(r, out, fields); });
        else
            return r.invalid_type(name);
        if (!ok) r.fix_position();
        return ok;
    }

    static void write(Writer& w, const T& value) {
        w.begin_object();
        detail::for_each_in(Codec<T>::fields, [&](const auto& f) {
            using Coder = typename std::decay_t<decltype(f)>::Coder;
            w.key(f.name);
            Coder::write(w, value.*(f.member));
        });
        w.end_object();
    }
};

// ---------------------------------------------------------------- enumerations

namespace detail {

enum class VariantKind : uint8_t { Unit, Newtype, Struct };

// Reads an externally tagged enumeration. `names` are the variant names in
// order; `kind(i)` the shape of variant i; `read_payload(i)` reads its value
// (object form only); `set_unit(i)` stores a variant without data.
template <typename Kind, typename Payload, typename SetUnit>
bool read_tagged(Reader& r, std::span<const std::string_view> names, Kind&& kind,
                 Payload&& read_payload, SetUnit&& set_unit) {
    auto read_variant_name = [&](size_t& index) {
        std::string name;
        if (!r.read_name(name, "variant identifier")) return false;
        for (index = 0; index < names.size(); ++index)
            if (names[index] == name) return true;
        r.fail_data("unknown variant `" + name + "`, expected " + one_of(names));
        r.fix_position();
        return false;
    };
    int c = r.peek_value();
    size_t index = 0;
    if (c == '{') {
        if (!r.begin_map()) return false;
        if (!read_variant_name(index) || !r.object_colon()) return false;
        bool ok;
        if (kind(index) == VariantKind::Unit) {
            ok = r.read_unit("unit");
            if (ok) set_unit(index);
        } else {
            ok = read_payload(index);
        }
        if (!ok) return false;
        r.leave();
        return r.end_variant_object();
    }
    if (c == '"') {
        if (!read_variant_name(index)) return false;
        switch (kind(index)) {
            case VariantKind::Unit:
                set_unit(index);
                return true;
            case VariantKind::Newtype:
                return r.fail_data("invalid type: unit variant, expected newtype variant");
            case VariantKind::Struct:
                return r.fail_data("invalid type: unit variant, expected struct variant");
        }
    }
    return r.fail_ahead(c < 0 ? "EOF while parsing a value" : "expected value");
}

}  // namespace detail

// A class around an enum with `kNames` (ImageFormat, QualityPreset …): the
// variant name as a string, or {"Name": null} when reading.
template <typename T>
struct Enum {
    static T initial() { return T(static_cast<typename T::Value>(0)); }
    static bool read(Reader& r, T& out) {
        std::span<const std::string_view> names(T::kNames);
        return detail::read_tagged(
            r, names, [](size_t) { return detail::VariantKind::Unit; },
            [](size_t) { return false; },
            [&](size_t i) { out = T(static_cast<typename T::Value>(i)); });
    }
    static void write(Writer& w, const T& v) {
        w.string(T::kNames[static_cast<size_t>(static_cast<typename T::Value>(v))]);
    }
};

template <typename Alt>
struct UnitVariant {
    std::string_view name;
    using Alternative = Alt;
    static constexpr auto kind = detail::VariantKind::Unit;
};

template <typename Alt, typename M, typename C>
struct NewtypeVariant {
    std::string_view name;
    M Alt::*member;
    using Alternative = Alt;
    using Coder = C;
    static constexpr auto kind = detail::VariantKind::Newtype;
};

template <typename Alt>
struct StructVariant {
    std::string_view name;
    using Alternative = Alt;
    static constexpr auto kind = detail::VariantKind::Struct;
};

template <typename Alt>
constexpr UnitVariant<Alt> unit_variant(std::string_view name) {
    return {name};
}

// A variant with one value, kept in `member` of its struct.
template <typename C = void, typename Alt, typename M>
constexpr auto newtype_variant(std::string_view name, M Alt::*member) {
    return NewtypeVariant<Alt, M, std::conditional_t<std::is_void_v<C>, Codec<M>, C>>{name, member};
}

// A variant with named fields: Codec<Alt> is a Record.
template <typename Alt>
constexpr StructVariant<Alt> struct_variant(std::string_view name) {
    return {name};
}

namespace detail {

template <typename T>
const auto& variant_of(const T& v) {
    if constexpr (requires { v.value(); })
        return v.value();
    else
        return v;
}

}  // namespace detail

// Enumerations with data, described by Codec<T>::variants.
template <typename T>
struct TaggedUnion {
    static T initial() {
        using First = typename std::decay_t<decltype(std::get<0>(Codec<T>::variants))>::Alternative;
        return T(initial_value<First>());
    }

    static bool read(Reader& r, T& out) {
        const auto& variants = Codec<T>::variants;
        constexpr size_t n = std::tuple_size_v<std::decay_t<decltype(variants)>>;
        std::array<std::string_view, n> names;
        std::array<detail::VariantKind, n> kinds;
        size_t k = 0;
        detail::for_each_in(variants, [&](const auto& v) {
            names[k] = v.name;
            kinds[k++] = v.kind;
        });
        auto with_variant = [&](size_t index, auto&& f) {
            size_t i = 0;
            bool ok = false;
            detail::for_each_in(variants, [&](const auto& v) {
                if (i++ == index) ok = f(v);
            });
            return ok;
        };
        return detail::read_tagged(
            r, names, [&](size_t i) { return kinds[i]; },
            [&](size_t index) {
                return with_variant(index, [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    using Alt = typename V::Alternative;
                    Alt alt = initial_value<Alt>();
                    bool ok;
                    if constexpr (V::kind == detail::VariantKind::Newtype)
                        ok = V::Coder::read(r, alt.*(v.member));
                    else if constexpr (V::kind == detail::VariantKind::Struct)
                        ok = Codec<Alt>::read(r, alt);
                    else
                        ok = true;
                    if (ok) out = T(std::move(alt));
                    return ok;
                });
            },
            [&](size_t index) {
                with_variant(index, [&](const auto& v) {
                    using Alt = typename std::decay_t<decltype(v)>::Alternative;
                    out = T(initial_value<Alt>());
                    return true;
                });
            });
    }

    static void write(Writer& w, const T& value) {
        const auto& var = detail::variant_of(value);
        detail::for_each_in(Codec<T>::variants, [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            using Alt = typename V::Alternative;
            const Alt* alt = std::get_if<Alt>(&var);
            if (!alt) return;
            if constexpr (V::kind == detail::VariantKind::Unit) {
                w.string(v.name);
            } else {
                w.begin_object();
                w.key(v.name);
                if constexpr (V::kind == detail::VariantKind::Newtype)
                    V::Coder::write(w, alt->*(v.member));
                else
                    Codec<Alt>::write(w, *alt);
                w.end_object();
            }
        });
    }
};

}  // namespace zintavel::json
