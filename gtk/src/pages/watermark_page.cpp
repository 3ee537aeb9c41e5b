#include "pages/watermark_page.hpp"

#include "pages/page_frame.hpp"
#include "preview/live_preview.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk::steps {

PageHandle build_watermark_page(const PageContext& context) {
    const AppState& state = context.state;
    auto frame = two_column_preview_frame(PreviewLayout::Framed);
    GtkWidget* row = enable_switch_row(state, &JobConfig::watermark_enabled, "Enable Watermark",
                                       "Add text or image watermark to processed images",
                                       "Toggle watermark on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), row);
    set_accessible_label(frame.picture, "Watermark preview - press Space to cycle images");
    GtkWidget* page = context.navigation_page(frame.root);
    LivePreview::Options options;
    options.rule = IndexRule::Clamp;
    auto preview = LivePreview::create(state, frame.picture, frame.caption, std::move(options));
    refresh_enable_row_on_map(page, row, state, &JobConfig::watermark_enabled,
                              [preview] { preview->refresh(); });
    return {page, {}};
}

}  // namespace zintavel::gtk::steps
