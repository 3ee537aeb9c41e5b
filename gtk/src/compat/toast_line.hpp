// The toasts of an overlay, shown one at a time in an order of our own.
// libadwaita 1.2's overlay frees a toast's record when its slide-out ends
// while the slide-in, which runs up to 500 ms when another toast is leaving,
// may still call into that record: a toast dismissed within its first
// 200 ms corrupts the heap. Its high priority asserts when a toast it
// postponed comes back before it has slid out. So the overlay is only ever
// given the toast on screen; the others wait here, and a toast we take off
// is dismissed once it has slid in.
#pragma once

#include <adwaita.h>

namespace zintavel::gtk::compat {

// Shows `toast` after those already shown or waiting. Takes the toast.
void toast_line_add(GtkWidget* overlay, AdwToast* toast);

// Shows `toast` next, ahead of the waiting toasts: the toast on screen is
// taken off as soon as it has slid in, and an earlier toast given here that
// is still waiting is dropped. For toasts that replace each other, whose
// news must not wait behind others. Takes the toast.
void toast_line_replace(GtkWidget* overlay, AdwToast* toast);

// The toast on screen (a toast sliding out is not), or null.
AdwToast* toast_line_shown(GtkWidget* overlay);

}  // namespace zintavel::gtk::compat
