// Handlers of the subcommands that are not built yet: they accept their
// parsed values and fail without output.
#include "commands.hpp"

namespace zintavel::cli {

int cmd_preset(const PresetAction&, Console&) {
    return 1;
}

int cmd_history(const HistoryArgs&, Console&) {
    return 1;
}

int cmd_undo(const UndoArgs&, Console&) {
    return 1;
}

int cmd_watch(const WatchAction&, Console&) {
    return 1;
}

}  // namespace zintavel::cli
