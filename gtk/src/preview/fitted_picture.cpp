/*
 * Holds a paintable GObject with a full texture and an optional copy resampled to the drawn pixel
 * size. It draws that copy when it matches the snapshot size within a pixel, and otherwise draws
 * the full texture. When the full texture is drawn at a size not yet reported, a misfit callback
 * is scheduled on idle so the owner can order a new fitted copy from the worker, which produces
 * one with fit_for_screen. Textures wrap Image buffers without copying: each GBytes owns its Image
 * and deletes it on release.
 */
#include "preview/fitted_picture.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "operations/resample.hpp"
#include "preview/preview_render.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::preview {

// Compares aspect ratios to find the limiting side. For an image of 1000×500 (ratio 2) in a
// 400×300 box (ratio 1.33), h = 400 / 2 = 200 and w = 400, which becomes 800×400 at scale 2.
PixelSize contained_size(PixelSize image, double box_width, double box_height, int scale) {
    // The negated comparisons also reject NaN box sides.
    if (image.empty() || !(box_width > 0) || !(box_height > 0) || scale < 1) return {};
    // GtkPicture's own arithmetic for "contain".
    const double ratio = static_cast<double>(image.width) / image.height;
    double w = box_width, h = box_height;
    if (ratio > box_width / box_height)
        h = box_width / ratio;
    else
        w = box_height * ratio;
    return {static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale))};
}

// The ±1 tolerance absorbs rounding differences, so a copy of 800×400 still fits a wanted size of
// 801×399.
bool fits_drawn_size(PixelSize have, PixelSize want) {
    return !have.empty() && !want.empty() && std::abs(have.width - want.width) <= 1 &&
           std::abs(have.height - want.height) <= 1;
}

Image fit_for_screen(const Image& rgba, double box_width, double box_height, int scale) {
    const PixelSize own{static_cast<int>(rgba.width()), static_cast<int>(rgba.height())};
    const PixelSize want = contained_size(own, box_width, box_height, scale);
    // Same size needs no copy; the full texture already draws 1:1.
    if (want.empty() || want == own) return {};
    // Enlarging beyond four times the pixel count is refused: own 100×100 (10 000) against want
    // 250×250 (62 500 > 40 000) returns empty. The 64-bit products cannot overflow.
    if (uint64_t(want.width) * uint64_t(want.height) >
        4 * uint64_t(own.width) * uint64_t(own.height))
        return {};
    auto fitted =
        resample::convolve(rgba, static_cast<uint32_t>(want.width),
                           static_cast<uint32_t>(want.height), resample::Kernel::CatmullRom);
    // If resampling fails, the result is empty and the picture falls back to the full texture.
    if (!fitted) return {};
    to_screen_order(*fitted);
    return std::move(*fitted);
}

namespace {

// Wraps screen-order pixels in a texture without copying them.
GdkTexture* texture_of(Image image) {
    // Only non-empty Rgba8 images become textures; anything else gives null.
    if (image.empty() || image.layout() != PixelLayout::Rgba8) return nullptr;
    // The Image moves to the heap and the GBytes takes ownership through its free function, so the
    // pixels are never copied.
    auto* held = new Image(std::move(image));
    GBytes* data = g_bytes_new_with_free_func(
        held->data(), held->size_bytes(), [](gpointer p) { delete static_cast<Image*>(p); }, held);
    GdkTexture* texture =
        gdk_memory_texture_new(static_cast<int>(held->width()), static_cast<int>(held->height()),
                               GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, data, held->stride());
    // The texture keeps its own reference to the bytes, so this one is dropped.
    g_bytes_unref(data);
    return texture;
}

PixelSize size_of(GdkTexture* t) {
    return t ? PixelSize{gdk_texture_get_width(t), gdk_texture_get_height(t)} : PixelSize{};
}

}  // namespace

}  // namespace zintavel::gtk::preview

using zintavel::gtk::preview::PixelSize;

// Instance struct set up by GObject, not by a C++ constructor, so the callback is kept behind a
// pointer rather than as a std::function member. Both textures are owned references.
struct ZintavelFittedPicture {
    GObject parent_instance;
    GdkTexture* full;
    GdkTexture* fitted;
    int scale;
    bool drew_fitted;
    PixelSize reported;  // the last misfit size reported
    std::function<void(PixelSize)>* misfit;
};

struct ZintavelFittedPictureClass {
    GObjectClass parent_class;
};

static void zintavel_fitted_picture_paintable_init(GdkPaintableInterface* iface);

G_DEFINE_TYPE_WITH_CODE(ZintavelFittedPicture, zintavel_fitted_picture, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE,
                                              zintavel_fitted_picture_paintable_init))

static void zintavel_fitted_picture_init(ZintavelFittedPicture* self) {
    self->full = nullptr;
    self->fitted = nullptr;
    self->scale = 1;
    self->drew_fitted = false;
    self->reported = {};
    self->misfit = nullptr;
}

// Releases both textures and the callback before chaining up.
static void zintavel_fitted_picture_finalize(GObject* object) {
    auto* self = reinterpret_cast<ZintavelFittedPicture*>(object);
    g_clear_object(&self->full);
    g_clear_object(&self->fitted);
    delete self->misfit;
    G_OBJECT_CLASS(zintavel_fitted_picture_parent_class)->finalize(object);
}

static void zintavel_fitted_picture_class_init(ZintavelFittedPictureClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = zintavel_fitted_picture_finalize;
}

#define ZINTAVEL_FITTED_PICTURE(p) \
    (G_TYPE_CHECK_INSTANCE_CAST((p), zintavel_fitted_picture_get_type(), ZintavelFittedPicture))

static void fitted_snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width,
                            double height) {
    auto* self = ZINTAVEL_FITTED_PICTURE(paintable);
    // The wanted size is in device pixels, e.g. 400.3 logical at scale 2 rounds to 801.
    const PixelSize want{static_cast<int>(std::lround(width * self->scale)),
                         static_cast<int>(std::lround(height * self->scale))};
    if (self->fitted && zintavel::gtk::preview::fits_drawn_size(
                            zintavel::gtk::preview::size_of(self->fitted), want)) {
        self->drew_fitted = true;
        gdk_paintable_snapshot(GDK_PAINTABLE(self->fitted), snapshot, width, height);
        return;
    }
    self->drew_fitted = false;
    gdk_paintable_snapshot(GDK_PAINTABLE(self->full), snapshot, width, height);
    // reported keeps each distinct misfit size from being announced more than once.
    if (!self->misfit || want.empty() || want == self->reported) return;
    self->reported = want;
    // Not from inside a snapshot: the owner may replace this paintable.
    auto* ref = g_object_ref(self);
    zintavel::gtk::idle_add_once([ref, want] {
        auto* s = ZINTAVEL_FITTED_PICTURE(ref);
        if (s->misfit) (*s->misfit)(want);
        g_object_unref(ref);
    });
}

// The intrinsic size comes from the full texture, so layout matches a plain texture paintable.
static int fitted_intrinsic_width(GdkPaintable* paintable) {
    return gdk_texture_get_width(ZINTAVEL_FITTED_PICTURE(paintable)->full);
}

static int fitted_intrinsic_height(GdkPaintable* paintable) {
    return gdk_texture_get_height(ZINTAVEL_FITTED_PICTURE(paintable)->full);
}

// Size and contents never change; a new paintable is made instead.
static GdkPaintableFlags fitted_flags(GdkPaintable*) {
    return static_cast<GdkPaintableFlags>(GDK_PAINTABLE_STATIC_SIZE |
                                          GDK_PAINTABLE_STATIC_CONTENTS);
}

static void zintavel_fitted_picture_paintable_init(GdkPaintableInterface* iface) {
    iface->snapshot = fitted_snapshot;
    iface->get_intrinsic_width = fitted_intrinsic_width;
    iface->get_intrinsic_height = fitted_intrinsic_height;
    iface->get_flags = fitted_flags;
}

namespace zintavel::gtk::preview {

// Null when the full image cannot become a texture. A fitted image that fails leaves fitted null,
// so every snapshot draws the full texture. Scale is at least 1.
GdkPaintable* fitted_picture_new(Image full, Image fitted, int scale) {
    GdkTexture* full_texture = texture_of(std::move(full));
    if (!full_texture) return nullptr;
    auto* self = ZINTAVEL_FITTED_PICTURE(g_object_new(zintavel_fitted_picture_get_type(), nullptr));
    self->full = full_texture;
    self->fitted = texture_of(std::move(fitted));
    self->scale = std::max(1, scale);
    return GDK_PAINTABLE(self);
}

bool is_fitted_picture(GdkPaintable* paintable) {
    return paintable && G_TYPE_CHECK_INSTANCE_TYPE(paintable, zintavel_fitted_picture_get_type());
}

GdkTexture* fitted_picture_full(GdkPaintable* paintable) {
    return is_fitted_picture(paintable) ? ZINTAVEL_FITTED_PICTURE(paintable)->full : nullptr;
}

bool fitted_picture_drew_fitted(GdkPaintable* paintable) {
    return is_fitted_picture(paintable) && ZINTAVEL_FITTED_PICTURE(paintable)->drew_fitted;
}

// Replaces any earlier callback; an empty function clears it.
void fitted_picture_on_misfit(GdkPaintable* paintable, std::function<void(PixelSize)> misfit) {
    if (!is_fitted_picture(paintable)) return;
    auto* self = ZINTAVEL_FITTED_PICTURE(paintable);
    delete self->misfit;
    self->misfit = misfit ? new std::function<void(PixelSize)>(std::move(misfit)) : nullptr;
}

}  // namespace zintavel::gtk::preview
