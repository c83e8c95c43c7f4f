/* A program with one top-level window that reports the window's state, for the window-mode
 * tests. Usage: window_probe <title> <report file> [bare]. It names its window <title>, sets
 * _NET_WM_PID and, when it was given a DESKTOP_STARTUP_ID, _NET_STARTUP_ID, as toolkits do
 * (neither with "bare", as programs of older toolkits do),
 * maps the window and writes to the report its process id, "pid <n>", then a line each time the
 * window manager changes the window's state:
 *   state <Normal|Iconic|Withdrawn> <the atoms of _NET_WM_STATE, space-separated>
 * It ends after five minutes at the latest. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Atom wm_state, net_wm_state;

static void report(Display* d, Window w, const char* path) {
    FILE* out = fopen(path, "a");
    if (!out) return;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    const char* state = "Withdrawn";
    if (XGetWindowProperty(d, w, wm_state, 0, 2, False, wm_state, &type, &format, &n, &after, &data) == Success &&
        data && n >= 1 && format == 32) {
        long s = ((long*)data)[0];
        state = s == NormalState ? "Normal" : s == IconicState ? "Iconic" : "Withdrawn";
    }
    if (data) XFree(data);
    fprintf(out, "state %s", state);
    data = NULL;
    if (XGetWindowProperty(d, w, net_wm_state, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data && format == 32) {
        for (unsigned long i = 0; i < n; i++) {
            char* name = XGetAtomName(d, ((Atom*)data)[i]);
            if (name) {
                fprintf(out, " %s", name);
                XFree(name);
            }
        }
    }
    if (data) XFree(data);
    fprintf(out, "\n");
    fclose(out);
}

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "bare") == 0)) {
        fprintf(stderr, "usage: window_probe <title> <report file> [bare]\n");
        return 2;
    }
    const int bare = argc == 4;
    FILE* out = fopen(argv[2], "a");
    if (!out) return 1;
    fprintf(out, "pid %ld\n", (long)getpid());
    fclose(out);
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    wm_state = XInternAtom(d, "WM_STATE", False);
    net_wm_state = XInternAtom(d, "_NET_WM_STATE", False);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 300, 200, 0, 0, WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, w, argv[1]);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    XTextProperty machine;
    char* hosts[] = {host};
    if (XStringListToTextProperty(hosts, 1, &machine)) {
        XSetWMClientMachine(d, w, &machine);
        XFree(machine.value);
    }
    long pid = getpid();
    if (!bare) {
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char*)&pid, 1);
    }
    const char* id = getenv("DESKTOP_STARTUP_ID");
    if (id && *id && !bare) {
        XChangeProperty(d, w, XInternAtom(d, "_NET_STARTUP_ID", False), XInternAtom(d, "UTF8_STRING", False), 8,
                        PropModeReplace, (const unsigned char*)id, (int)strlen(id));
    }
    XSelectInput(d, w, PropertyChangeMask);
    XMapWindow(d, w);
    XFlush(d);

    const time_t end = time(NULL) + 300;
    struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
    while (time(NULL) < end) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == PropertyNotify && (ev.xproperty.atom == wm_state || ev.xproperty.atom == net_wm_state))
                report(d, w, argv[2]);
        }
        poll(&pfd, 1, 1000);
    }
    return 0;
}
