// The list model of interchangeable positions: resizing announces exactly
// the tail that changed, so a list view keeps the rows it already shows.
#include <gtest/gtest.h>

#include <vector>

#include "support/position_model.hpp"

namespace zintavel::gtk {
namespace {

// Holds one items-changed signal's position, removed count and added count, so whole runs of
// signals can be compared.
struct Change {
    guint position, removed, added;
    friend bool operator==(const Change&, const Change&) = default;
};

// Lets gtest print a Change in failure messages instead of its raw bytes.
void PrintTo(const Change& c, std::ostream* os) {
    *os << "(" << c.position << ", -" << c.removed << ", +" << c.added << ")";
}

TEST(PositionModel, ResizingAnnouncesOnlyTheTail) {
    struct Case {
        guint from, to;
        std::vector<Change> expected;
    };
    // Growing announces the additions at the old size, shrinking announces the removals from the
    // new size, and an unchanged size announces nothing.
    const std::vector<Case> cases = {
        {0, 5, {{0, 0, 5}}},
        {5, 5000, {{5, 0, 4995}}},
        {5000, 5, {{5, 4995, 0}}},
        {5, 0, {{0, 5, 0}}},
        {7, 7, {}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        GListModel* model = position_model_new(c.from);
        std::vector<Change> seen;
        g_signal_connect(model, "items-changed",
                         G_CALLBACK(+[](GListModel*, guint p, guint r, guint a, gpointer d) {
                             static_cast<std::vector<Change>*>(d)->push_back({p, r, a});
                         }),
                         &seen);
        position_model_set_size(model, c.to);
        EXPECT_EQ(seen, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(g_list_model_get_n_items(model), c.to);
        if (c.to > 0) {
            // get_item returns a new reference, so it is released here, and index to (one past the
            // end) must give null.
            GObject* last = G_OBJECT(g_list_model_get_item(model, c.to - 1));
            EXPECT_NE(last, nullptr);
            if (last) g_object_unref(last);
        }
        EXPECT_EQ(g_list_model_get_item(model, c.to), nullptr);
        EXPECT_EQ(g_list_model_get_item_type(model), G_TYPE_OBJECT);
        g_object_unref(model);
    }
}

}  // namespace
}  // namespace zintavel::gtk
