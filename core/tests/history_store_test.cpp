#include "stores/history_store.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace zintavel::storage {
namespace {

HistoryEntry entry(std::string timestamp) {
    HistoryEntry e;
    e.timestamp = std::move(timestamp);
    e.input_dir = "/in";
    e.output_dir = "/out";
    return e;
}

std::vector<std::string> stamps(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.timestamp);
    return out;
}

TEST(HistoryPrune, AgeFilterKeepsUnparsableStamps) {
    const uint64_t cutoff = 1000;
    std::vector<HistoryEntry> entries;
    for (const char* t :
         {"1000", "999", "+999", "+1000", "0", "", "+", "-", "-5", " 5", "5 ", "5.0", "1e3", "abc",
          "++5", "18446744073709551615", "18446744073709551616", "00000999"})
        entries.push_back(entry(t));
    retain_recent_entries(entries, cutoff);
    EXPECT_EQ(stamps(entries), (std::vector<std::string>{
                                   "1000", "+1000", "", "+", "-", "-5", " 5", "5 ", "5.0", "1e3",
                                   "abc", "++5", "18446744073709551615", "18446744073709551616"}));

    std::vector<HistoryEntry> all = {entry("0"), entry("1")};
    retain_recent_entries(all, 0);
    EXPECT_EQ(all.size(), 2u);
}

}  // namespace
}  // namespace zintavel::storage
