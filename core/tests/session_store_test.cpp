/*
 * Tests the JSON form of SessionState and the SessionStore that keeps it in a file. to_json writes
 * every field in a fixed order and writes absent optional fields as null. The parse cases show
 * from_json filling missing fields with defaults, ignoring unknown keys and accepting a positional
 * array. Parse errors come back as text that names the line and column. The store test runs under
 * ConfigHome, which provides a scratch config directory through dir() and a write helper.
 */
#include "storage/session_store.hpp"

#include <gtest/gtest.h>

#include "test_env.hpp"

namespace zintavel::storage {
namespace {

// The exact pretty-printed text is pinned, including two-space indents and key order. current_step
// and window_maximized have plain defaults, every other scalar is null, and expanded_sections is
// an empty object.
TEST(SessionJson, EmptySessionWrittenExactly) {
    EXPECT_EQ(SessionState().to_json().value(), R"({
  "last_input_dir": null,
  "last_output_dir": null,
  "last_preset_name": null,
  "current_step": 0,
  "window_width": null,
  "window_height": null,
  "window_maximized": false,
  "resize_enabled": null,
  "resize_width": null,
  "resize_height": null,
  "resize_unit": null,
  "resize_width_percent": null,
  "resize_height_percent": null,
  "adjustments_enabled": null,
  "convert_enabled": null,
  "convert_format": null,
  "compress_enabled": null,
  "quality_preset": null,
  "metadata_enabled": null,
  "metadata_mode": null,
  "watermark_enabled": null,
  "rename_enabled": null,
  "last_seen_version": null,
  "expanded_sections": {}
})");
}

TEST(SessionJson, Reading) {
    struct Case {
        std::string in;
        std::string want;  // the written form on one line, or the message
    };
    // head and tail hold the runs of fields that stay null in most cases. They are in compact
    // one-line form to match results passed through testing::compact.
    const std::string tail =
        R"("resize_enabled": null,"resize_width": null,"resize_height": null,)"
        R"("resize_unit": null,"resize_width_percent": null,"resize_height_percent": null,)"
        R"("adjustments_enabled": null,"convert_enabled": null,"convert_format": null,)"
        R"("compress_enabled": null,"quality_preset": null,"metadata_enabled": null,)"
        R"("metadata_mode": null,"watermark_enabled": null,"rename_enabled": null,)"
        R"("last_seen_version": null,)";
    const std::string head =
        R"({"last_input_dir": null,"last_output_dir": null,"last_preset_name": null,)";
    // Unknown keys such as other are ignored. A key repeated inside expanded_sections keeps its
    // last value, and the map is written sorted by key. An array fills fields by position,
    // starting from the first. Integers are range-checked as u32 or i32, null is refused for
    // fields that are not optional, and a repeated top-level field is an error.
    const Case cases[] = {
        {"{}", head + R"("current_step": 0,"window_width": null,"window_height": null,)" +
                   R"("window_maximized": false,)" + tail + R"("expanded_sections": {}})"},
        {R"({"window_width": -1, "window_height": 2147483647, "current_step": 4294967295, "other": 1})",
         head + R"("current_step": 4294967295,"window_width": -1,"window_height": 2147483647,)" +
             R"("window_maximized": false,)" + tail + R"("expanded_sections": {}})"},
        {R"({"expanded_sections": {"b": true, "a": false, "b": false}, "resize_enabled": null})",
         head + R"("current_step": 0,"window_width": null,"window_height": null,)" +
             R"("window_maximized": false,)" + tail +
             R"("expanded_sections": {"a": false,"b": false}})"},
        {R"(["/in", null, "Blog Photos", 2])",
         R"({"last_input_dir": "/in","last_output_dir": null,"last_preset_name": "Blog Photos",)"
         R"("current_step": 2,"window_width": null,"window_height": null,)"
         R"("window_maximized": false,)" +
             tail + R"("expanded_sections": {}})"},
        {R"({"resize_unit": "Percent", "resize_height_percent": 40, "resize_width": 0})",
         head + R"("current_step": 0,"window_width": null,"window_height": null,)" +
             R"("window_maximized": false,"resize_enabled": null,"resize_width": 0,)" +
             R"("resize_height": null,"resize_unit": "Percent","resize_width_percent": null,)" +
             R"("resize_height_percent": 40,)" +
             tail.substr(tail.find(R"("adjustments_enabled")")) + R"("expanded_sections": {}})"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"resize_width": -1})",
         "invalid value: integer `-1`, expected u32 at line 1 column 19"},
        {R"({"window_width": 2147483648})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 27"},
        {R"({"current_step": null})", "invalid type: null, expected u32 at line 1 column 21"},
        {R"({"window_maximized": null})",
         "invalid type: null, expected a boolean at line 1 column 25"},
        {R"({"expanded_sections": null})",
         "invalid type: null, expected a map at line 1 column 26"},
        {R"({"expanded_sections": {"a": 1}})",
         "invalid type: integer `1`, expected a boolean at line 1 column 29"},
        {R"({"rename_enabled": true, "rename_enabled": true})",
         "duplicate field `rename_enabled` at line 1 column 41"},
        {"3", "invalid type: integer `3`, expected struct SessionState at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const auto s = SessionState::from_json(c.in);
        // A successful parse is written back out and compacted, so each case checks the parse
        // through to_json; a failed parse compares the error string itself.
        const std::string got = s ? testing::compact(s->to_json().value()) : s.error();
        EXPECT_EQ(got, c.want) << c.in;
    }
}

// ConfigHome gives each test its own config directory, and a default-constructed store uses it.
class SessionStoreTest : public testing::ConfigHome {};

TEST_F(SessionStoreTest, RoundTripAndErrors) {
    const SessionStore store;
    EXPECT_EQ(store.path(), dir() / "session.json");
    // With no file yet, load succeeds and returns the default state.
    EXPECT_EQ(store.load().value(), SessionState());

    SessionState s;
    s.window_width = -5;
    s.window_maximized = true;
    s.convert_format = "bmp";
    s.metadata_mode = "Anything";
    // Free-form fields, such as an unusual format string or metadata mode, and negative window
    // sizes come back exactly as saved.
    s.expanded_sections = {{"resize.advanced", true}, {"z", false}};
    ASSERT_TRUE(store.save(s));
    EXPECT_EQ(store.load().value(), s);

    write(store.path(), " \n ");
    EXPECT_EQ(store.load().error().message(),
              "Configuration error: EOF while parsing a value at line 2 column 1");
    write(store.path(), "{\"last_seen_version\": \"1.0\"} {}");
    EXPECT_EQ(store.load().error().message(),
              "Configuration error: trailing characters at line 1 column 30");
    // Bytes before the opening brace make load fail with a Config error.
    write(store.path(), "\xef\xbb\xbf{}");
    EXPECT_TRUE(store.load().error().is<ZintavelError::Config>());
}

}  // namespace
}  // namespace zintavel::storage
