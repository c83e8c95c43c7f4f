/* The floor for a 10 ms poller that asks the X server: one XQueryKeymap every 10 ms and
   nothing else. */
#include <X11/Xlib.h>
#include <time.h>

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    char keys[32];
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        XQueryKeymap(d, keys);
        next.tv_nsec += 10 * 1000 * 1000;
        if (next.tv_nsec >= 1000000000L) next.tv_nsec -= 1000000000L, next.tv_sec += 1;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
}
