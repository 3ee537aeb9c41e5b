// The manual page is written from the command table; these tests guard that
// nothing in the table is left out of it and that the markup stays valid.
#include "manual_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include "options.hpp"

namespace zintavel::cli {
namespace {

// Uppercases ASCII letters only and leaves every other byte as it is; positional arguments are
// named in the page by their id in capitals.
std::string upper(std::string_view id) {
    std::string s(id);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Walks the command tree depth first, joining subcommand names with single blanks (a subcommand
// "b" under "a" gives "a b"), and for each leaf checks its own .SS section for an entry per
// argument holding its help text, each choice in bold and any default.
void expect_documented(const std::string& page, const args::Command& cmd, const std::string& path) {
    for (const args::Command& sub : cmd.subcommands)
        expect_documented(
            page, sub, path.empty() ? std::string(sub.name) : path + " " + std::string(sub.name));
    // A command with subcommands is checked only through its leaves; its own args are not looked
    // at.
    if (!cmd.subcommands.empty()) return;
    const size_t section = page.find(".SS " + troff_escape(path) + "\n");
    ASSERT_NE(section, std::string::npos) << path;
    // The search skips past this heading's ".SS " and stops at the next one, so an option
    // documented under another command's section fails; for the last section the bound is npos,
    // the end of the page.
    const size_t section_end = page.find(".SS ", section + 4);
    for (const args::Arg& a : cmd.args) {
        SCOPED_TRACE(path + " " + std::string(a.id));
        // Each option is an entry of its own, named as it is typed.
        const std::string tag =
            a.positional() ? "\\fI" + upper(a.id)
                           : "\\fB" + troff_escape("--" + std::string(a.long_name)) + "\\fR";
        // An option with a short name must read as a bold \-x, a comma, then the bold long name;
        // searching from the section start keeps an entry in an earlier section from matching.
        const size_t entry =
            page.find(".TP\n" + std::string(a.short_name ? "\\fB\\-" : "") +
                          (a.short_name ? std::string(1, a.short_name) + "\\fR, " : "") + tag,
                      section);
        ASSERT_LT(entry, section_end);
        // For the last entry next is npos, and substr then takes the rest of the page.
        const size_t next = page.find(".TP\n", entry + 4);
        const std::string body = page.substr(entry, next - entry);
        EXPECT_NE(body.find(troff_escape(a.help)), std::string::npos);
        for (std::string_view choice : a.choices)
            EXPECT_NE(body.find("\\fB" + troff_escape(choice) + "\\fR"), std::string::npos)
                << choice;
        // Flags and empty defaults are exempt from the default check.
        if (a.default_value && !a.default_value->empty() && a.kind != args::Kind::Flag) {
            EXPECT_NE(body.find("Default: \\fB" + troff_escape(*a.default_value)),
                      std::string::npos);
        }
    }
}

TEST(ManualPage, DocumentsEveryCommandAndOptionOfTheTable) {
    const std::string page = manual_page(cli_command());
    expect_documented(page, cli_command(), "");
    // rfind at position 0 matches only at the start, so the page must open with the .TH title
    // line.
    EXPECT_EQ(page.rfind(".TH ZINTAVEL 1 ", 0), 0u);
    EXPECT_NE(page.find("zintavel " + std::string(cli_command().version)), std::string::npos);
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                                ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

// Hyphens become \-, backslashes become \e, and a leading dot or apostrophe gets a zero-width \&
// so troff does not read the line as a request.
TEST(ManualPage, EscapesTroffSyntax) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"--resize", "\\-\\-resize"},
        {"a\\b", "a\\eb"},
        {".hidden request", "\\&.hidden request"},
        {"'quoted", "\\&'quoted"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(troff_escape(c.in), c.out) << c.in;
}

// No line of the page may start with a dot that is not a known request, or
// man would swallow it.
TEST(ManualPage, EveryControlLineIsARequestWeWrite) {
    const std::string page = manual_page(cli_command());
    // Entries ending in a blank must be followed by arguments; the others match as bare prefixes.
    const std::string_view known[] = {".TH ", ".SH ", ".SS ", ".TP", ".PP", ".nf",
                                      ".fi",  ".br",  ".B ",  ".I ", ".nh"};
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        const std::string line = page.substr(start, end - start);
        start = end + 1;
        // A line starting with an apostrophe is also a control line to troff, and no known entry
        // starts with one, so any such line fails.
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
        bool ok = false;
        for (std::string_view k : known)
            ok = ok || line.rfind(k, 0) == 0;
        EXPECT_TRUE(ok) << line;
    }
}

}  // namespace
}  // namespace zintavel::cli
