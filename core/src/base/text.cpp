/*
 * Builds the text helpers on one UTF-8 validator. valid_sequence_length checks a single sequence
 * and reports how many bytes a bad one spans. utf8_lossy uses that count to replace and skip, and
 * is_valid_utf8 uses the check to reject. The remaining helpers work byte by byte or through ICU.
 */
#include "base/text.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace zintavel {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
// Follows the maximal-subpart rule so the replacement count matches other
// lossy decoders.
size_t valid_sequence_length(std::string_view s, size_t i, size_t* bad_len) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = b(i);
    *bad_len = 1;
    if (c < 0x80) return 1;
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, and F5 and above start nothing. They
    // fall to the else branch as one bad byte, as do stray continuation bytes 80 to BF.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        // Narrowing the second byte's range rejects overlong three-byte forms after E0 and
        // surrogates after ED. The four-byte limits likewise reject overlong forms after F0 and
        // values above U+10FFFF after F4.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            *bad_len = k;
            return 0;
        }
        uint8_t x = b(i + k);
        uint8_t l = (k == 1) ? lo : 0x80;
        uint8_t h = (k == 1) ? hi : 0xBF;
        if (x < l || x > h) {
            *bad_len = k;
            return 0;
        }
    }
    return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 1;
        size_t n = valid_sequence_length(bytes, i, &bad);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Example: E9 becomes C3 A9 (C0 | 3, 80 | 29).
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 1;
        size_t n = valid_sequence_length(bytes, i, &bad);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string display_path(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

std::string unicode_lower(std::string_view text) {
    // ICU's root locale gives the full mapping (final sigma, letter-like
    // numerals) without depending on the user's locale.
    std::string out;
    icu::UnicodeString::fromUTF8(utf8_lossy(text))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string utf8_prefix(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    // Steps back over continuation bytes so that the cut falls before a lead byte. Example: "é"
    // (C3 A9) with bytes 1 sees A9 at index 1 and returns the empty string.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The four-iterator std::equal returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

std::string format_size(uint64_t bytes) {
    constexpr uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
    const auto value = static_cast<double>(bytes);
    // Example: 1023 gives "1023 B" and 1536 gives "1.5 KB".
    if (bytes < kKb) return fmt::format("{} B", bytes);
    if (bytes < kMb) return fmt::format("{:.1f} KB", value / static_cast<double>(kKb));
    if (bytes < kGb) return fmt::format("{:.1f} MB", value / static_cast<double>(kMb));
    return fmt::format("{:.1f} GB", value / static_cast<double>(kGb));
}

}  // namespace zintavel
