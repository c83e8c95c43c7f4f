/*
 * Deleters for UniqueDisplay and XPtr, kept here so that Xlib's header stays out of theirs.
 */
#include "platform/linux/x11_owners.h"

#include <X11/Xlib.h>

namespace keyvane {

void CloseDisplay::operator()(Display* display) const { XCloseDisplay(display); }

void XFreeDeleter::operator()(void* data) const { XFree(data); }

}  // namespace keyvane
