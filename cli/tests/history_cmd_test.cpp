/*
 * Table tests for two helpers: format_timestamp, which turns a decimal count of seconds since the
 * Unix epoch into a UTC date and time and hands back unchanged any text it cannot read as such,
 * and same_path and path_within, which compare paths component by component without resolving
 * them.
 */
#include "history_cmd.hpp"

#include <gtest/gtest.h>

#include "watch_cmd.hpp"

namespace zintavel::cli {
namespace {

TEST(FormatTimestamp, Table) {
    struct Case {
        const char* stamp;
        const char* want;
    };
    // Only an optional single '+' followed by digits that fit in 64 bits is read; a minus sign, a
    // second plus, a trailing blank, letters, the empty string and 2^64 come back as given, and
    // the 2000 and 2100 rows check both sides of the leap-year rule.
    const Case cases[] = {
        {"0", "1970-01-01 00:00:00 UTC"},
        {"+86400", "1970-01-02 00:00:00 UTC"},
        {"86399", "1970-01-01 23:59:59 UTC"},
        {"951782400", "2000-02-29 00:00:00 UTC"},
        {"951868800", "2000-03-01 00:00:00 UTC"},
        {"4102444800", "2100-01-01 00:00:00 UTC"},
        {"4107542400", "2100-03-01 00:00:00 UTC"},  // 2100 has no 29 February
        {"1704067199", "2023-12-31 23:59:59 UTC"},
        // Far stamps take no time: whole 400-year cycles are skipped.
        {"18446744073709551615", "584554051223-11-09 07:00:15 UTC"},
        {"18446744073709551616", "18446744073709551616"},
        {"abc", "abc"},
        {"-5", "-5"},
        {"+", "+"},
        {"++1", "++1"},
        {"12 ", "12 "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_timestamp(c.stamp), c.want) << c.stamp;
}

TEST(WatchPaths, ComparedByComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
        bool within;  // a inside b
    };
    // Trailing slashes, doubled slashes and '.' components change nothing, '..' stays a plain
    // name, and a relative path never matches an absolute one; '/w/inbox' is not within '/w/in'
    // because whole components are compared, not text prefixes.
    const Case cases[] = {
        {"/w/in", "/w/in", true, true},
        {"/w/in/", "/w/in", true, true},
        {"/w//in/./", "/w/in", true, true},
        {"/w/in/x.jpg", "/w/in", false, true},
        {"/w/inbox/x.jpg", "/w/in", false, false},
        {"/w", "/w/in", false, false},
        {"w/in", "/w/in", false, false},
        {"/w/../in", "/in", false, false},  // nothing is resolved
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(path_within(c.a, c.b), c.within) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace zintavel::cli
