/*
 * Tests AppConfig and WatchFolder JSON, then ConfigStore's load and save on disk. The reading
 * table pairs each input with either a check on the parsed config or the exact error text the
 * parser must give, position included. The store tests use the directory and the write/read
 * helpers of testing::ConfigHome. They cover the file path, defaults when no file exists, a save
 * and load round trip, the dropping of unknown keys on save, and which error kind each failure
 * gives.
 */
#include "storage/config_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "json/record.hpp"
#include "records/watch_folder_json.hpp"
#include "test_env.hpp"

namespace zintavel::storage {
namespace {

using config::AppConfig;

// The exact text a default AppConfig serialises to: two-space indentation, keys in declaration
// order and no trailing newline. Its 18 keys, in this order, are also the positions the array form
// fills, so the 19-element array in the last reading case is rejected.
const std::string kDefaults = R"({
  "first_run_complete": false,
  "tutorial_complete": false,
  "output_subfolder": "processed",
  "output_fixed_path": null,
  "overwrite_behavior": "Ask",
  "remember_settings": true,
  "skill_level": "Simple",
  "thread_count": "Auto",
  "error_behavior": "SkipAndContinue",
  "notify_on_completion": true,
  "play_completion_sound": false,
  "auto_open_output": false,
  "high_contrast": false,
  "large_text": false,
  "reduced_motion": false,
  "history_max_entries": 50,
  "history_max_days": 30,
  "watch_folders": []
})";

TEST(AppConfigJson, DefaultsWrittenExactly) {
    // Compared as text, so a reordered field, a changed default or a different indentation fails
    // here.
    EXPECT_EQ(AppConfig().to_json().value(), kDefaults);
}

// Each case either checks the value read or requires the exact message. Line and column are part
// of the message. For {"history_max_days": 4294967296}, the opening brace is column 1, the quoted
// key ends at 19, the colon is 20 and the space 21, so the ten digits fill columns 22 to 31 and
// the error reports column 31.
TEST(AppConfigJson, Reading) {
    struct Case {
        std::string in;
        // A check of the value read, or the exact message.
        std::function<bool(const AppConfig&)> check;
        std::string error;
    };
    // Inputs that set no known field must equal a default-constructed config: an empty object, an
    // empty array with surrounding whitespace, and an object holding only unknown keys, however
    // deeply nested.
    const auto is_default = [](const AppConfig& c) { return c == AppConfig(); };
    const Case cases[] = {
        {"{}", is_default, ""},
        {" \n[]\t", is_default, ""},
        {R"({"unknown": {"deep": [1, {"x": null}]}, "x": 1})", is_default, ""},
        {R"({"thread_count": {"Manual": 0}})",
         [](const AppConfig& c) {
             // A manual thread count of zero is accepted by the reader; no range check happens at
             // this stage.
             return c.thread_count == config::ThreadCount(config::ThreadCount::Manual{0});
         },
         ""},
        {R"({"thread_count": {"Auto": null}, "overwrite_behavior": {"Skip": null}})",
         [](const AppConfig& c) {
             // A unit variant may also be written as a one-key map with a null value, and the
             // reader takes it the same as the bare string.
             return c.overwrite_behavior == config::OverwriteBehavior::Skip &&
                    c.thread_count.is<config::ThreadCount::Auto>();
         },
         ""},
        {R"({"output_fixed_path": "", "output_subfolder": "out"})",
         [](const AppConfig& c) {
             // An empty fixed path stays an empty string and is not read as null.
             return c.output_fixed_path == "" && c.output_subfolder == "out";
         },
         ""},
        {R"([true, true, "x"])",
         [](const AppConfig& c) {
             // The array form fills fields by position: these three go to first_run_complete,
             // tutorial_complete and output_subfolder, and the rest keep their defaults, so
             // remember_settings is still true.
             return c.first_run_complete && c.tutorial_complete && c.output_subfolder == "x" &&
                    c.remember_settings;
         },
         ""},
        {R"({"history_max_days": 4294967295, "history_max_entries": 18446744073709551615})",
         [](const AppConfig& c) {
             // The largest u32 and the largest 64-bit value are both accepted. One more than the
             // u32 limit is rejected in the error cases.
             return c.history_max_days == 4294967295u &&
                    c.history_max_entries == 18446744073709551615u;
         },
         ""},
        {R"({"watch_folders": [{"path": "/w", "preset_name": "Blog Photos", "recursive": true, "active": false, "x": 1}]})",
         [](const AppConfig& c) {
             // An unknown key inside a watch folder is ignored like one at the top level. The four
             // known fields are read in the order path, preset_name, recursive, active.
             return c.watch_folders ==
                    std::vector<watcher::WatchFolder>{{"/w", "Blog Photos", true, false}};
         },
         ""},
        {"", nullptr, "EOF while parsing a value at line 1 column 0"},
        {"  \n", nullptr, "EOF while parsing a value at line 2 column 0"},
        {"null", nullptr, "invalid type: null, expected struct AppConfig at line 1 column 4"},
        {R"("x")", nullptr,
         "invalid type: string \"x\", expected struct AppConfig at line 1 column 3"},
        {"{} x", nullptr, "trailing characters at line 1 column 4"},
        {R"({"thread_count": "Manual"})", nullptr,
         "invalid type: unit variant, expected newtype variant at line 1 column 26"},
        {R"({"overwrite_behavior": "ask"})", nullptr,
         "unknown variant `ask`, expected one of `Ask`, `AutoRename`, `Overwrite`, `Skip` at "
         "line 1 column 28"},
        {R"({"skill_level": "Expert"})", nullptr,
         "unknown variant `Expert`, expected `Simple` or `Detailed` at line 1 column 24"},
        {R"({"history_max_days": 4294967296})", nullptr,
         "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
        {R"({"history_max_entries": -1})", nullptr,
         "invalid value: integer `-1`, expected usize at line 1 column 26"},
        {R"({"history_max_entries": 50.0})", nullptr,
         "invalid type: floating point `50.0`, expected usize at line 1 column 28"},
        {R"({"high_contrast": true, "high_contrast": true})", nullptr,
         "duplicate field `high_contrast` at line 1 column 39"},
        {R"({"output_subfolder": null})", nullptr,
         "invalid type: null, expected a string at line 1 column 25"},
        {R"({"large_text": 1})", nullptr,
         "invalid type: integer `1`, expected a boolean at line 1 column 16"},
        {R"({"watch_folders": [{"path": "/w", "preset_name": "p", "recursive": true}]})", nullptr,
         "missing field `active` at line 1 column 72"},
        {R"({"watch_folders": ["/w"]})", nullptr,
         "invalid type: string \"/w\", expected struct WatchFolder at line 1 column 23"},
        {"[false, false, \"p\", null, \"Ask\", true, \"Simple\", \"Auto\", \"SkipAndContinue\", "
         "true, false, false, false, false, false, 50, 30, [], 1]",
         nullptr, "trailing characters at line 1 column 130"},
    };
    // A case with a check must parse; a case without one must fail with exactly the given text.
    for (const auto& c : cases) {
        const auto got = AppConfig::from_json(c.in);
        if (c.check) {
            // The parser's message is printed when a case that should parse does not.
            ASSERT_TRUE(got) << c.in << ": " << got.error();
            EXPECT_TRUE(c.check(*got)) << c.in;
        } else {
            ASSERT_FALSE(got) << c.in;
            EXPECT_EQ(got.error(), c.error) << c.in;
        }
    }
}

TEST(WatchFolderJson, KeyOrderAndUtf8Paths) {
    // Serialising writes the keys in declaration order with the same pretty layout as AppConfig.
    const watcher::WatchFolder w{"/photos/in", "Web Optimization", false, true};
    EXPECT_EQ(json::to_string(w).value(), R"({
  "path": "/photos/in",
  "preset_name": "Web Optimization",
  "recursive": false,
  "active": true
})");
    // A path byte that is not valid UTF-8 makes serialisation fail with a message; it is neither
    // escaped nor replaced.
    const auto bad = json::to_string(watcher::WatchFolder{"/a\xff", "p", false, true});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

// dir(), write() and read() come from the ConfigHome fixture.
class ConfigStoreTest : public testing::ConfigHome {};

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsAndSaveRoundTrips) {
    const ConfigStore store;
    // The config file sits directly in dir(), under the name config.json.
    EXPECT_EQ(store.path(), dir() / "config.json");
    EXPECT_EQ(store.load().value(), AppConfig());
    // Loading from a missing file neither creates the file nor creates its directory.
    EXPECT_FALSE(std::filesystem::exists(dir()));

    AppConfig c;
    c.first_run_complete = true;
    // A non-ASCII UTF-8 path has to survive the save and load round trip unchanged.
    c.output_fixed_path = "/out/é";
    c.overwrite_behavior = config::OverwriteBehavior::Overwrite;
    c.thread_count = config::ThreadCount::Manual{3};
    c.error_behavior = config::ErrorBehavior::PauseOnError;
    // A zero day limit is a valid value and is stored as given.
    c.history_max_days = 0;
    c.watch_folders = {{"/w", "Blog Photos", true, true}};
    ASSERT_TRUE(store.save(c));
    EXPECT_EQ(store.load().value(), c);
    // No temporary file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(ConfigStoreTest, UnknownKeysVanishOnSave) {
    // Unknown keys are allowed on load, and known keys beside them are still read.
    write(dir() / "config.json", R"({"extra": 1, "large_text": true})");
    const ConfigStore store;
    auto c = store.load().value();
    EXPECT_TRUE(c.large_text);
    ASSERT_TRUE(store.save(c));
    // Saving writes only AppConfig's own fields, so the unknown key is lost after one load and
    // save.
    EXPECT_EQ(read(dir() / "config.json").find("extra"), std::string::npos);
}

TEST_F(ConfigStoreTest, Errors) {
    const ConfigStore store;
    write(dir() / "config.json", "");
    // Parser errors from the store carry a "Configuration error: " prefix in front of the parser's
    // text.
    EXPECT_EQ(store.load().error().message(),
              "Configuration error: EOF while parsing a value at line 1 column 0");
    write(dir() / "config.json", "{\"a\" 1}");
    // A syntax error, here a missing colon, is a Config error.
    EXPECT_TRUE(store.load().error().is<ZintavelError::Config>());
    write(dir() / "config.json", "{\"output_subfolder\": \"\xff\"}");
    // A file whose text is not valid UTF-8 is reported as an Io error, not a Config error.
    EXPECT_TRUE(store.load().error().is<ZintavelError::Io>());

    std::filesystem::remove(dir() / "config.json");
    // With a directory where the file should be, loading fails with the OS error text and saving
    // fails as Io.
    std::filesystem::create_directory(dir() / "config.json");
    EXPECT_EQ(store.load().error().message(), "I/O error: Is a directory (os error 21)");
    EXPECT_TRUE(store.save(AppConfig()).error().is<ZintavelError::Io>());

    AppConfig bad;
    bad.watch_folders = {{"/w\xff", "p", false, false}};
    // The file is removed first, so the check below shows that a failed save creates nothing.
    std::filesystem::remove(dir() / "config.json");
    EXPECT_EQ(store.save(bad).error().message(),
              "Configuration error: path contains invalid UTF-8 characters");
    // When serialising fails, the error is Config and no file is written.
    EXPECT_FALSE(std::filesystem::exists(dir() / "config.json"));
}

}  // namespace
}  // namespace zintavel::storage
