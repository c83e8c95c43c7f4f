/* Started by a shortcut: appends its start time (CLOCK_REALTIME, ns) to the file named by
   its first argument, as the first thing it does. */
#include <stdio.h>
#include <time.h>

int main(int argc, char** argv) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    if (argc < 2) return 1;
    FILE* f = fopen(argv[1], "a");
    if (!f) return 1;
    fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    return fclose(f) != 0;
}
