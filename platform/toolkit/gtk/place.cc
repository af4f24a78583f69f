#include "platform/toolkit/gtk/place.h"

namespace lanzhou::gtk {
namespace {

constexpr char kDockKey[] = "lanzhou-dock-bottom";

// GtkFixed's own class, whose drawing the place's drawing goes on with.
GtkWidgetClass* fixed_class = nullptr;

// Only the place's own size request counts, never its children.
void PreferredWidth(GtkWidget*, gint* minimum, gint* natural) { *minimum = *natural = 0; }
void PreferredHeight(GtkWidget*, gint* minimum, gint* natural) { *minimum = *natural = 0; }

void AllocateChild(GtkWidget* place, GtkWidget* child, const GtkAllocation& own) {
  if (!gtk_widget_get_visible(child)) return;
  // GTK expects a size query before every allocation; the answer does not change the size.
  GtkRequisition ignored;
  gtk_widget_get_preferred_size(child, &ignored, nullptr);
  GdkRectangle box = PlaceOf(place, child);
  if (!gtk_widget_get_has_window(place)) {
    box.x += own.x;
    box.y += own.y;
  }
  gtk_widget_size_allocate(child, &box);
}

void SizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  if (gtk_widget_get_has_window(widget) && gtk_widget_get_realized(widget)) {
    gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y,
                           allocation->width, allocation->height);
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* it = children; it != nullptr; it = it->next) {
    AllocateChild(widget, GTK_WIDGET(it->data), *allocation);
  }
  g_list_free(children);
}

// A place with a window of its own paints its style's background and frame under its
// children; GtkFixed itself paints nothing.
gboolean Draw(GtkWidget* widget, cairo_t* cr) {
  if (gtk_widget_get_has_window(widget)) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    int width = gtk_widget_get_allocated_width(widget);
    int height = gtk_widget_get_allocated_height(widget);
    gtk_render_background(style, cr, 0, 0, width, height);
    gtk_render_frame(style, cr, 0, 0, width, height);
  }
  return fixed_class->draw(widget, cr);
}

void InitPlaceClass(gpointer klass, gpointer) {
  fixed_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->get_preferred_width = PreferredWidth;
  widget_class->get_preferred_height = PreferredHeight;
  widget_class->size_allocate = SizeAllocate;
  widget_class->draw = Draw;
}

// A GtkFixed subclass that adds no fields, only the size rules and the drawing above.
GType PlaceType() {
  static const GType type =
      g_type_register_static_simple(GTK_TYPE_FIXED, "LanzhouPlace", sizeof(GtkFixedClass),
                                    InitPlaceClass, sizeof(GtkFixed), nullptr, GTypeFlags(0));
  return type;
}

}  // namespace

GtkWidget* NewPlace(bool own_window) {
  GtkWidget* place = GTK_WIDGET(g_object_new(PlaceType(), nullptr));
  gtk_widget_set_has_window(place, own_window);
  return place;
}

bool IsPlace(GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, PlaceType()); }

void PutInPlace(GtkWidget* place, GtkWidget* child, int left, int top, int width, int height) {
  gtk_widget_set_size_request(child, width, height);
  gtk_fixed_put(GTK_FIXED(place), child, left, top);
}

void MoveInPlace(GtkWidget* place, GtkWidget* child, int left, int top) {
  gtk_fixed_move(GTK_FIXED(place), child, left, top);
}

void DockAtBottom(GtkWidget* child) {
  g_object_set_data(G_OBJECT(child), kDockKey, GINT_TO_POINTER(1));
}

bool IsDockedAtBottom(GtkWidget* child) {
  return g_object_get_data(G_OBJECT(child), kDockKey) != nullptr;
}

GdkRectangle PlaceOf(GtkWidget* place, GtkWidget* child) {
  GdkRectangle box{};
  gtk_container_child_get(GTK_CONTAINER(place), child, "x", &box.x, "y", &box.y, nullptr);
  gtk_widget_get_size_request(child, &box.width, &box.height);
  box.width = MAX(box.width, 1);
  box.height = MAX(box.height, 1);
  if (IsDockedAtBottom(child)) {
    box.x = 0;
    box.width = gtk_widget_get_allocated_width(place);
    box.y = gtk_widget_get_allocated_height(place) - box.height;
  }
  return box;
}

}  // namespace lanzhou::gtk
