// Writes the desktop entry from its template, with the MIME types of the
// format table, so the file-manager's "Open With" list matches what the
// program reads. Usage: write_desktop_entry TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/formats.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_desktop_entry TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    constexpr std::string_view kMark = "@MIME_TYPES@";
    const auto at = entry.find(kMark);
    if (!in || at == std::string::npos) {
        std::fprintf(stderr, "write_desktop_entry: no %s in %s\n", kMark.data(), argv[1]);
        return 1;
    }
    entry.replace(at, kMark.size(), zintavel::joined_mime_types(";"));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << entry;
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_desktop_entry: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
