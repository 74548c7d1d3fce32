/*
 * Uses three songs' arrays from one C program, two through its own extern declarations and one
 * through melody.h, and returns 1 if the header's entry count or entry time is wrong.
 */
#include <stdio.h>

extern const char bill_bailey_Track0[];
extern const int bill_bailey_TrackLength0[];
extern const char _1up_Track0[];
extern const int _1up_TrackLength0[];
#include "melody.h"

_Static_assert(theme_TrackCount == 1, "the header counts the arrays");

int main(void)
{
    if (theme_TrackEntries0 != theme_TrackLength0[0] || theme_UsPerEntry == 0)
        return 1;
    printf("%d %d %d %d\n", bill_bailey_TrackLength0[0], _1up_TrackLength0[0], theme_TrackLength0[0],
           bill_bailey_Track0[0] + _1up_Track0[0] + theme_Track0[0]);
    return 0;
}
