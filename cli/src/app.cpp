#include "app.hpp"

#include <cstdio>
#include <string_view>

namespace zintavel::cli {

int run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--version" || a == "-V") {
            std::printf("zintavel %s\n", ZINTAVEL_VERSION);
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::printf("Batch image processor\n\nUsage: zintavel <COMMAND>\n");
            return 0;
        }
    }
    std::fprintf(stderr, "Usage: zintavel <COMMAND>\n\nFor more information, try '--help'.\n");
    return 2;
}

}  // namespace zintavel::cli
