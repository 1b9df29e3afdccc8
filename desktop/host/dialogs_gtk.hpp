// The GTK dialog service and the GIO opener (internal to the host).
#pragma once
#include "application.hpp"

namespace orvane::desktop::host {

std::shared_ptr<Dialogs> make_gtk_dialogs(std::weak_ptr<Application::Impl> app);
std::shared_ptr<Opener> make_gio_opener();

}  // namespace orvane::desktop::host
