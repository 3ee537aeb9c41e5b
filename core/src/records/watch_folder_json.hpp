// JSON form of a watch folder: the four keys path, preset_name, recursive
// and active, all required when reading.
#pragma once

#include "json/record.hpp"
#include "records/watch_folder.hpp"

namespace zintavel::json {

template <>
struct Codec<watcher::WatchFolder> : Record<watcher::WatchFolder> {
    using T = watcher::WatchFolder;
    static constexpr std::string_view name = "struct WatchFolder";
    static constexpr auto fields =
        std::make_tuple(required("path", &T::path), required("preset_name", &T::preset_name),
                        required("recursive", &T::recursive), required("active", &T::active));
};

}  // namespace zintavel::json
