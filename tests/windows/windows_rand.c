// SPDX-License-Identifier: MIT
/* The Windows C library's random generator, for the Linux reference program:
 * state = state x 214013 + 2531011, the draw is bits 16 to 30 of the state
 * (0 to 32767), and every thread starts at 1. Defined in the program, which
 * exports its symbols, this rand takes the place of the C library's for the
 * Linux plug-in it loads too, so that plug-in seeds its noise generators
 * exactly as a Windows plug-in does in a fresh thread. */
#include <stdint.h>

static uint32_t state = 1;

int rand(void) {
    state = state * 214013u + 2531011u;
    return (int)((state >> 16) & 0x7fffu);
}

/* Back to the start of a fresh thread's sequence. */
void kresl5_restart_windows_rand(void) { state = 1; }
