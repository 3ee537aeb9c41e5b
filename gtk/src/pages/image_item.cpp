/*
 * Registers a minimal GObject type whose instances own one heap-allocated filesystem path, so
 * paths can sit in a GListStore. image_item_new sets the path after construction and finalize
 * deletes it. image_item_path reads it back behind a type check, giving an empty path for null, a
 * foreign object or an unset path.
 */
#include "pages/image_item.hpp"

// The grid item type, registered once as "ZintavelImageItem".
struct ZintavelImageItem {
    GObject parent_instance;
    // The path is held through a pointer because GObject does not run C++ constructors on instance
    // memory; init sets it to null.
    std::filesystem::path* path;
};
struct ZintavelImageItemClass {
    GObjectClass parent_class;
};

G_DEFINE_TYPE(ZintavelImageItem, zintavel_image_item, G_TYPE_OBJECT)

static void zintavel_image_item_finalize(GObject* object) {
    auto* self = reinterpret_cast<ZintavelImageItem*>(object);
    delete self->path;
    self->path = nullptr;
    G_OBJECT_CLASS(zintavel_image_item_parent_class)->finalize(object);
}

static void zintavel_image_item_class_init(ZintavelImageItemClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = zintavel_image_item_finalize;
}

static void zintavel_image_item_init(ZintavelImageItem* self) {
    self->path = nullptr;
}

namespace zintavel::gtk::steps {

namespace fs = std::filesystem;

GType image_item_get_type() {
    return zintavel_image_item_get_type();
}

GObject* image_item_new(const fs::path& path) {
    auto* item =
        static_cast<ZintavelImageItem*>(g_object_new(zintavel_image_item_get_type(), nullptr));
    item->path = new fs::path(path);
    return G_OBJECT(item);
}

fs::path image_item_path(gpointer item) {
    if (!item || !G_TYPE_CHECK_INSTANCE_TYPE(item, zintavel_image_item_get_type())) return {};
    const auto* self = static_cast<ZintavelImageItem*>(item);
    return self->path ? *self->path : fs::path();
}

}  // namespace zintavel::gtk::steps
