// Writes the zintavel(1) manual page to the file named on the command line.
#include <cstdio>
#include <fstream>

#include "manual_page.hpp"
#include "options.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_manual_page OUTPUT\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << zintavel::cli::manual_page(zintavel::cli::cli_command());
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_manual_page: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
