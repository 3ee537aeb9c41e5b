/*
 * Maps the command-line metadata mode names to MetadataConfig variants, using one table for both
 * the listing and the lookup.
 */
#include "records/operation_settings.hpp"

namespace zintavel {

namespace {

constexpr std::string_view kMetadataOptions[] = {"strip-all", "keep-all", "privacy"};

}  // namespace

std::span<const std::string_view> MetadataConfig::option_names() {
    return kMetadataOptions;
}

// Only an exact match counts; any other text, including an empty one, gives nullopt.
std::optional<MetadataConfig> MetadataConfig::from_option(std::string_view option) {
    if (option == kMetadataOptions[0]) return MetadataConfig(StripAll{});
    if (option == kMetadataOptions[1]) return MetadataConfig(KeepAll{});
    if (option == kMetadataOptions[2]) return MetadataConfig(Privacy{});
    return std::nullopt;
}

}  // namespace zintavel
