/*
 * Reads a path from a JSON string, and writes its native bytes only when they are valid UTF-8;
 * otherwise it records a writer failure.
 */
#include "json/record.hpp"

#include "base/text.hpp"

namespace zintavel::json {

bool Codec<std::filesystem::path>::read(Reader& r, std::filesystem::path& out) {
    std::string s;
    if (!r.read_string(s, "path string")) return false;
    out = std::filesystem::path(std::move(s));
    return true;
}

void Codec<std::filesystem::path>::write(Writer& w, const std::filesystem::path& v) {
    const std::string& s = v.native();
    // Checked first because Writer::string would put U+FFFD in place of bad bytes, so the path
    // would read back different.
    if (!is_valid_utf8(s)) return w.fail("path contains invalid UTF-8 characters");
    w.string(s);
}

}  // namespace zintavel::json
