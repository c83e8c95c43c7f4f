/* Presses and releases keys through XTest, by keysym name, so that a test can tell the
 * right-hand modifiers from the left ones (xdotool's Control_R also presses Control_L);
 * and asks a window to close as a window manager's close box would (WM_DELETE_WINDOW),
 * since the test display runs no window manager; and changes the keyboard mapping of one
 * keycode, as a layout switch would.
 * Usage: xtkey down|up KEYSYM...  |  xtkey close WINDOW_ID  |  xtkey map KEYCODE KEYSYM KEYSYM
 *        xtkey code KEYSYM (prints the keycode that carries it)
 * (DISPLAY from the environment) */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int CloseWindow(Display* d, Window w) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

static int MapKey(Display* d, int keycode, const char* lower, const char* upper) {
    KeySym syms[2] = {XStringToKeysym(lower), XStringToKeysym(upper)};
    XChangeKeyboardMapping(d, keycode, 2, syms, 1);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "down") != 0 && strcmp(argv[1], "up") != 0 && strcmp(argv[1], "close") != 0 &&
                     strcmp(argv[1], "code") != 0 && !(strcmp(argv[1], "map") == 0 && argc == 5))) {
        fprintf(stderr, "usage: xtkey down|up KEYSYM... | xtkey close WINDOW_ID | xtkey map KEYCODE KEYSYM KEYSYM\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "xtkey: cannot open display\n");
        return 1;
    }
    if (strcmp(argv[1], "close") == 0) return CloseWindow(d, (Window)strtoul(argv[2], NULL, 0));
    if (strcmp(argv[1], "code") == 0) {
        printf("%d\n", (int)XKeysymToKeycode(d, XStringToKeysym(argv[2])));
        XCloseDisplay(d);
        return 0;
    }
    if (strcmp(argv[1], "map") == 0) return MapKey(d, atoi(argv[2]), argv[3], argv[4]);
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
