// Thunar's custom actions file (uca.xml): adding our actions to a user's
// file and taking them out again, leaving every other byte as it was. Our
// actions are the ones whose unique id starts with "zintavel-".
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zintavel::fm {

// The document Thunar starts from when no actions file exists at all.
inline constexpr std::string_view kEmptyUca =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// `document` with our earlier actions removed and `blocks` added before the
// closing </actions>; an error text when the document is not a well-formed
// actions file or the result would not be one.
std::expected<std::string, std::string> uca_with_ours(std::string_view document,
                                                      std::string_view blocks);
// `document` with our actions removed (unchanged when it holds none).
std::expected<std::string, std::string> uca_without_ours(std::string_view document);
// False when `text` holds a character XML 1.0 refuses even as a reference.
bool xml_can_carry(std::string_view text);
// True when `document` parses and holds an action with this unique id.
bool uca_has_action(std::string_view document, std::string_view id);

}  // namespace zintavel::fm
