// The `history` listing and `undo`, which moves the files of the newest
// batches to the trash and takes them out of the history.
#pragma once

#include <string>
#include <string_view>

namespace zintavel::cli {

// "1970-01-02 00:00:00 UTC" for the stamp "86400"; any text that is not an
// unsigned 64-bit decimal comes back unchanged.
std::string format_timestamp(std::string_view stamp);

}  // namespace zintavel::cli
