// The zintavel(1) manual page, written from the same command table that
// parses the arguments, so every option the program takes is documented with
// its help text, default and value list.
#pragma once

#include <string>
#include <string_view>

#include "args.hpp"

namespace zintavel::cli {

// The page in man(7) markup.
std::string manual_page(const args::Command& root);

// `text` escaped for troff: backslashes, hyphens (so options copy as typed)
// and a leading dot or quote.
std::string troff_escape(std::string_view text);

}  // namespace zintavel::cli
