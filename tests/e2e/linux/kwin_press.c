/* Presses keys through KWin's fake input, as a keyboard would: kwin_press HOLD_MS CODE...
 * puts every key (Linux evdev codes) down in order, holds them for HOLD_MS and lets them go in
 * reverse order. KWin lets a client use fake input only if a desktop entry whose Exec is the
 * client's own path asks for it (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* iface, uint32_t version) {
    (void)data;
    if (strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kwin_press HOLD_MS KEYCODE...\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwin_press: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (fake == NULL) {
        fprintf(stderr, "kwin_press: the compositor offers no org_kde_kwin_fake_input (version 4)\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "Keyvane tests", "press keys");
    for (int i = 2; i < argc; ++i) org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)atoi(argv[i]), 1);
    if (wl_display_roundtrip(display) < 0) return 1;
    const long ms = atol(argv[1]);
    const struct timespec hold = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&hold, NULL);
    for (int i = argc - 1; i >= 2; --i) org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)atoi(argv[i]), 0);
    const int rc = wl_display_roundtrip(display) < 0;
    org_kde_kwin_fake_input_destroy(fake);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return rc;
}
