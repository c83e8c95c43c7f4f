/* Starts a program and prints the milliseconds until a top-level window with the given
   title is mapped, then those until that window's program answers a _NET_WM_PING (its event
   loop runs): usage  time_to_window TITLE PROGRAM [ARGS...]  prints  "<mapped> <answered>".
   The program is killed afterwards. Needs a display without a window manager (Xvfb), where
   top-level windows are mapped as children of the root window. */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static const double kLimitMs = 600000;  // a start under Wine may take minutes

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int has_title(Display* d, Window w, const char* title) {
    char* name = NULL;
    int ok = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return ok;
}

/* The next event, or 0 once the limit has passed with none: a program that hangs without a
   window sends nothing at all. */
static int next_event(Display* d, XEvent* ev, double start) {
    while (!XPending(d)) {
        const double left = start + kLimitMs - now_ms();
        if (left <= 0) return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        struct timeval tv = {(time_t)(left / 1e3), 0};
        if (tv.tv_sec == 0) tv.tv_usec = 1000;
        select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
    }
    XNextEvent(d, ev);
    return 1;
}

static int finish(pid_t pid, int code) {
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    return code;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    const Window root = DefaultRootWindow(d);
    /* Map notices of the root's children; and a ping's answer, which comes to the root with
       one of these masks (Qt's with the root's own structure mask, Wine's with its children's). */
    XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask);
    XSync(d, False);
    /* The program's own output goes elsewhere: ours is the figures. */
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const double start = now_ms();
    if (posix_spawn(&pid, argv[2], &quiet, NULL, argv + 2, environ) != 0) return 2;
    XEvent ev;
    Window window = 0;
    while (!window) {
        if (!next_event(d, &ev, start)) return finish(pid, 3);
        if (ev.type == MapNotify && has_title(d, ev.xmap.window, argv[1])) window = ev.xmap.window;
    }
    const double mapped = now_ms() - start;
    XEvent out;
    memset(&out, 0, sizeof out);
    out.xclient.type = ClientMessage;
    out.xclient.window = window;
    out.xclient.message_type = protocols;
    out.xclient.format = 32;
    out.xclient.data.l[0] = (long)ping;
    out.xclient.data.l[1] = CurrentTime;
    out.xclient.data.l[2] = (long)window;
    XSendEvent(d, window, False, NoEventMask, &out);
    XFlush(d);
    for (;;) {
        if (!next_event(d, &ev, start)) return finish(pid, 3);
        if (ev.type == ClientMessage && ev.xclient.message_type == protocols && (Atom)ev.xclient.data.l[0] == ping &&
            (Window)ev.xclient.data.l[2] == window)
            break;
    }
    printf("%.1f %.1f\n", mapped, now_ms() - start);
    fflush(stdout);
    return finish(pid, 0);
}
