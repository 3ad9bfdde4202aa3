/* Types into the viewer's search box through XTest, one key at a time, and after each key polls
 * the tileset grid's pixels every millisecond until they change: prints, per key, the time since
 * the viewer's launch when the key was sent and how long the grid took to answer.
 * Usage: typingprobe <launch time, ns since the epoch> <window x> <window y> <seconds>
 *        [<least milliseconds from one key to the next>] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* From libXtst, linked by its file name: the development headers need not be installed. */
int XTestFakeKeyEvent(Display *, unsigned int, Bool, unsigned long);
int XTestFakeButtonEvent(Display *, unsigned int, Bool, unsigned long);
int XTestFakeMotionEvent(Display *, int, int, int, unsigned long);

static long long nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static XImage *grab(Display *d, int x, int y, int w, int h)
{
    return XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
}

static int same(XImage *a, XImage *b)
{
    return memcmp(a->data, b->data, (size_t)a->bytes_per_line * (size_t)a->height) == 0;
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: typingprobe launch-ns window-x window-y seconds\n");
        return 2;
    }
    const long long launch = atoll(argv[1]);
    const int wx = atoi(argv[2]), wy = atoi(argv[3]);
    const double seconds = atof(argv[4]);
    const long long spacing = argc > 5 ? atoll(argv[5]) * 1000000LL : 0;
    Display *d = XOpenDisplay(NULL);
    if (!d)
        return 1;
    /* The grid DBGrid1 at 96 DPI: (8, 40), 600 x 144; the search box at (267, 7), 181 wide.
     * Only the grid's title and first rows are polled, so that polling costs the X server
     * little: every answer here changes the first row. */
    const int gx = wx + 8, gy = wy + 40, gw = 600, gh = 60;
    XTestFakeMotionEvent(d, -1, wx + 267 + 90, wy + 7 + 10, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    struct timespec pause = { 0, 20 * 1000000 };
    nanosleep(&pause, NULL);
    const KeyCode keys[2] = { XKeysymToKeycode(d, XK_x), XKeysymToKeycode(d, XK_BackSpace) };
    XImage *before = grab(d, gx, gy, gw, gh);
    for (int i = 0; (nowNs() - launch) / 1e9 < seconds; ++i) {
        const long long sent = nowNs();
        XTestFakeKeyEvent(d, keys[i % 2], True, 0);
        XTestFakeKeyEvent(d, keys[i % 2], False, 0);
        XSync(d, False);
        long long answered = -1;
        while (nowNs() - sent < 5000000000LL) {
            XImage *after = grab(d, gx, gy, gw, gh);
            if (!same(before, after)) {
                answered = nowNs();
                XDestroyImage(before);
                before = after;
                break;
            }
            XDestroyImage(after);
            struct timespec ms = { 0, 1000000 };
            nanosleep(&ms, NULL);
        }
        printf("%s sent %.3f s after launch: %s %.1f ms\n", i % 2 ? "BackSpace" : "x        ",
            (sent - launch) / 1e9, answered < 0 ? "no change within" : "answered in",
            answered < 0 ? 5000.0 : (answered - sent) / 1e6);
        fflush(stdout);
        /* The answer may still be settling: the next key compares with the settled grid. */
        nanosleep(&pause, NULL);
        while (nowNs() - sent < spacing) {
            struct timespec ms = { 0, 1000000 };
            nanosleep(&ms, NULL);
        }
        XDestroyImage(before);
        before = grab(d, gx, gy, gw, gh);
    }
    XCloseDisplay(d);
    return 0;
}
