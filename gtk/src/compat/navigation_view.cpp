#include "compat/navigation_view.hpp"

#include <adwaita.h>

#include <algorithm>

#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {
namespace {

constexpr const char* kPageTitle = "zintavel-nav-title";
constexpr const char* kPageTag = "zintavel-nav-tag";
constexpr const char* kViewState = "zintavel-nav-state";

struct ViewState {
    std::vector<GtkWidget*> history;  // owned by the stack as its children
    // Pages made known with navigation_view_add: they stay children when
    // they leave the history. A page that was only pushed goes once it is
    // popped, as in AdwNavigationView.
    std::vector<GtkWidget*> kept;
};

ViewState& state_of(GtkWidget* view) {
    auto* s = get_data<ViewState>(view, kViewState);
    g_assert(s != nullptr);
    return *s;
}

bool contains(const std::vector<GtkWidget*>& pages, GtkWidget* page) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// A page that left the history and was never added to stay.
bool is_leftover(const ViewState& s, GtkWidget* page) {
    return !contains(s.history, page) && !contains(s.kept, page);
}

// Removes the leftover pages, except the one still sliding out.
void remove_leftovers(GtkWidget* view) {
    const auto* state = get_data<ViewState>(view, kViewState);
    if (!state) return;
    const ViewState& s = *state;
    std::vector<GtkWidget*> gone;
    GtkWidget* visible = gtk_stack_get_visible_child(GTK_STACK(view));
    for (GtkWidget* c = gtk_widget_get_first_child(view); c; c = gtk_widget_get_next_sibling(c))
        if (c != visible && is_leftover(s, c)) gone.push_back(c);
    for (GtkWidget* c : gone)
        gtk_stack_remove(GTK_STACK(view), c);
}

void ensure_child(GtkWidget* view, GtkWidget* page) {
    if (gtk_widget_get_parent(page) == view) return;
    const std::string tag = navigation_page_get_tag(page);
    const char* name = tag.empty() ? nullptr : tag.c_str();
    if (name) {
        // A popped page of the same tag may still be sliding out: it makes
        // room, so the tag finds the page shown now.
        const auto& s = state_of(view);
        GtkWidget* same = gtk_stack_get_child_by_name(GTK_STACK(view), name);
        if (same && is_leftover(s, same))
            gtk_stack_remove(GTK_STACK(view), same);
        else if (same)
            name = nullptr;  // two live pages cannot share the name
    }
    gtk_stack_add_named(GTK_STACK(view), page, name);
}

// GTK 4.8 lists every page of a stack to assistive technologies, the ones
// off screen too: only the page on top is left in their view.
void hide_covered_pages(GtkWidget* view) {
    const auto& s = state_of(view);
    GtkWidget* top = s.history.empty() ? nullptr : s.history.back();
    for (GtkWidget* c = gtk_widget_get_first_child(view); c; c = gtk_widget_get_next_sibling(c))
        gtk_accessible_update_state(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_STATE_HIDDEN, c != top, -1);
}

void show_top(GtkWidget* view, GtkStackTransitionType transition) {
    auto& s = state_of(view);
    if (s.history.empty()) return;
    gtk_stack_set_transition_type(GTK_STACK(view), transition);
    gtk_stack_set_visible_child(GTK_STACK(view), s.history.back());
    hide_covered_pages(view);
    // Without a transition (unmapped, or animations off) nothing slides out.
    if (!gtk_stack_get_transition_running(GTK_STACK(view))) remove_leftovers(view);
}

}  // namespace

GtkWidget* navigation_page_new(GtkWidget* child, const char* title, const char* tag) {
    // A group named by its title, as libadwaita's own navigation page is.
    GtkWidget* page = GTK_WIDGET(
        g_object_new(ADW_TYPE_BIN, "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
    gtk_accessible_update_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    adw_bin_set_child(ADW_BIN(page), child);
    g_object_set_data_full(G_OBJECT(page), kPageTitle, g_strdup(title), g_free);
    g_object_set_data_full(G_OBJECT(page), kPageTag, g_strdup(tag), g_free);
    return page;
}

bool is_navigation_page(GtkWidget* widget) {
    return widget && g_object_get_data(G_OBJECT(widget), kPageTag) != nullptr;
}

std::string navigation_page_get_title(GtkWidget* page) {
    auto* t = static_cast<const char*>(g_object_get_data(G_OBJECT(page), kPageTitle));
    return t ? t : "";
}

std::string navigation_page_get_tag(GtkWidget* page) {
    auto* t = static_cast<const char*>(g_object_get_data(G_OBJECT(page), kPageTag));
    return t ? t : "";
}

GtkWidget* navigation_page_get_child(GtkWidget* page) {
    return adw_bin_get_child(ADW_BIN(page));
}

GtkWidget* navigation_view_new() {
    GtkWidget* view = gtk_stack_new();
    gtk_stack_set_transition_duration(GTK_STACK(view), 200);
    gtk_stack_set_hhomogeneous(GTK_STACK(view), FALSE);
    set_data(view, kViewState, ViewState{});
    g_signal_connect(view, "notify::transition-running",
                     G_CALLBACK(+[](GtkStack* stack, GParamSpec*) {
                         if (!gtk_stack_get_transition_running(stack))
                             remove_leftovers(GTK_WIDGET(stack));
                     }),
                     nullptr);
    return view;
}

void navigation_view_add(GtkWidget* view, GtkWidget* page) {
    auto& s = state_of(view);
    if (!contains(s.kept, page)) s.kept.push_back(page);
    ensure_child(view, page);
    if (s.history.empty()) s.history.push_back(page);
    show_top(view, GTK_STACK_TRANSITION_TYPE_NONE);
}

void navigation_view_push(GtkWidget* view, GtkWidget* page) {
    auto& s = state_of(view);
    if (!s.history.empty() && s.history.back() == page) return;
    ensure_child(view, page);
    // A page already lower in the history moves to the top, as it can be
    // shown only once.
    std::erase(s.history, page);
    s.history.push_back(page);
    show_top(view, GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT);
}

void navigation_view_pop(GtkWidget* view) {
    auto& s = state_of(view);
    if (s.history.size() < 2) return;
    s.history.pop_back();
    show_top(view, GTK_STACK_TRANSITION_TYPE_SLIDE_RIGHT);
}

void navigation_view_replace(GtkWidget* view, const std::vector<GtkWidget*>& pages) {
    auto& s = state_of(view);
    GtkWidget* old_top = s.history.empty() ? nullptr : s.history.back();
    const size_t old_depth = s.history.size();
    s.history.clear();
    for (GtkWidget* p : pages) {
        ensure_child(view, p);
        std::erase(s.history, p);
        s.history.push_back(p);
    }
    if (s.history.empty() || s.history.back() == old_top) {
        hide_covered_pages(view);
        return;
    }
    show_top(view, s.history.size() >= old_depth ? GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT
                                                 : GTK_STACK_TRANSITION_TYPE_SLIDE_RIGHT);
}

GtkWidget* navigation_view_get_visible_page(GtkWidget* view) {
    auto& s = state_of(view);
    return s.history.empty() ? nullptr : s.history.back();
}

std::vector<GtkWidget*> navigation_view_get_history(GtkWidget* view) {
    return state_of(view).history;
}

GtkWidget* navigation_view_find_page(GtkWidget* view, const char* tag) {
    return gtk_stack_get_child_by_name(GTK_STACK(view), tag);
}

}  // namespace zintavel::gtk::compat
