/*
 * Defines a GObject type that is an AdwActionRow with a GtkEntry as its suffix, reached through
 * entry_row_new, is_entry_row and entry_row_get_entry. It implements GtkEditable by delegating to
 * that entry, so editable properties and calls on the row act on the entry's text. Init wires the
 * signals: the row's title names the entry, the row's error, warning and success classes are
 * copied onto it, the entry's activate is re-emitted as entry-activated on the row, and each time
 * the row's parent changes it joins a horizontal size group kept on that parent. Dispose leaves
 * that group and ends the delegation before the parent class disposes.
 */
#include "compat/entry_row.hpp"

#include <adwaita.h>

#include <string>

#include "compat/plain_text.hpp"
#include "support/accessible.hpp"

// The row type, registered once as "ZintavelEntryRow".
struct ZintavelEntryRow {
    // Must come first, so the instance can be cast to the parent types and back.
    AdwActionRow parent_instance;
    // Created in init and added as the row's suffix; the delegate and the focus handlers all go to
    // it.
    GtkWidget* entry;
    // The titles of the entry rows of the list this row is in, held to one
    // width.
    GtkSizeGroup* titles;
};
struct ZintavelEntryRowClass {
    AdwActionRowClass parent_class;
};

// Set once, in class_init.
static guint zintavel_entry_row_activated_signal = 0;

static GtkEditable* zintavel_entry_row_get_delegate(GtkEditable* editable) {
    // The cast holds because every instance of this type is a ZintavelEntryRow.
    return GTK_EDITABLE(reinterpret_cast<ZintavelEntryRow*>(editable)->entry);
}

static void zintavel_entry_row_editable_init(GtkEditableInterface* iface) {
    iface->get_delegate = zintavel_entry_row_get_delegate;
}

G_DEFINE_TYPE_WITH_CODE(ZintavelEntryRow, zintavel_entry_row, ADW_TYPE_ACTION_ROW,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_EDITABLE, zintavel_entry_row_editable_init))

static void zintavel_entry_row_set_property(GObject* object, guint id, const GValue* value,
                                            GParamSpec* pspec) {
    // Any property other than those installed by gtk_editable_install_properties warns as invalid.
    if (!gtk_editable_delegate_set_property(object, id, value, pspec))
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void zintavel_entry_row_get_property(GObject* object, guint id, GValue* value,
                                            GParamSpec* pspec) {
    if (!gtk_editable_delegate_get_property(object, id, value, pspec))
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

// Declared ahead because leave_titles and join_titles use it before its definition.
static GtkWidget* zintavel_entry_row_title_box(GtkWidget* row);

static void zintavel_entry_row_leave_titles(ZintavelEntryRow* self) {
    // A row with no group (never parented, or already left) returns at once, so a second call does
    // nothing.
    if (!self->titles) return;
    if (GtkWidget* box = zintavel_entry_row_title_box(GTK_WIDGET(self)))
        gtk_size_group_remove_widget(self->titles, box);
    // Drops the reference join_titles took and clears the field.
    g_clear_object(&self->titles);
}

static void zintavel_entry_row_dispose(GObject* object) {
    zintavel_entry_row_leave_titles(reinterpret_cast<ZintavelEntryRow*>(object));
    // Undoes gtk_editable_init_delegate; it must run in dispose while the entry still exists.
    gtk_editable_finish_delegate(GTK_EDITABLE(object));
    G_OBJECT_CLASS(zintavel_entry_row_parent_class)->dispose(object);
}

// Focusing the row focuses its entry.
static gboolean zintavel_entry_row_grab_focus(GtkWidget* widget) {
    return gtk_widget_grab_focus(reinterpret_cast<ZintavelEntryRow*>(widget)->entry);
}

// One Tab stop, the entry, in either direction: a list row would take the
// focus back from its child on Shift+Tab.
static gboolean zintavel_entry_row_focus(GtkWidget* widget, GtkDirectionType direction) {
    // When the entry already holds the focus, FALSE lets the focus move on past the row instead of
    // coming back into it.
    if (gtk_widget_get_focus_child(widget)) return FALSE;
    return gtk_widget_child_focus(reinterpret_cast<ZintavelEntryRow*>(widget)->entry, direction);
}

static void zintavel_entry_row_class_init(ZintavelEntryRowClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = zintavel_entry_row_set_property;
    object_class->get_property = zintavel_entry_row_get_property;
    object_class->dispose = zintavel_entry_row_dispose;
    // The editable properties start at id 1; the row installs no others, which is why set_property
    // and get_property only delegate.
    gtk_editable_install_properties(object_class, 1);
    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->grab_focus = zintavel_entry_row_grab_focus;
    widget_class->focus = zintavel_entry_row_focus;
    // No arguments and no class handler; emit_activated raises it when the entry is activated.
    zintavel_entry_row_activated_signal =
        g_signal_new("entry-activated", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace {

// The entry is named by the row's title, whenever that changes.
void name_entry(GObject* row, GParamSpec*, gpointer entry) {
    const std::string title = zintavel::gtk::compat::row_get_title(GTK_WIDGET(row));
    zintavel::gtk::set_accessible_label(GTK_WIDGET(entry), title.c_str());
}

// The row's state classes show where the text is.
void mirror_state_classes(GObject* row, GParamSpec*, gpointer entry) {
    for (const char* name : {"error", "warning", "success"}) {
        // Each class is both added and removed, so the entry follows the row in both directions.
        if (gtk_widget_has_css_class(GTK_WIDGET(row), name))
            gtk_widget_add_css_class(GTK_WIDGET(entry), name);
        else
            gtk_widget_remove_css_class(GTK_WIDGET(entry), name);
    }
}

constexpr const char* kTitlesKey = "zintavel-entry-row-titles";

// The entry rows of one list share their titles' width, so that their
// entries start at one edge whatever their titles say: the row splits what
// room is left between the title and the entry.
void join_titles(GObject* object, GParamSpec*, gpointer) {
    auto* self = reinterpret_cast<ZintavelEntryRow*>(object);
    // The old list's group is left first, so a moved row is in at most one group.
    zintavel_entry_row_leave_titles(self);
    GtkWidget* list = gtk_widget_get_parent(GTK_WIDGET(self));
    GtkWidget* box = zintavel_entry_row_title_box(GTK_WIDGET(self));
    // A row just removed (no parent) stays out of every group.
    if (!list || !box) return;
    auto* group = static_cast<GtkSizeGroup*>(g_object_get_data(G_OBJECT(list), kTitlesKey));
    if (!group) {
        group = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
        // The group lives on the list as data and is released with it; each row in it holds one
        // more reference.
        g_object_set_data_full(G_OBJECT(list), kTitlesKey, group, g_object_unref);
    }
    gtk_size_group_add_widget(group, box);
    self->titles = GTK_SIZE_GROUP(g_object_ref(group));
}

void emit_activated(GtkEntry*, gpointer row) {
    g_signal_emit(row, zintavel_entry_row_activated_signal, 0);
}

}  // namespace

static void zintavel_entry_row_init(ZintavelEntryRow* self) {
    self->entry = gtk_entry_new();
    gtk_widget_set_valign(self->entry, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(self->entry, TRUE);
    adw_action_row_add_suffix(ADW_ACTION_ROW(self), self->entry);
    // Activating the row activates its entry.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(self), self->entry);
    // Needs the entry to exist already: it connects the row to the delegate that get_delegate
    // returns.
    gtk_editable_init_delegate(GTK_EDITABLE(self));
    g_signal_connect(self, "notify::title", G_CALLBACK(name_entry), self->entry);
    g_signal_connect(self, "notify::css-classes", G_CALLBACK(mirror_state_classes), self->entry);
    g_signal_connect(self->entry, "activate", G_CALLBACK(emit_activated), self);
    // notify::parent fires on removal as well as on adding; join_titles then leaves its group and
    // finds no list.
    g_signal_connect(self, "notify::parent", G_CALLBACK(join_titles), nullptr);
}

// The action row's box of title and subtitle (style class "title").
static GtkWidget* zintavel_entry_row_title_box(GtkWidget* row) {
    // The row's first child is its header box; the title box is the child of that header with the
    // "title" class.
    GtkWidget* header = gtk_widget_get_first_child(row);
    for (GtkWidget* c = header ? gtk_widget_get_first_child(header) : nullptr; c;
         c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_BOX(c) && gtk_widget_has_css_class(c, "title")) return c;
    return nullptr;
}

namespace zintavel::gtk::compat {

GtkWidget* entry_row_new(const char* title) {
    GtkWidget* row = GTK_WIDGET(g_object_new(zintavel_entry_row_get_type(), nullptr));
    row_set_title(row, title ? title : "");
    // The entry is named directly here as well as on each later title notification.
    name_entry(G_OBJECT(row), nullptr, entry_row_get_entry(row));
    return row;
}

bool is_entry_row(GtkWidget* widget) {
    // NULL and widgets of any other type give false, so entry_row_get_entry returns NULL for them.
    return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, zintavel_entry_row_get_type());
}

GtkWidget* entry_row_get_entry(GtkWidget* row) {
    return is_entry_row(row) ? reinterpret_cast<ZintavelEntryRow*>(row)->entry : nullptr;
}

}  // namespace zintavel::gtk::compat
