// Owners for what Xlib hands out. Xlib's own header stays out of here: its macros clash with
// Qt's names in the files that include this.
#pragma once

#include <memory>

typedef struct _XDisplay Display;

namespace keyvane {

// A connection of our own to the X server, closed with XCloseDisplay.
struct CloseDisplay {
    void operator()(Display* display) const;
};
using UniqueDisplay = std::unique_ptr<Display, CloseDisplay>;

// Memory that Xlib allocated for us, freed with XFree.
struct XFreeDeleter {
    void operator()(void* data) const;
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

}  // namespace keyvane
