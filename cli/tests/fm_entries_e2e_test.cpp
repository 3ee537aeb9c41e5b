// The installed context-menu entries started the way each file manager
// starts them (fm_launch.hpp) with the built program behind them: presets
// named with punctuation, field codes, shell syntax and a leading dash run on
// camera names, shell syntax, a line break, bytes that are not UTF-8 and a
// folder, and every selected image comes out converted by that preset.
#include <gtest/gtest.h>

#include <set>

#include "desktop/fm_integration.hpp"
#include "desktop/fm_templates.hpp"
#include "e2e_home.hpp"
#include "fm_launch.hpp"
#include "image/encoder.hpp"
#include "storage/preset_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::Ran;

std::string small_png() {
    auto image = Image::allocate(24, 16, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->stride(); ++x)
            image->row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    return *OutputEncoder{}.encode(*image, ImageFormat::Png, std::nullopt);
}

struct NamedPreset {
    std::string name;
    ImageFormat format;
    std::string extension;
};

const std::vector<NamedPreset> kPresets = {
    {"Half 50% off: web's", ImageFormat::Bmp, "bmp"},
    {"-dash first", ImageFormat::Tiff, "tiff"},
    {"$(touch pwned) `touch pwned`; x", ImageFormat::Gif, "gif"},
    {"Ελληνικά \"ok\" 100%F %%", ImageFormat::Png, "png"},
};

const std::vector<std::string> kFiles = {
    "IMG_0001.PNG",  "img it's $x `y`.png", "$(touch pwned).png", "semi;colon & |.png",
    "50% %F %%.png", "-leading-dash.png",   "new\nline.png",      "caf\xe9.png",
};

class FmEntriesRun : public testing::ScratchHome {
  protected:
    void SetUp() override {
        ScratchHome::SetUp();
        storage::PresetStore store(config_dir() / "presets");
        for (const auto& p : kPresets) {
            Preset preset;
            preset.name = p.name;
            preset.convert = ConvertConfig::SingleFormat{p.format};
            ASSERT_TRUE(store.save(preset));
        }
        const std::string png = small_png();
        fs::create_directories(sel() / "Album 'x' $(y)");
        for (const auto& name : kFiles) {
            std::ofstream(sel() / name, std::ios::binary) << png;
            selection_.push_back((sel() / name).string());
        }
        std::ofstream(sel() / "Album 'x' $(y)" / "inner.png", std::ios::binary) << png;
        selection_.push_back((sel() / "Album 'x' $(y)").string());
        // Unselected, in the file manager's working folder: the part of
        // "new\nline.png" after a badly escaped line break would name it.
        std::ofstream(work() / "line.png", std::ios::binary) << png;
    }

    fs::path sel() const { return work() / "sel"; }

    FmEnvironment env() const {
        const std::map<std::string, std::string> vars = {
            {"HOME", (root_ / "home").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_CONFIG_DIRS", (root_ / "etc").string()},
            // Both commands are then the built program.
            {"APPIMAGE", ZINTAVEL_BINARY}};
        FmEnvironment e;
        e.var = [vars](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        e.current_exe = [] { return std::optional<fs::path>(); };
        e.user_home = [] { return std::optional<std::string>(); };
        e.presets_dir = [dir = config_dir() / "presets"] { return dir; };
        return e;
    }

    // Runs one entry's program; the outputs it wrote, by name.
    std::set<std::string> outputs_of(const std::vector<std::string>& argv) {
        fs::remove_all(sel() / "processed");
        const auto r = testing::launch(argv,
                                       {{"XDG_CONFIG_HOME", (root_ / "config").string()},
                                        {"XDG_DATA_HOME", (root_ / "data").string()},
                                        {"HOME", (root_ / "home").string()}},
                                       work().string());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(fs::exists(work() / "pwned"));
        EXPECT_FALSE(fs::exists(work() / "processed"));
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(sel() / "processed", ec))
            out.insert(e.path().filename().string());
        return out;
    }

    // Every selected image converted: the folder's too, into the one
    // output folder; a stem that is not UTF-8 becomes "output".
    static std::set<std::string> converted(const std::string& extension) {
        std::set<std::string> out{"inner." + extension};
        for (const auto& name : kFiles) {
            const std::string stem = fs::path(name).stem().string();
            out.insert((name == "caf\xe9.png" ? "output" : stem) + "." + extension);
        }
        return out;
    }

    std::vector<std::string> selection_;
};

// Guards the preset entries of all four file managers: each passes the
// preset's stored name so that it cannot read as an option, and the
// selection byte for byte.
TEST_F(FmEntriesRun, EveryPresetEntryProcessesTheSelection) {
    for (FileManager fm : FileManager::all())
        ASSERT_TRUE(fm.install(env())) << fm.name();
    std::map<std::string, testing::NemoAction> nemo;
    for (const auto& [label, action] : testing::nemo_entries(fm::nemo_action_dir(env())))
        nemo[testing::nemo_label(label)] = action;
    std::map<std::string, std::string> dolphin;
    testing::add_key_file_entries(FileManager(FileManager::Dolphin).main_entry_file(env()),
                                  dolphin);
    std::map<std::string, std::string> thunar;
    for (const auto& action : testing::uca_entries(
             testing::slurp(FileManager(FileManager::Thunar).main_entry_file(env()))))
        thunar[action.name] = action.command;
    const fs::path script = FileManager(FileManager::Nautilus).main_entry_file(env());
    const fs::path driver = root_ / "driver.py";
    std::ofstream(driver) << testing::kNautilusDriver;

    for (const auto& p : kPresets) {
        SCOPED_TRACE(p.name);
        const std::string label = fm::clean_name(p.name);
        const auto want = converted(p.extension);
        ASSERT_TRUE(nemo.contains("Zintavel: " + label));
        EXPECT_EQ(outputs_of(testing::nemo_exec_argv(nemo["Zintavel: " + label], selection_)), want)
            << "Nemo";
        ASSERT_TRUE(dolphin.contains(label));
        const auto kio = testing::kio_exec_argv(dolphin[label], selection_);
        ASSERT_TRUE(kio) << kio.error();
        EXPECT_EQ(outputs_of(*kio), want) << "Dolphin";
        ASSERT_TRUE(thunar.contains("Zintavel: " + label));
        EXPECT_EQ(outputs_of(testing::thunar_argv(thunar["Zintavel: " + label], selection_)), want)
            << "Thunar";
        if (testing::python3().empty()) continue;
        std::vector<std::string> nautilus{testing::python3(), driver.string(), script.string(),
                                          label};
        nautilus.insert(nautilus.end(), selection_.begin(), selection_.end());
        EXPECT_EQ(outputs_of(nautilus), want) << "Nautilus";
    }
}

// Guards file names that are not UTF-8 given as arguments: they are
// processed like any other and shown lossily.
TEST_F(FmEntriesRun, NamesThatAreNotUtf8AreProcessed) {
    Ran r = run({"process", (sel() / "caf\xe9.png").string(), "sel/IMG_0001.PNG", "nowhere\xff.png",
                 "--format", "bmp", "-o", "out\xff"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Succeeded: 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Warning: 'nowhere\xef\xbf\xbd.png' not found, skipping\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(work() / "out\xff" / "output.bmp"));
    EXPECT_TRUE(fs::exists(work() / "out\xff" / "IMG_0001.bmp"));
}

}  // namespace
}  // namespace zintavel
