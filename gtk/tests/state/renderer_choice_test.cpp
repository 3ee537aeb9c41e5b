/*
 * Checks that renderer_override picks "cairo" only when has_gpu_device finds nothing under a fake
 * /dev and the variable is unset or empty; a found device or a user-set value gives no override.
 * Each case gets its own temporary folder, fills it with the listed entries and deletes it
 * afterwards.
 */
#include "state/display/renderer_choice.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

TEST(RendererChoice, SoftwareOnlyMachinesDrawWithCairoUnlessTheUserChose) {
    struct Case {
        const char* name;
        std::vector<const char*> devices;  // files made under the fake /dev
        const char* env;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no device", {}, nullptr, "cairo"},
        {"empty dri folder", {"dri/"}, nullptr, "cairo"},
        {"only a sound card", {"snd/controlC0", "dri/by-path/"}, nullptr, "cairo"},
        {"render node", {"dri/renderD128"}, nullptr, std::nullopt},
        {"display card", {"dri/card0"}, nullptr, std::nullopt},
        {"nvidia driver", {"nvidiactl"}, nullptr, std::nullopt},
        {"user named gl", {}, "gl", std::nullopt},
        {"user named cairo with a gpu", {"dri/renderD128"}, "cairo", std::nullopt},
        {"empty variable counts as unset", {}, "", "cairo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tmpl = (fs::temp_directory_path() / "zintavel-dev-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable buffer; this
        // gives every case a fresh, empty folder.
        const fs::path dev = ::mkdtemp(tmpl.data());
        for (const fs::path entry : c.devices) {
            // A path ending in "/" has an empty filename, so "dri/" makes only the folder, while
            // "dri/card0" makes its parents and then a one-byte file.
            if (entry.filename().empty()) {
                fs::create_directories(dev / entry);
            } else {
                fs::create_directories((dev / entry).parent_path());
                std::ofstream(dev / entry).put('\0');
            }
        }
        EXPECT_EQ(renderer_override(c.env, has_gpu_device(dev)), c.expected);
        fs::remove_all(dev);
    }
}

}  // namespace
}  // namespace zintavel::gtk
