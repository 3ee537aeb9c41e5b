// Table runs for the JSON forms of the operation settings: each case reads
// a text, writes it back and reads that again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "test_env.hpp"

namespace zintavel::testing {

struct Case {
    std::string in;
    // The written form on one line, or "ERR " and the reader's message.
    std::string want;
};

template <typename T>
std::string round_trip(const std::string& in) {
    auto value = json::from_str<T>(in);
    if (!value) return "ERR " + value.error().text();
    auto text = json::to_string(*value);
    if (!text) return "WRITE " + text.error().text();
    // Written text reads back as the same value.
    auto again = json::from_str<T>(*text);
    if (!again || !(*again == *value)) return "UNSTABLE " + *text;
    return compact(*text);
}

template <typename T>
void run(const std::vector<Case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(round_trip<T>(c.in), c.want) << c.in;
}

}  // namespace zintavel::testing
