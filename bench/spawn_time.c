/* Runs a command N times, one after another, and prints the median and the 90th percentile of
   the time from its start to its end, in microseconds: what one call costs its caller (a
   desktop that runs a command at the key repeat rate). usage  spawn_time N COMMAND [ARG...] */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static int by_value(const void* a, const void* b) {
    const long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int n = atoi(argv[1]);
    if (n <= 0) return 2;
    long* us = malloc(sizeof(long) * (size_t)n);
    if (!us) return 2;
    for (int i = 0; i < n; ++i) {
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        pid_t pid;
        if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) return 3;
        int status;
        waitpid(pid, &status, 0);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        us[i] = (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000;
    }
    qsort(us, (size_t)n, sizeof(long), by_value);
    printf("%ld %ld\n", us[n / 2], us[(n * 9) / 10]);
    free(us);
    return 0;
}
