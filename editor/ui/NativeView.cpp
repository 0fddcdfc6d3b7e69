#include "editor/ui/NativeView.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

uint64_t NativeXWindow(wxWindow* window) {
  GtkWidget* widget = window ? window->GetHandle() : nullptr;
  if (!widget || !gtk_widget_get_realized(widget)) return 0;
  GdkWindow* gdk = window->GTKGetDrawingWindow();
  if (!gdk) gdk = gtk_widget_get_window(widget);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !gdk_window_ensure_native(gdk)) return 0;
  // Other connections to the display (SDL's) see the window once GDK's
  // requests have reached the server.
  gdk_display_sync(gdk_window_get_display(gdk));
  return uint64_t(gdk_x11_window_get_xid(gdk));
}
