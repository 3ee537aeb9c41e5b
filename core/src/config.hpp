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

#include "watch_folder.hpp"

namespace zintavel::config {

// Wraps the enum so that it converts to and from Value implicitly. kNames is indexed by the value,
// so its order must match the enumerators.
class OverwriteBehavior {
  public:
    enum Value : uint8_t { Ask, AutoRename, Overwrite, Skip };
    static constexpr size_t kCount = 4;
    static constexpr std::array<std::string_view, kCount> kNames = {"Ask", "AutoRename",
                                                                    "Overwrite", "Skip"};
    constexpr OverwriteBehavior(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }
    // Returns a view of the static name table, so it stays valid for the whole program. For
    // example, Skip gives "Skip".
    std::string_view name() const { return kNames[v_]; }

  private:
    Value v_;
};

// Same pattern as OverwriteBehavior: the names are indexed by the enumerator and must keep its
// order.
class SkillLevel {
  public:
    enum Value : uint8_t { Simple, Detailed };
    static constexpr size_t kCount = 2;
    static constexpr std::array<std::string_view, kCount> kNames = {"Simple", "Detailed"};
    constexpr SkillLevel(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }
    std::string_view name() const { return kNames[v_]; }

  private:
    Value v_;
};

// Same pattern again, with the names in enumerator order.
class ErrorBehavior {
  public:
    enum Value : uint8_t { SkipAndContinue, PauseOnError };
    static constexpr size_t kCount = 2;
    static constexpr std::array<std::string_view, kCount> kNames = {"SkipAndContinue",
                                                                    "PauseOnError"};
    constexpr ErrorBehavior(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }
    std::string_view name() const { return kNames[v_]; }

  private:
    Value v_;
};

// Worker threads of a batch: chosen by the executor, or a given count.
class ThreadCount {
  public:
    // Auto carries no data, so the defaulted comparison makes any two Auto values equal.
    struct Auto {
        friend bool operator==(const Auto&, const Auto&) = default;
    };
    struct Manual {
        uint64_t count = 0;
        friend bool operator==(const Manual&, const Manual&) = default;
    };
    using Variant = std::variant<Auto, Manual>;

    // An implicit constructor from anything the variant accepts. This lets Auto{} or Manual{n} be
    // assigned directly, as thread_count's default does.
    template <typename T>
    requires std::is_constructible_v<Variant, T> ThreadCount(T v) : value_(std::move(v)) {}

    const Variant& value() const { return value_; }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <typename T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    friend bool operator==(const ThreadCount&, const ThreadCount&) = default;

  private:
    Variant value_;
};

// Every field has a default, and from_json keeps that default for any key the text lacks.
struct AppConfig {
    bool first_run_complete = false;
    bool tutorial_complete = false;
    std::string output_subfolder = "processed";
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

    // Compares every field in declaration order, including the watch folders and the thread
    // count's alternative.
    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace zintavel::config
