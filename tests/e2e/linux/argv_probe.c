/* A program for the launch tests: appends its arguments, one per line after a header line
 * with its session id, its XDG_ACTIVATION_TOKEN ("-" for none) and current directory (last,
 * as it may hold spaces), to $PROBE_OUT, then exits. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = getenv("PROBE_OUT");
    if (out == NULL) return 1;
    FILE* f = fopen(out, "a");
    if (f == NULL) return 1;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == NULL) cwd[0] = 0;
    const char* token = getenv("XDG_ACTIVATION_TOKEN");
    fprintf(f, "launch pid=%d sid=%d argc=%d token=%s cwd=%s\n", (int)getpid(), (int)getsid(0), argc - 1,
            token != NULL && token[0] != 0 ? token : "-", cwd);
    for (int i = 1; i < argc; ++i) fprintf(f, "arg[%s]\n", argv[i]);
    fclose(f);
    return 0;
}
