/*
 * Gives the desktop settings record and its enum and variant fields their JSON codecs, and routes
 * AppConfig's to_json and from_json through the generic JSON text writer and reader.
 * OverwriteBehavior, SkillLevel and ErrorBehavior use the plain enum codec. ThreadCount is a
 * tagged union whose Auto carries nothing and whose Manual carries only its count, as in
 * {"Manual": 4}. Every AppConfig key is defaulted, so a config file from an older build that lacks
 * newer keys still loads.
 */
#include "records/config.hpp"

#include "json/record.hpp"
#include "records/watch_folder_json.hpp"

namespace zintavel::json {

template <>
struct Codec<config::OverwriteBehavior> : Enum<config::OverwriteBehavior> {};
template <>
struct Codec<config::SkillLevel> : Enum<config::SkillLevel> {};
template <>
struct Codec<config::ErrorBehavior> : Enum<config::ErrorBehavior> {};

template <>
struct Codec<config::ThreadCount> : TaggedUnion<config::ThreadCount> {
    using T = config::ThreadCount;
    // Auto has no payload; Manual writes its count alone as the variant's value through the Usize
    // codec, not as an object with a "count" key.
    static constexpr auto variants = std::make_tuple(
        unit_variant<T::Auto>("Auto"), newtype_variant<Usize>("Manual", &T::Manual::count));
};

// Every key keeps its default when missing.
template <>
struct Codec<config::AppConfig> : Record<config::AppConfig> {
    using T = config::AppConfig;
    static constexpr std::string_view name = "struct AppConfig";
    // The keys here are the stored file format: renaming one makes existing files fall back to
    // that field's default instead of failing. history_max_entries is read and written through the
    // Usize codec, like Manual's count.
    static constexpr auto fields = std::make_tuple(
        defaulted("first_run_complete", &T::first_run_complete),
        defaulted("tutorial_complete", &T::tutorial_complete),
        defaulted("output_subfolder", &T::output_subfolder),
        defaulted("output_fixed_path", &T::output_fixed_path),
        defaulted("overwrite_behavior", &T::overwrite_behavior),
        defaulted("remember_settings", &T::remember_settings),
        defaulted("skill_level", &T::skill_level), defaulted("thread_count", &T::thread_count),
        defaulted("error_behavior", &T::error_behavior),
        defaulted("notify_on_completion", &T::notify_on_completion),
        defaulted("play_completion_sound", &T::play_completion_sound),
        defaulted("auto_open_output", &T::auto_open_output),
        defaulted("high_contrast", &T::high_contrast), defaulted("large_text", &T::large_text),
        defaulted("reduced_motion", &T::reduced_motion),
        defaulted<Usize>("history_max_entries", &T::history_max_entries),
        defaulted("history_max_days", &T::history_max_days),
        defaulted("watch_folders", &T::watch_folders));
};

}  // namespace zintavel::json

namespace zintavel::config {

std::expected<std::string, std::string> AppConfig::to_json() const {
    // Both directions rely only on the Codec specialisations above.
    return json::to_json_text(*this);
}

std::expected<AppConfig, std::string> AppConfig::from_json(std::string_view text) {
    return json::from_json_text<AppConfig>(text);
}

}  // namespace zintavel::config
