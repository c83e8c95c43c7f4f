/* Starts a program and prints the milliseconds until a top-level window with the given
   title is mapped: usage  time_to_window TITLE PROGRAM [ARGS...]. The program is killed
   afterwards. Needs a display without a window manager (Xvfb), where top-level windows are
   mapped as children of the root window. */
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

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

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    pid_t pid;
    const double start = now_ms();
    if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) return 2;
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify && has_title(d, ev.xmap.window, argv[1])) break;
        if (now_ms() - start > 60000) return 3;
    }
    printf("%.1f\n", now_ms() - start);
    fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    return 0;
}
