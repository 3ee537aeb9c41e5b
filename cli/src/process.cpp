#include "commands.hpp"

namespace zintavel::cli {

int cmd_process(const ProcessArgs&, Console&) {
    return 1;
}

}  // namespace zintavel::cli
