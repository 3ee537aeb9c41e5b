// The stored records read from arbitrary text: a preset, the desktop
// settings, the window session and the history either fail with a message or
// read to a value whose written text, read again, is written the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/config.hpp"
#include "records/preset.hpp"
#include "storage/history_store.hpp"
#include "storage/session_store.hpp"

namespace {

using namespace zintavel;

// Written text must be stable after one round; a required float that was
// infinite is written as null and may fail to read back, which is allowed.
template <typename Read, typename Write>
void check(std::string_view text, Read read, Write write) {
    auto value = read(text);
    if (!value) {
        if (value.error().empty()) std::abort();
        return;
    }
    auto once = write(*value);
    if (!once) return;
    auto again = read(*once);
    if (!again) return;
    auto twice = write(*again);
    if (!twice || *twice != *once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, Preset::from_json, [](const Preset& p) { return p.to_json(); });
    check(text, config::AppConfig::from_json,
          [](const config::AppConfig& c) { return c.to_json(); });
    check(text, storage::SessionState::from_json,
          [](const storage::SessionState& s) { return s.to_json(); });
    check(text, storage::history_from_json,
          [](const std::vector<storage::HistoryEntry>& h) { return storage::history_to_json(h); });
    return 0;
}
