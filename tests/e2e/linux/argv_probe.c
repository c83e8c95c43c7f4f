/* A program for the launch tests: appends its arguments, one per line after a header line
 * with its session id, its XDG_ACTIVATION_TOKEN ("-" for none), what it inherited that a
 * launcher should not pass on ("-" for nothing) and its current directory (last, as it may
 * hold spaces), to $PROBE_OUT, then exits. What it looks for: QT_QPA_PLATFORM or
 * DESKTOP_STARTUP_ID set, a standard signal ignored, a descriptor above 2 (its log's aside). */
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Appends `what` to the comma-separated list in `out`. */
static void note(char* out, size_t size, const char* what) {
    if (out[0] != 0) strncat(out, ",", size - strlen(out) - 1);
    strncat(out, what, size - strlen(out) - 1);
}

static void inherited(char* out, size_t size) {
    out[0] = 0;
    const char* vars[] = {"QT_QPA_PLATFORM", "DESKTOP_STARTUP_ID"};
    for (size_t i = 0; i < sizeof vars / sizeof vars[0]; i++) {
        const char* v = getenv(vars[i]);
        if (v != NULL && v[0] != 0) note(out, size, vars[i]);
    }
    for (int sig = 1; sig < 32; sig++) {
        struct sigaction sa;
        if (sigaction(sig, NULL, &sa) == 0 && sa.sa_handler == SIG_IGN) {
            char name[32];
            snprintf(name, sizeof name, "signal%d", sig);
            note(out, size, name);
        }
    }
    DIR* fds = opendir("/proc/self/fd");
    if (fds != NULL) {
        struct dirent* e;
        while ((e = readdir(fds)) != NULL) {
            const int fd = atoi(e->d_name);
            if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd <= 2 || fd == dirfd(fds)) continue;
            char name[32];
            snprintf(name, sizeof name, "fd%d", fd);
            note(out, size, name);
        }
        closedir(fds);
    }
    if (out[0] == 0) strcpy(out, "-");
}

int main(int argc, char** argv) {
    char own[512];
    inherited(own, sizeof own); /* before the log is open */
    const char* out = getenv("PROBE_OUT");
    if (out == NULL) return 1;
    FILE* f = fopen(out, "a");
    if (f == NULL) return 1;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == NULL) cwd[0] = 0;
    const char* token = getenv("XDG_ACTIVATION_TOKEN");
    fprintf(f, "launch pid=%d sid=%d argc=%d token=%s inherited=%s cwd=%s\n", (int)getpid(), (int)getsid(0), argc - 1,
            token != NULL && token[0] != 0 ? token : "-", own, cwd);
    for (int i = 1; i < argc; ++i) fprintf(f, "arg[%s]\n", argv[i]);
    fclose(f);
    return 0;
}
