/*
 * Maps each StepId to the page handle of its step and lists the navigation roots of the first
 * steps in step order. build_wizard_pages creates every page from its own copy of the base
 * context, with that copy's step set to the page's step.
 */
#include "window/wizard_pages.hpp"

namespace zintavel::gtk {

steps::PageHandle& WizardPages::at(StepId id) {
    // The switch is written once in the const overload; this object is non-const, so handing back
    // a mutable handle is sound.
    return const_cast<steps::PageHandle&>(std::as_const(*this).at(id));
}

const steps::PageHandle& WizardPages::at(StepId id) const {
    switch (id) {
        case StepId::Workflow:
            return workflow;
        case StepId::Images:
            return images;
        case StepId::Resize:
            return resize;
        case StepId::Adjustments:
            return adjustments;
        case StepId::Convert:
            return convert;
        case StepId::Compress:
            return compress;
        case StepId::Metadata:
            return metadata;
        case StepId::Watermark:
            return watermark;
        case StepId::Rename:
            return rename;
        case StepId::Output:
            return output;
    }
    // Reached only for a StepId outside the listed cases; the workflow page is returned then.
    return workflow;
}

std::vector<GtkWidget*> WizardPages::roots_through(size_t last) const {
    std::vector<GtkWidget*> out;
    // The order follows kWizardSteps. For example, last = 0 gives only the first page, as
    // reset_wizard uses, and last = 2 gives the pages of steps 0, 1 and 2.
    for (const auto& step : kWizardSteps)
        if (step.index() <= last) out.push_back(at(step.id).root);
    return out;
}

WizardPages build_wizard_pages(const steps::PageContext& base) {
    const auto context = [&base](StepId id) {
        steps::PageContext c = base;
        // The copy points at this page's own step; base itself is left unchanged.
        c.step = &wizard_step(id);
        return c;
    };
    WizardPages pages;
    pages.workflow = steps::build_workflow_page(context(StepId::Workflow));
    pages.images = steps::build_images_page(context(StepId::Images));
    pages.resize = steps::build_resize_page(context(StepId::Resize));
    pages.adjustments = steps::build_adjustments_page(context(StepId::Adjustments));
    pages.convert = steps::build_convert_page(context(StepId::Convert));
    pages.compress = steps::build_compress_page(context(StepId::Compress));
    pages.metadata = steps::build_metadata_page(context(StepId::Metadata));
    pages.watermark = steps::build_watermark_page(context(StepId::Watermark));
    pages.rename = steps::build_rename_page(context(StepId::Rename));
    pages.output = steps::build_output_page(context(StepId::Output));
    return pages;
}

}  // namespace zintavel::gtk
