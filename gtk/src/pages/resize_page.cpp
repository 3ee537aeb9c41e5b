#include "pages/resize_page.hpp"

#include "pages/page_frame.hpp"
#include "preview/live_preview.hpp"
#include "support/gobject_ptr.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk::steps {

PageHandle build_resize_page(const PageContext& context) {
    const AppState& state = context.state;
    auto frame = two_column_preview_frame(PreviewLayout::Resize);
    GtkWidget* row =
        enable_switch_row(state, &JobConfig::resize_enabled, "Enable Resize",
                          "Scale images to new dimensions", "Toggle resizing of images on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), row);
    set_accessible_label(frame.picture, "Resize preview - click to cycle images");
    GtkWidget* page = context.navigation_page(frame.root);
    LivePreview::Options options;
    options.rule = IndexRule::Modulo;
    options.placeholder = frame.placeholder;
    options.placeholder_text = "Add images to see resize preview";
    options.pointer_cursor = true;
    auto preview = LivePreview::create(state, frame.picture, frame.caption, std::move(options));
    refresh_enable_row_on_map(page, row, state, &JobConfig::resize_enabled,
                              [preview] { preview->refresh(); });
    idle_add_once([weak = std::weak_ptr<LivePreview>(preview)] {
        if (auto p = weak.lock()) p->refresh();
    });
    return {page, {}};
}

}  // namespace zintavel::gtk::steps
