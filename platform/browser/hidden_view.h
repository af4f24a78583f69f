// A web view that no one sees but that runs its pages as a shown one does, for the crawl's views
// and the check's: it sits in an offscreen window of the given size, so it lays out, scrolls and
// renders animation frames (intersection observers and lazy content depend on them), and it is
// never drawn, since nothing would show the drawing.
//
//   GtkWidget* window = ShowHidden(WEBKIT_WEB_VIEW(browser->widget()), 1280, 900);
//   ... the view loads pages ...
//   gtk_widget_destroy(window);  // with the view in it
//
// UI thread only.
#ifndef PLATFORM_BROWSER_HIDDEN_VIEW_H_
#define PLATFORM_BROWSER_HIDDEN_VIEW_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace lanzhou {

// Sets the view up for hidden work (software rendering, no smooth scrolling, no WebGL), puts it
// into a new offscreen window of `width` x `height` and shows it. Gives the window, which the
// caller destroys.
GtkWidget* ShowHidden(WebKitWebView* view, int width, int height);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_HIDDEN_VIEW_H_
