/* A native extension for the external-call tests: functions over each argument and result kind the
   calls allow, from none to sixteen arguments, an initialisation and a finalisation function that
   leave a trace, a mark left when it is loaded, and a callback registration through which it posts an
   asynchronous event. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Loading the library leaves a line in the file DOREVU_EXTTEST_LOADED names, so a test can tell
   whether any of its code ran. */
__attribute__((constructor)) static void ext_loaded(void) {
    const char* mark = getenv("DOREVU_EXTTEST_LOADED");
    if (mark == NULL || *mark == 0) return;
    FILE* f = fopen(mark, "a");
    if (f == NULL) return;
    fputs("loaded\n", f);
    fclose(f);
}

static char g_text[256];
static double g_state;

double ext_zero(void) { return 42; }

/* sum of (i + 1) * argument i, so a swapped or dropped argument shows */
#define W(i, a) ((i) + 1) * (a)
double ext_w1(double a) { return W(0, a); }
double ext_w2(double a, double b) { return W(0, a) + W(1, b); }
double ext_w3(double a, double b, double c) { return ext_w2(a, b) + W(2, c); }
double ext_w4(double a, double b, double c, double d) { return ext_w3(a, b, c) + W(3, d); }
double ext_w5(double a, double b, double c, double d, double e) { return ext_w4(a, b, c, d) + W(4, e); }
double ext_w16(double a, double b, double c, double d, double e, double f, double g, double h, double i, double j,
               double k, double l, double m, double n, double o, double p) {
    return ext_w5(a, b, c, d, e) + W(5, f) + W(6, g) + W(7, h) + W(8, i) + W(9, j) + W(10, k) + W(11, l) +
           W(12, m) + W(13, n) + W(14, o) + W(15, p);
}

double ext_length(const char* s) { return (double)strlen(s); }

const char* ext_join(const char* a, const char* b) {
    snprintf(g_text, sizeof g_text, "%s+%s", a, b);
    return g_text;
}

/* every kind in every place: real, string, real, string into a string */
const char* ext_mix(double a, const char* b, double c, const char* d) {
    snprintf(g_text, sizeof g_text, "%g|%s|%g|%s", a, b, c, d);
    return g_text;
}

const char* ext_none(void) { return NULL; }

double ext_init(void) { return g_state = 7; }
double ext_final(void) { return g_state = -1; }
double ext_state(void) { return g_state; }

/* the handlers the engine hands over, and one event posted through them */
typedef struct {
    const char* key;
    double real;
    const char* text;
} Pair;
static void (*g_createEvent)(int, int);
static int (*g_createMap)(int, const Pair*);
static int (*g_addReal)(int, const char*, double);
static int (*g_addString)(int, const char*, const char*);

void ext_RegisterCallbacks(void* createEvent, void* createMap, void* addReal, void* addString) {
    g_createEvent = (void (*)(int, int))createEvent;
    g_createMap = (int (*)(int, const Pair*))createMap;
    g_addReal = (int (*)(int, const char*, double))addReal;
    g_addString = (int (*)(int, const char*, const char*))addString;
}

double ext_post(double value) {
    const Pair pairs[] = {{"event_type", 0, "ext_post"}};
    const int map = g_createMap(1, pairs);
    g_addReal(map, "value", value);
    g_addString(map, "from", "extension");
    g_createEvent(map, 70);
    return map;
}
