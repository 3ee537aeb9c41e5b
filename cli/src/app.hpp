// The zintavel command-line program, callable from tests.
#pragma once

namespace zintavel::cli {

// Parses the arguments, runs the subcommand and returns the exit status.
int run(int argc, char** argv);

}  // namespace zintavel::cli
