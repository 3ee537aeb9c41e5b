// A GIF file's metadata edited as its blocks are copied: comments, the XMP
// packet ("XMP DataXMP") and extensions of other kinds, while frames,
// colour tables, the looping block and the colour profile stay as they are.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::gif {

struct BlockRule {
    bool drop_comments = false;
    // The XMP packet as it is to be kept (nullopt removes it).
    std::function<std::optional<std::string>(std::string_view packet)> edit_xmp;
};

struct Edited {
    std::string file;
    // Each kind of application extension left out because it cannot be
    // read here ("application extension \"MGK8BIM0000\""), once.
    std::vector<std::string> left_out;
};

// The file with its metadata edited; what follows its trailer is left out.
// An error when its blocks cannot be walked.
std::expected<Edited, std::string> edit_blocks(std::string_view file, const BlockRule& rule);

}  // namespace zintavel::gif
