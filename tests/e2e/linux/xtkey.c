/* Presses and releases keys through XTest, by keysym name, so that a test can tell the
 * right-hand modifiers from the left ones (xdotool's Control_R also presses Control_L).
 * Usage: xtkey down|up KEYSYM...   (DISPLAY from the environment) */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "down") != 0 && strcmp(argv[1], "up") != 0)) {
        fprintf(stderr, "usage: xtkey down|up KEYSYM...\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "xtkey: cannot open display\n");
        return 1;
    }
    const Bool press = strcmp(argv[1], "down") == 0;
    for (int i = 2; i < argc; ++i) {
        KeySym sym = XStringToKeysym(argv[i]);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (code == 0) {
            fprintf(stderr, "xtkey: no key for %s\n", argv[i]);
            XCloseDisplay(d);
            return 1;
        }
        XTestFakeKeyEvent(d, code, press, CurrentTime);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
