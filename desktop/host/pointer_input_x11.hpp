// The X11 pointer service (internal to the host).
#pragma once
#include "application.hpp"

namespace orvane::desktop::host {

std::shared_ptr<PointerInput> make_x11_pointer_input(std::weak_ptr<Application::Impl> app);

}  // namespace orvane::desktop::host
