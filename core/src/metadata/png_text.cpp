/*
 * Reads and writes the text carried by PNG text chunks. png_text_value takes a whole chunk
 * (length, type, data, CRC) and slices out its type and data. png_text then skips the keyword and
 * the per-type header fields, inflating through zlib_inflate when compressed, and the result is
 * turned into UTF-8. decode_raw_profile and raw_profile read and write the hex "Raw profile type"
 * text. PngTextNames gathers keywords for one warning line and names at most kNamed of them.
 */
#include "metadata/png_text.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/text.hpp"

namespace zintavel::exif {

namespace {

using Bytes = std::string_view;

// Tries ever larger output buffers. It starts at max(4096, 4 × input) and quadruples while the
// size stays within 16 MiB. A 10000-byte input tries 40000, 160000, 640000, 2560000 and 10240000
// bytes, then gives up. An input over 4 MiB gets no try at all.
std::optional<std::string> zlib_inflate(Bytes in) {
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> dec(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!dec) return std::nullopt;
    // Metadata is small; the cap keeps a zlib bomb from exhausting memory.
    for (size_t cap = std::max<size_t>(4096, in.size() * 4); cap <= (size_t{16} << 20); cap *= 4) {
        // Each try gets a fresh zero-filled buffer; on success it is cut to the length the
        // inflater reports.
        std::string out(cap, '\0');
        size_t actual = 0;
        const auto res =
            libdeflate_zlib_decompress(dec.get(), in.data(), in.size(), out.data(), cap, &actual);
        if (res == LIBDEFLATE_SUCCESS) {
            out.resize(actual);
            return out;
        }
        // Only a full buffer earns another try; damaged data ends at once with nullopt.
        if (res != LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
    }
    return std::nullopt;
}

// The -1 lets decode_raw_profile reject any character that is not a hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only these four count as space: blank, line feed, carriage return and tab.
bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

// Without a zero byte there is no keyword, so the result is empty rather than the whole data.
Bytes png_keyword(Bytes data) {
    const size_t nul = data.find('\0');
    return nul == Bytes::npos ? Bytes{} : data.substr(0, nul);
}

// tEXt is everything after the keyword's zero. For zTXt, the byte after the zero must be 0 and the
// rest is inflated. Any other type is read with the iTXt layout: a compression flag, a method byte
// that is skipped unchecked, then two zero-terminated fields before the text.
std::optional<std::string> png_text(Bytes type, Bytes data) {
    const size_t nul = data.find('\0');
    if (nul == Bytes::npos) return std::nullopt;
    Bytes rest = data.substr(nul + 1);
    if (type == "tEXt") return std::string(rest);
    if (type == "zTXt") {
        if (rest.empty() || rest[0] != 0) return std::nullopt;
        return zlib_inflate(rest.substr(1));
    }
    // iTXt needs at least its compression flag and method byte after the keyword.
    if (rest.size() < 2) return std::nullopt;
    const bool compressed = rest[0] != 0;
    rest.remove_prefix(2);
    for (int i = 0; i < 2; ++i) {  // language tag, translated keyword
        const size_t end = rest.find('\0');
        if (end == Bytes::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    if (compressed) return zlib_inflate(rest);
    return std::string(rest);
}

// Skips leading space, then the rest of the name line, then space before the decimal length. The
// length must be non-zero and at most half the text's size, since each byte takes two hex digits.
// For "\nexif\n3\n0a0b\n0c\n", the length is 3 and the result is the bytes 0a 0b 0c. Space may
// fall anywhere among the digits, even inside a byte. Reading stops once length bytes are out, and
// anything after them is ignored.
std::optional<std::string> decode_raw_profile(Bytes text) {
    size_t p = 0;
    while (p < text.size() && is_space(text[p]))
        ++p;
    p = text.find('\n', p);
    if (p == Bytes::npos) return std::nullopt;
    while (p < text.size() && is_space(text[p]))
        ++p;
    uint64_t length = 0;
    const size_t digits = p;
    // Accumulation stops once the value passes the text size, so a long run of digits cannot
    // overflow; the check below then rejects it.
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && length <= text.size())
        length = length * 10 + static_cast<uint64_t>(text[p++] - '0');
    if (p == digits || length == 0 || length > text.size() / 2) return std::nullopt;
    std::string out;
    out.reserve(static_cast<size_t>(length));
    int high = -1;
    for (; p < text.size() && out.size() < length; ++p) {
        if (is_space(text[p])) continue;
        const int v = hex_value(text[p]);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    // Too few hex digits before the text ends gives nullopt.
    if (out.size() != length) return std::nullopt;
    return out;
}

// Builds a whole tEXt chunk's data: the keyword "Raw profile type <name>", its zero, then
// "\n<name>\n<size>". The hex digits follow in lowercase, 36 bytes (72 digits) to a line, each
// line starting with a line feed, and a final line feed ends the text. 40 bytes give a line of 72
// digits and a line of 8.
std::string raw_profile(Bytes name, Bytes data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text("Raw profile type ");
    text.append(name);
    text.push_back('\0');
    text += "\n";
    text.append(name);
    text += "\n" + std::to_string(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 36 == 0) text.push_back('\n');
        text.push_back(kHex[static_cast<uint8_t>(data[i]) >> 4]);
        text.push_back(kHex[static_cast<uint8_t>(data[i]) & 0xF]);
    }
    text.push_back('\n');
    return text;
}

// The chunk's stored length and CRC are not checked: the data is everything between the 8-byte
// head and the last 4 bytes. Anything shorter than 12 bytes cannot hold those.
std::optional<std::string> png_text_value(std::string_view chunk) {
    if (chunk.size() < 12) return std::nullopt;
    const Bytes type = chunk.substr(4, 4);
    auto text = png_text(type, chunk.substr(8, chunk.size() - 12));
    // tEXt and zTXt hold Latin-1; iTXt UTF-8.
    if (text) *text = type == "iTXt" ? utf8_lossy(*text) : latin1_to_utf8(*text);
    return text;
}

// Every call counts a chunk. A keyword is stored only if it is new and fewer than kNamed + 1 are
// stored, so a stored sixth name marks that more exist than are shown.
void PngTextNames::add(std::string_view keyword) {
    ++chunks_;
    if (names_.size() <= kNamed && std::find(names_.begin(), names_.end(), keyword) == names_.end())
        names_.emplace_back(keyword);
}

// Up to kNamed names are joined in order of arrival. Beyond that the chunk count leads: 7 chunks
// with 6 distinct keywords give "of 7 chunks (A, B, C, D, E and others)".
std::string PngTextNames::text() const {
    const auto joined = [](auto first, auto last) {
        std::string out;
        for (auto it = first; it != last; ++it)
            out += (out.empty() ? "" : ", ") + *it;
        return out;
    };
    if (names_.size() <= kNamed) return joined(names_.begin(), names_.end());
    return "of " + std::to_string(chunks_) + " chunks (" +
           joined(names_.begin(), names_.begin() + kNamed) + " and others)";
}

}  // namespace zintavel::exif
