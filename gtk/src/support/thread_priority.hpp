// Background work in the desktop program can run below the main thread, so
// drawing and input keep their turn when the cores are busy with pictures.
// The thumbnails do; the batch does not, since lowering its workers let
// rendering and other programs take a third of its time.
#pragma once

namespace zintavel::gtk {

// How far the thumbnails' threads stand below the main thread, in nice steps.
inline constexpr int kBackgroundNiceSteps = 5;

// Raises the calling thread's nice value by `steps` (at most to 19). On
// Linux the value belongs to the thread and threads it starts inherit it,
// so a worker that calls this before starting a pool lowers the whole pool.
// Returns the nice value now in force, or the old one when refused.
int lower_this_thread_priority(int steps);

// The calling thread's nice value.
int this_thread_nice();

}  // namespace zintavel::gtk
