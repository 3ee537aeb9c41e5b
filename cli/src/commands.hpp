// The subcommand handlers. Each returns the process exit status: 0 when the
// command finished, 1 after printing its failure.
#pragma once

#include <ostream>

#include "options.hpp"

namespace zintavel::cli {

// Where a command writes: results on `out`, warnings and errors on `err`.
struct Console {
    std::ostream& out;
    std::ostream& err;
};

int cmd_process(const ProcessArgs& args, Console& console);
int cmd_preset(const PresetAction& action, Console& console);
int cmd_history(const HistoryArgs& args, Console& console);
int cmd_undo(const UndoArgs& args, Console& console);
int cmd_watch(const WatchAction& action, Console& console);

}  // namespace zintavel::cli
