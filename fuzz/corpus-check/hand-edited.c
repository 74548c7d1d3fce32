// Edited by hand: other bases, comments, a trailing comma.
#include <stdint.h>
#define UNUSED 1
static const int other = 3;
const char Track0[] = { 0x3C, 074, 60, /* rest */ 0, 0b111100, };
const int TrackLength0[] = { 5 };
