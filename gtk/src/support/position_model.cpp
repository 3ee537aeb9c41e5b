/*
 * Defines a GListModel that has only a length: each item is a new empty GObject, so views bound to
 * it work from the position alone. position_model_set_size changes the length and reports it as
 * items added or removed at the end, leaving earlier positions unchanged.
 */
#include "support/position_model.hpp"

#include <algorithm>

// The model type, registered once as "ZintavelPositionModel".
struct ZintavelPositionModel {
    GObject parent_instance;
    guint size;
};
struct ZintavelPositionModelClass {
    GObjectClass parent_class;
};

static GType zintavel_position_model_item_type(GListModel*) {
    return G_TYPE_OBJECT;
}

static guint zintavel_position_model_n_items(GListModel* model) {
    return reinterpret_cast<ZintavelPositionModel*>(model)->size;
}

// A fresh placeholder: rows only need their position.
static gpointer zintavel_position_model_get_item(GListModel* model, guint position) {
    // A position at or past the size yields null, as GListModel expects past the end.
    if (position >= reinterpret_cast<ZintavelPositionModel*>(model)->size) return nullptr;
    // A new object per call: asking twice for one position gives two different objects.
    return g_object_new(G_TYPE_OBJECT, nullptr);
}

static void zintavel_position_model_list_init(GListModelInterface* iface) {
    iface->get_item_type = zintavel_position_model_item_type;
    iface->get_n_items = zintavel_position_model_n_items;
    iface->get_item = zintavel_position_model_get_item;
}

G_DEFINE_TYPE_WITH_CODE(ZintavelPositionModel, zintavel_position_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, zintavel_position_model_list_init))

static void zintavel_position_model_class_init(ZintavelPositionModelClass*) {}

static void zintavel_position_model_init(ZintavelPositionModel* self) {
    self->size = 0;
}

namespace zintavel::gtk {

GListModel* position_model_new(guint n) {
    auto* model = static_cast<ZintavelPositionModel*>(
        g_object_new(zintavel_position_model_get_type(), nullptr));
    model->size = n;
    return G_LIST_MODEL(model);
}

void position_model_set_size(GListModel* model, guint n) {
    auto* self = reinterpret_cast<ZintavelPositionModel*>(model);
    const guint old = self->size;
    if (n == old) return;
    self->size = n;
    const guint kept = std::min(old, n);
    // Going from 5 to 3 keeps 3 and reports 2 removed at position 3, none added; from 3 to 5 it
    // reports 2 added at position 3.
    g_list_model_items_changed(model, kept, old - kept, n - kept);
}

}  // namespace zintavel::gtk
