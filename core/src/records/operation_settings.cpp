#include "records/operation_settings.hpp"

namespace zintavel {

namespace {

template <typename Code, size_t N>
std::optional<Code> lookup(const std::array<std::string_view, N>& names, std::string_view option) {
    for (size_t i = 0; i < N; ++i)
        if (!names[i].empty() && names[i] == option)
            return Code(static_cast<typename Code::Value>(i));
    return std::nullopt;
}

}  // namespace

std::optional<CounterPosition> CounterPosition::from_option(std::string_view option) {
    static constexpr std::array<std::string_view, 5> kOptions = {
        "before-prefix", "before-name", "after-name", "after-suffix", "replace-name"};
    return lookup<CounterPosition>(kOptions, option);
}

std::optional<CaseMode> CaseMode::from_option(std::string_view option) {
    static constexpr std::array<std::string_view, 4> kOptions = {"none", "lower", "upper", "title"};
    return lookup<CaseMode>(kOptions, option);
}

std::optional<SpaceReplacement> SpaceReplacement::from_option(std::string_view option) {
    // Code 0 has no option value.
    static constexpr std::array<std::string_view, 6> kOptions = {"",    "underscore", "hyphen",
                                                                 "dot", "camelcase",  "remove"};
    return lookup<SpaceReplacement>(kOptions, option);
}

std::optional<SpecialChars> SpecialChars::from_option(std::string_view option) {
    static constexpr std::array<std::string_view, 6> kOptions = {
        "none", "filesystem-safe", "web-safe", "hyphens-underscores", "hyphens", "alphanumeric"};
    return lookup<SpecialChars>(kOptions, option);
}

}  // namespace zintavel
