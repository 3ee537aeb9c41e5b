#include "app.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "args.hpp"
#include "base/overloaded.hpp"
#include "commands.hpp"
#include "options.hpp"
#include "stop_signals.hpp"

namespace zintavel::cli {

namespace {

int dispatch(const Commands& command, Console& console) {
    return std::visit(overloaded{
                          [&](const ProcessArgs& a) { return cmd_process(a, console); },
                          [&](const PresetAction& a) { return cmd_preset(a, console); },
                          [&](const WatchAction& a) { return cmd_watch(a, console); },
                          [&](const HistoryArgs& a) { return cmd_history(a, console); },
                          [&](const UndoArgs& a) { return cmd_undo(a, console); },
                      },
                      command);
}

}  // namespace

int run(int argc, char** argv) {
    // A reader that goes away (`| head`) must not kill a batch before its
    // history entry is written: writes to it just fail.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    const args::Command& root = cli_command();
    auto outcome = args::parse(root, words);
    if (auto* exit = std::get_if<args::Exit>(&outcome)) {
        std::FILE* stream = exit->to_stderr ? stderr : stdout;
        std::fwrite(exit->text.data(), 1, exit->text.size(), stream);
        std::fflush(stream);
        return exit->status;
    }
    auto command = to_commands(std::get<args::Matches>(outcome));
    if (auto* error = std::get_if<std::string>(&command)) {
        std::fprintf(stderr,
                     "error: %s\n\nUsage: zintavel <COMMAND>\n\nFor more information, try "
                     "'--help'.\n",
                     error->c_str());
        return 2;
    }
    Console console{std::cout, std::cerr};
    const int status = dispatch(std::get<Commands>(command), console);
    std::cout.flush();
    std::cerr.flush();
    // An interrupted batch has written its summary and history; the program
    // now ends as the signal asked.
    end_as_stopped();
    return status;
}

}  // namespace zintavel::cli
