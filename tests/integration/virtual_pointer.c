/* A pointer for a wlroots compositor's seat (sway), which has none when it runs headless: a client of the
 * virtual-pointer protocol that moves the pointer to absolute layout coordinates and presses buttons, so that the
 * clicks reach Wayland clients, XWayland clients and the bar alike.
 *
 *   virtual_pointer WIDTH HEIGHT
 *
 * WIDTH and HEIGHT are the size of the output layout in logical pixels (what `swaymsg -t get_outputs` gives as the
 * outputs' rectangles). The device lives as long as the tool does: start it before the clients it must reach, so
 * that they see a seat with a pointer from the start. Commands, one a line on standard input:
 *
 *   move X Y          pointer to X, Y (0 <= X < WIDTH, 0 <= Y < HEIGHT)
 *   press B           button B down (1 left, 2 middle, 3 right)
 *   release B         button B up
 *   click B [N]       N presses and releases of B (default 1), 60 ms apart: two make a double click
 *   wheel N           N wheel steps (negative: up, positive: down)
 *
 * Each command is answered with one line once the compositor has handled it (a round trip): "ok", or "error: WHY"
 * for a line it cannot use. The tool ends at the end of its input, or at once when the compositor goes away. */
#define _POSIX_C_SOURCE 200809L

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <errno.h>
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

enum { LINE_MAX_CHARS = 256, CLICK_GAP_MS = 60, MAX_CLICKS = 10, MAX_WHEEL_STEPS = 100 };

struct globals {
    struct wl_seat* seat;
    struct zwlr_virtual_pointer_manager_v1* manager;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    struct globals* g = data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && g->seat == NULL)
        g->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 && g->manager == NULL)
        g->manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

static void pause_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

/* A whole decimal number in [low, high] from `text`; 0 when it is not one. */
static int parse_number(const char* text, long low, long high, long* out) {
    if (text == NULL || *text == '\0')
        return 0;
    char* end = NULL;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return 0;
    *out = value;
    return 1;
}

static uint32_t button_code(long button) {
    switch (button) {
    case 1:
        return BTN_LEFT;
    case 2:
        return BTN_MIDDLE;
    default:
        return BTN_RIGHT;
    }
}

static void button(struct zwlr_virtual_pointer_v1* pointer, long b, enum wl_pointer_button_state state) {
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), button_code(b), state);
    zwlr_virtual_pointer_v1_frame(pointer);
}

/* Carries out one command line; returns NULL when done, else why it could not. */
static const char* run_command(struct zwlr_virtual_pointer_v1* pointer, struct wl_display* display, char* line,
                               long width, long height) {
    char* words[4] = {NULL, NULL, NULL, NULL};
    int count = 0;
    for (char* word = strtok(line, " \t\r\n"); word != NULL; word = strtok(NULL, " \t\r\n")) {
        if (count == 4)
            return "too many words";
        words[count++] = word;
    }
    if (count == 0)
        return "empty line";
    long a = 0, b = 0;
    if (strcmp(words[0], "move") == 0) {
        if (count != 3 || !parse_number(words[1], 0, width - 1, &a) || !parse_number(words[2], 0, height - 1, &b))
            return "move needs X Y inside the layout";
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)a, (uint32_t)b, (uint32_t)width,
                                                (uint32_t)height);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(words[0], "press") == 0 || strcmp(words[0], "release") == 0) {
        if (count != 2 || !parse_number(words[1], 1, 3, &a))
            return "press and release need a button 1, 2 or 3";
        button(pointer, a, words[0][0] == 'p' ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (strcmp(words[0], "click") == 0) {
        b = 1;
        if (count < 2 || count > 3 || !parse_number(words[1], 1, 3, &a) ||
            (count == 3 && !parse_number(words[2], 1, MAX_CLICKS, &b)))
            return "click needs a button 1, 2 or 3 and a count of 1 to 10";
        for (long i = 0; i < b; ++i) {
            if (i > 0) {
                /* Each press reaches the client before the next is timed. */
                if (wl_display_roundtrip(display) < 0)
                    return NULL;
                pause_ms(CLICK_GAP_MS);
            }
            button(pointer, a, WL_POINTER_BUTTON_STATE_PRESSED);
            button(pointer, a, WL_POINTER_BUTTON_STATE_RELEASED);
        }
    } else if (strcmp(words[0], "wheel") == 0) {
        if (count != 2 || !parse_number(words[1], -MAX_WHEEL_STEPS, MAX_WHEEL_STEPS, &a) || a == 0)
            return "wheel needs a step count of -100 to 100, not 0";
        zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(pointer, now_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                              wl_fixed_from_int((int)a * 15), (int32_t)a);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else {
        return "unknown command";
    }
    return NULL;
}

int main(int argc, char** argv) {
    long width = 0, height = 0;
    if (argc != 3 || !parse_number(argv[1], 1, 100000, &width) || !parse_number(argv[2], 1, 100000, &height)) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT (the output layout's size in logical pixels)\n", argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "virtual_pointer: cannot connect to the Wayland display\n");
        return 1;
    }
    struct globals g = {NULL, NULL};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &g);
    if (wl_display_roundtrip(display) < 0 || g.seat == NULL || g.manager == NULL) {
        fprintf(stderr, "virtual_pointer: the compositor offers no %s\n",
                g.seat == NULL ? "seat" : "virtual-pointer manager (zwlr_virtual_pointer_manager_v1)");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "virtual_pointer: the compositor refused the device\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    char line[LINE_MAX_CHARS + 2];
    while (fgets(line, sizeof line, stdin) != NULL) {
        if (strchr(line, '\n') == NULL && !feof(stdin)) {
            /* An over-long line: skip the rest of it. */
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
            printf("error: line too long\n");
            fflush(stdout);
            continue;
        }
        const char* why = run_command(pointer, display, line, width, height);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "virtual_pointer: the compositor went away\n");
            return 1;
        }
        if (why != NULL)
            printf("error: %s\n", why);
        else
            printf("ok\n");
        fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(g.manager);
    wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
