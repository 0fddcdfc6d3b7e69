/*
 * Goes through wx to GTK and GDK for the X window beneath a wx window, either to give out its id
 * or to attach a dialog to a foreign window.
 */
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

void MakeDialogOf(wxWindow* window, uint64_t owner) {
  GtkWidget* widget = window ? window->GetHandle() : nullptr;
  if (!widget || !owner) return;
  // The GDK window asked for next does not exist until the widget is realised.
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkWindow* foreign =
      gdk_x11_window_foreign_new_for_display(gdk_window_get_display(gdk), ::Window(owner));
  if (!foreign) return;
  gdk_window_set_transient_for(gdk, foreign);
  // Releases only GDK's wrapper; the other program's window stays.
  g_object_unref(foreign);
}
