/* Arrays of duet.mid, written by tallisk-convert --header */
#ifndef TALLISK_SONG_SONG_H
#define TALLISK_SONG_SONG_H
#include <avr/pgmspace.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Declared without a size, so sizeof fails here and TrackEntries0 gives the length; the keys lie
   in flash and need pgm_read_byte. */
extern const unsigned char Track0[] PROGMEM;
extern const int TrackLength0[];
extern const unsigned char Track1[] PROGMEM;
extern const int TrackLength1[];
#ifdef __cplusplus
}
#endif
#define TrackEntries0 36
#define TrackEntries1 36
#define TrackCount 2
#define TrackList(X) X(0) X(1)
/* 36 entries of 125000 us last 4.5 seconds. */
#define UsPerEntry 125000UL
#define UsPerEntryExact 125000.0
#endif
