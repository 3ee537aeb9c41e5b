// The ten wizard pages of a window, each through its typed handle, and the
// one place that builds them. A new page: its pages/<name>_page.{hpp,cpp},
// a member here and one line in build_wizard_pages.
#pragma once

#include "pages/adjustments_page.hpp"
#include "pages/compress_page.hpp"
#include "pages/convert_page.hpp"
#include "pages/images_page.hpp"
#include "pages/metadata_page.hpp"
#include "pages/output_page.hpp"
#include "pages/rename_page.hpp"
#include "pages/resize_page.hpp"
#include "pages/watermark_page.hpp"
#include "pages/workflow_page.hpp"

namespace zintavel::gtk {

struct WizardPages {
    steps::PageHandle workflow;
    steps::ImagesPage images;
    steps::PageHandle resize;
    steps::PageHandle adjustments;
    steps::PageHandle convert;
    steps::PageHandle compress;
    steps::PageHandle metadata;
    steps::PageHandle watermark;
    steps::PageHandle rename;
    steps::OutputPage output;

    steps::PageHandle& at(StepId id);
    const steps::PageHandle& at(StepId id) const;
    // The navigation pages of the steps 0 … `last`, in step order.
    std::vector<GtkWidget*> roots_through(size_t last) const;
};

// Builds every page; `base` is copied for each with its step filled in.
WizardPages build_wizard_pages(const steps::PageContext& base);

}  // namespace zintavel::gtk
