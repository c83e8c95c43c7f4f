/* Holds one key through XTest: prints the wall-clock time (CLOCK_REALTIME, ns) at which the
   press reached the server, holds it for HOLD_MS, releases it. usage  press_key KEYSYM HOLD_MS */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[1]));
    if (!code) return 2;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    XTestFakeKeyEvent(d, code, True, 0);
    XSync(d, False);
    printf("%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    fflush(stdout);
    usleep((useconds_t)atoi(argv[2]) * 1000);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
