/*
 * Prepare opens a private X connection on demand and hands out a startup id. Follow records the
 * started process, its id and the wanted mode, and arms a single-shot deadline. The connection
 * watches property changes on the root window, so each change of the client list wakes ReadEvents
 * through the socket notifier. LookForWindows then checks new clients against the followed
 * launches by _NET_WM_PID, by the server's client pid or by the startup id, and Apply asks each
 * match into its mode. Expire drops launches whose time is up, and once none is left, Close
 * releases the connection, notifier and timer.
 */
#include "platform/linux/window_modes.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

#include <algorithm>

namespace keyvane {

namespace {

// The order of these indexes must match kAtomNames, because Open interns all names into atoms_ in
// one call and each index reads its atom back.
enum AtomIndex { kClientList, kWmPid, kStartupId, kUtf8, kWmState, kMaxVert, kMaxHorz, kAtomCount };
const char* kAtomNames[kAtomCount] = {"_NET_CLIENT_LIST",
                                      "_NET_WM_PID",
                                      "_NET_STARTUP_ID",
                                      "UTF8_STRING",
                                      "_NET_WM_STATE",
                                      "_NET_WM_STATE_MAXIMIZED_VERT",
                                      "_NET_WM_STATE_MAXIMIZED_HORZ"};

// The windows asked about may go at any moment; what fails about them is no error of ours.
// Errors of the requests made while this lives are dropped, then the previous handler is back.
class IgnoreXErrors {
public:
    // The handler is installed in the initializer, so it is active before any request in the scope
    // is issued.
    explicit IgnoreXErrors(Display* d) : display_(d), previous_(XSetErrorHandler(Ignore)) {}
    ~IgnoreXErrors() {
        // XSync waits for the server's replies, so errors of requests made inside the scope arrive
        // while Ignore is still installed, not after the previous handler is back.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    // Returning 0 lets Xlib carry on instead of ending the process, as its default handler does.
    static int Ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    XErrorHandler previous_;
};

// A property of 32-bit items; Xlib hands them out as longs.
std::vector<unsigned long> CardinalList(Display* d, Window w, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // Asks for up to 65536 items from offset 0 without deleting the property; a failed request or
    // another type or format leaves `out` empty.
    if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        // The data is owned as soon as it is non-null, so XFree runs even when the type check
        // below rejects it.
        const XPtr<unsigned char> owned(data);
        if (actualType == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            // With format 32 Xlib stores each item in a long, so `count` longs are read.
            out.assign(items, items + count);
        }
    }
    return out;
}

// Reads up to 1024 32-bit units (4096 bytes) of an 8-bit property of `type` as a string; empty on
// failure or on another type or format.
std::string TextProperty(Display* d, Window w, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        const XPtr<unsigned char> owned(data);
        if (actualType == type && format == 8) out.assign(reinterpret_cast<const char*>(data), count);
    }
    return out;
}

// The process of the client that made `w`, as the X server knows it from the client's
// connection (X-Resource 1.2); 0 when it cannot tell (a remote client, an older server).
pid_t ClientPid(Display* d, Window w) {
    XResClientIdSpec asked{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(d, 1, &asked, &count, &values) != Success) return 0;
    pid_t pid = 0;
    // Other id types in the answer are skipped; the last PID value given wins.
    for (long i = 0; i < count; ++i) {
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&values[i]);
    }
    XResClientIdsDestroy(count, values);
    return pid > 0 ? pid : 0;
}

}  // namespace

X11WindowModes::X11WindowModes(const char* displayName)
    : displayName_(displayName != nullptr ? displayName : ""), deadline_(std::make_unique<QTimer>()) {
    deadline_->setSingleShot(true);
    // The timer lives as long as the object, so this one connection serves every follow; Follow
    // and Expire start it again.
    QObject::connect(deadline_.get(), &QTimer::timeout, [this] { Expire(); });
}

X11WindowModes::~X11WindowModes() {
    // The notifier is deleted directly here, and the pointer is cleared so that Close does not
    // schedule it again with deleteLater.
    delete events_;
    events_ = nullptr;
    Close();
}

bool X11WindowModes::Open() {
    display_.reset(XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str()));
    if (!display_) return false;
    Display* d = display_.get();
    // Interns all seven names in one round trip; Atom is an unsigned long in Xlib, hence the cast.
    XInternAtoms(d, const_cast<char**>(kAtomNames), kAtomCount, False, reinterpret_cast<Atom*>(atoms_));
    int event = 0, error = 0, major = 0, minor = 0;
    // Client pids are asked only of X-Resource 1.2 or later; a server answering 1.1 leaves
    // clientIds_ false, and matches then rest on _NET_WM_PID and the startup id.
    clientIds_ = XResQueryExtension(d, &event, &error) && XResQueryVersion(d, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 2));
    // The window manager's updates of _NET_CLIENT_LIST are property changes on the root window,
    // and they are what wakes ReadEvents.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    // Every client already present counts as known, so only windows that appear after this point
    // can match a launch.
    known_ = ClientList();
    events_ = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(events_, &QSocketNotifier::activated, [this] { ReadEvents(); });
    return true;
}

void X11WindowModes::Close() {
    if (events_ != nullptr) {
        events_->setEnabled(false);
        // deleteLater is used because Close can be reached from ReadEvents, which runs inside this
        // notifier's own signal.
        events_->deleteLater();
        events_ = nullptr;
    }
    deadline_->stop();
    // Once display_ is null, every other method treats nothing as followed.
    display_.reset();
    known_.clear();
    launches_.clear();
}

std::vector<unsigned long> X11WindowModes::ClientList() {
    Display* d = display_.get();
    const IgnoreXErrors trap(d);
    return CardinalList(d, DefaultRootWindow(d), atoms_[kClientList], XA_WINDOW);
}

std::string X11WindowModes::Prepare() {
    // The connection opens before the program starts, so the client-list snapshot comes before its
    // window can appear; an empty id means there is no display.
    if (!display_ && !Open()) return "";
    // Unique on this machine; no "_TIME" part, as no X event time of the key press is known.
    return "keyvane-" + std::to_string(getpid()) + "-" + std::to_string(++counter_);
}

void X11WindowModes::Follow(pid_t pid, const std::string& startupId, Mode mode) {
    if (!display_) return;
    if (pid > 0) {
        const auto until = std::chrono::steady_clock::now() + kFollowFor;
        launches_.push_back({pid, startupId, mode, until});
        // A running timer is left alone: every launch waits the same kFollowFor, so the timer
        // already points at an earlier deadline.
        if (!deadline_->isActive()) deadline_->start(kFollowFor);
    }
    // A pid of 0 adds nothing; if no earlier launch remains, the connection that Prepare opened is
    // closed again.
    if (launches_.empty()) {
        Close();
        return;
    }
    ReadEvents();  // whatever came in while the program started
}

// Also drains what Xlib queued during its own round trips: the socket notifier does not see it.
void X11WindowModes::ReadEvents() {
    while (display_) {
        Display* d = display_.get();
        bool listChanged = false;
        // XPending also counts events Xlib already queued, so this loop empties that queue as well
        // as the socket.
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.atom == atoms_[kClientList]) listChanged = true;
        }
        // A batch with many list changes causes one look. After it, the outer loop reads again,
        // because LookForWindows' own requests may have queued events.
        if (!listChanged) return;
        LookForWindows();  // may close the connection
    }
}

void X11WindowModes::LookForWindows() {
    Display* d = display_.get();
    for (const unsigned long w : ClientList()) {
        // A window seen once is never looked at again, whether it matched or not.
        if (std::find(known_.begin(), known_.end(), w) != known_.end()) continue;
        known_.push_back(w);
        std::vector<unsigned long> pid;
        std::string startupId;
        pid_t client = 0;
        {
            // The window may be gone between the list and these reads; its errors are swallowed
            // and the reads come back empty.
            const IgnoreXErrors trap(d);
            pid = CardinalList(d, w, atoms_[kWmPid], XA_CARDINAL);
            startupId = TextProperty(d, w, atoms_[kStartupId], atoms_[kUtf8]);
            // Programs of older toolkits say neither who they are nor which start made them;
            // the server still knows their process.
            if (clientIds_) client = ClientPid(d, w);
        }
        // The first launch that matches by any of the three keys wins, so a matching startup id is
        // taken even when the pid differs.
        const auto launch = std::find_if(launches_.begin(), launches_.end(), [&](const Launch& l) {
            return (!pid.empty() && pid[0] == static_cast<unsigned long>(l.pid)) || (client != 0 && client == l.pid) ||
                   (!startupId.empty() && startupId == l.startupId);
        });
        if (launch == launches_.end()) continue;
        Apply(w, launch->mode);
        // Each launch is applied to one window only: the first new one that matches it.
        launches_.erase(launch);
    }
    // This can close the connection in the middle of ReadEvents, which is why that loop checks
    // display_ again.
    if (launches_.empty()) Close();
}

void X11WindowModes::Apply(unsigned long window, Mode mode) {
    Display* d = display_.get();
    const IgnoreXErrors trap(d);
    if (mode == Mode::Maximized) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window;
        ev.xclient.message_type = atoms_[kWmState];
        ev.xclient.format = 32;
        // EWMH asks the window manager to change a state by sending this message to the root
        // window with the substructure masks.
        ev.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
        ev.xclient.data.l[1] = static_cast<long>(atoms_[kMaxVert]);
        ev.xclient.data.l[2] = static_cast<long>(atoms_[kMaxHorz]);
        ev.xclient.data.l[3] = 2;  // the source: a direct action of the user
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XIconifyWindow(d, window, DefaultScreen(d));  // WM_CHANGE_STATE, IconicState
    }
}

void X11WindowModes::Expire() {
    const auto now = std::chrono::steady_clock::now();
    // Launches are dropped by their own deadline, because the timer tracks only the earliest one.
    std::erase_if(launches_, [&](const Launch& l) { return l.until <= now; });
    if (launches_.empty()) {
        Close();
        return;
    }
    const auto next = std::min_element(launches_.begin(), launches_.end(),
                                       [](const Launch& a, const Launch& b) { return a.until < b.until; });
    // The timer is re-armed for the earliest remaining deadline. For example, launches at 0 s and
    // 4 s first expire at 10 s, and then the timer runs about 4 s more.
    deadline_->start(std::chrono::duration_cast<std::chrono::milliseconds>(next->until - now));
}

}  // namespace keyvane
