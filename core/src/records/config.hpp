// The desktop program's settings, kept in config.json by
// storage::ConfigStore.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/variant_record.hpp"
#include "records/job.hpp"
#include "records/watch_folder.hpp"

namespace zintavel::config {

struct OverwriteBehaviorValues {
    enum Value : uint8_t { Ask, AutoRename, Overwrite, Skip };
    static constexpr size_t kCount = 4;
    static constexpr std::array<std::string_view, kCount> kNames = {"Ask", "AutoRename",
                                                                    "Overwrite", "Skip"};
};

class OverwriteBehavior : public PlainEnum<OverwriteBehavior, OverwriteBehaviorValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct SkillLevelValues {
    enum Value : uint8_t { Simple, Detailed };
    static constexpr size_t kCount = 2;
    static constexpr std::array<std::string_view, kCount> kNames = {"Simple", "Detailed"};
};

class SkillLevel : public PlainEnum<SkillLevel, SkillLevelValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct ErrorBehaviorValues {
    enum Value : uint8_t { SkipAndContinue, PauseOnError };
    static constexpr size_t kCount = 2;
    static constexpr std::array<std::string_view, kCount> kNames = {"SkipAndContinue",
                                                                    "PauseOnError"};
};

class ErrorBehavior : public PlainEnum<ErrorBehavior, ErrorBehaviorValues> {
  public:
    using PlainEnum::PlainEnum;
};

// Worker threads of a batch: chosen by the executor, or a given count.
struct ThreadCountVariants {
    struct Auto {
        friend bool operator==(const Auto&, const Auto&) = default;
    };
    struct Manual {
        uint64_t count = 0;
        friend bool operator==(const Manual&, const Manual&) = default;
    };
    using Variant = std::variant<Auto, Manual>;
};

class ThreadCount : public VariantRecord<ThreadCountVariants> {
  public:
    using VariantRecord::VariantRecord;
};

struct AppConfig {
    bool first_run_complete = false;
    bool tutorial_complete = false;
    std::string output_subfolder = std::string(kProcessedFolder);
    std::optional<std::string> output_fixed_path;
    OverwriteBehavior overwrite_behavior = OverwriteBehavior::Ask;
    // The wizard's step settings are kept in the window session.
    bool remember_settings = true;
    SkillLevel skill_level = SkillLevel::Simple;
    ThreadCount thread_count = ThreadCount::Auto{};
    ErrorBehavior error_behavior = ErrorBehavior::SkipAndContinue;
    bool notify_on_completion = true;
    bool play_completion_sound = false;
    bool auto_open_output = false;
    bool high_contrast = false;
    bool large_text = false;
    bool reduced_motion = false;
    // Limits handed to the history prune.
    uint64_t history_max_entries = 50;
    uint32_t history_max_days = 30;
    std::vector<watcher::WatchFolder> watch_folders;

    // The pretty JSON text, or the writer's message.
    std::expected<std::string, std::string> to_json() const;
    // The record from JSON text (missing keys keep their defaults), or the
    // reader's message with its position.
    static std::expected<AppConfig, std::string> from_json(std::string_view text);

    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace zintavel::config
