// A container that puts every child at its pixel place with exactly its requested size, and
// asks for no more room than its own size request. GtkFixed grows to hold its children and
// hands a child at least its natural minimum, so a hidden control outside the window would
// widen the window and a widget whose theme minimum exceeds the table would grow; here the
// table is the law. A child marked as docked at the bottom (a status bar) spans the place's
// full width along its bottom edge instead.
#ifndef PLATFORM_TOOLKIT_GTK_PLACE_H_
#define PLATFORM_TOOLKIT_GTK_PLACE_H_

#include <gtk/gtk.h>

namespace lanzhou::gtk {

// A new place. With `own_window` it has a window of its own: it is drawn above the controls
// it covers, takes the clicks aimed at them, and paints its style's background and frame.
GtkWidget* NewPlace(bool own_window);
bool IsPlace(GtkWidget* widget);

// Puts `child` at (left, top) of `place` with the size width x height.
void PutInPlace(GtkWidget* place, GtkWidget* child, int left, int top, int width, int height);
void MoveInPlace(GtkWidget* place, GtkWidget* child, int left, int top);
void DockAtBottom(GtkWidget* child);
bool IsDockedAtBottom(GtkWidget* child);

// The child's place and size as the container gives them (docking applied).
GdkRectangle PlaceOf(GtkWidget* place, GtkWidget* child);

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_PLACE_H_
