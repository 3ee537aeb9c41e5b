/*
 * Removes a saved preset while keeping its file's text in memory, then can write that text back to
 * the same path if no file has appeared there since. remove_preset_keeping must run first: the
 * RemovedPreset it returns is all that restore_removed_preset needs.
 */
#include "state/model/preset_removal.hpp"

#include "storage/store_io.hpp"

namespace zintavel::gtk {

Result<RemovedPreset> remove_preset_keeping(const storage::PresetStore& store,
                                            std::string_view name) {
    RemovedPreset removed{std::string(name), store.preset_path(name), {}};
    auto text = storage::read_text(removed.path);
    if (!text) return std::unexpected(text.error());
    removed.text = std::move(*text);
    if (auto gone = store.remove(name); !gone) return std::unexpected(gone.error());
    return removed;
}

Result<void> restore_removed_preset(const RemovedPreset& removed) {
    if (storage::has_status(removed.path))
        return std::unexpected(ZintavelError(
            ZintavelError::Preset{"a preset named '" + removed.name + "' has been saved since"}));
    return storage::write_text(removed.path, removed.text);
}

}  // namespace zintavel::gtk
