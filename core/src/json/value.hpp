// An untyped JSON value: what any well-formed text reads as. Numbers stay
// exact (unsigned and negative integers apart from floats); objects keep one
// value per key, the last one given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace zintavel::json {

struct Value {
    using Array = std::vector<Value>;
    using Object = std::map<std::string, Value>;
    std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> v;

    friend bool operator==(const Value&, const Value&) = default;
};

template <>
struct Codec<Value> {
    static bool read(Reader& r, Value& out);
    static void write(Writer& w, const Value& value);
};

}  // namespace zintavel::json
