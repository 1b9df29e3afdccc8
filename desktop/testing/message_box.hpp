// Finding the native message box on screen, for the window tests that answer one.
#pragma once
#include <gtk/gtk.h>

namespace orvane::desktop::host::xvfb {

// The message box on screen, or null; called on the loop thread.
inline GtkWidget* visible_message_box() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    for (GList* item = toplevels; item && !box; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            box = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return box;
}

}  // namespace orvane::desktop::host::xvfb
