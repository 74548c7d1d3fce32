// Plays a song made with tallisk-convert --header: all its arrays together
// (up to four, on pins 9, 10, 11 and 12), at the entry time the header
// gives, each loop twice, then sleeps. Wiring as in PlaySong.
//
// To play your own song, convert it into this sketch's folder
//
//   tallisk-convert --progmem --loop --header mysong.h -o mysong.c mysong.mid
//
// in place of song.h and song.c, and change the include line below to
// "mysong.h". A song converted with --prefix NAME also needs
// #define SONG_PREFIX NAME before it.
#include <TalliskPlayer.h>
#include <avr/sleep.h>

#include "song.h"

#ifndef SONG_PREFIX
#define SONG_PREFIX
#endif
#ifndef SONG_LOOPS
#define SONG_LOOPS 2
#endif

#define SONG_CAT_(a, b, c) a##b##c
#define SONG_CAT(a, b, c) SONG_CAT_(a, b, c)
#define SONG_NAME(what, n) SONG_CAT(SONG_PREFIX, what, n)

// A loop line is in the text only for the arrays that loop: declared weak,
// the others' are null.
#define SONG_WEAK_LOOP(n) extern "C" const int SONG_NAME(TrackLoop, n)[] __attribute__((weak));
SONG_NAME(TrackList, )(SONG_WEAK_LOOP)

// tallisk-convert --progmem writes unsigned char (or uint8_t) arrays, the
// text in RAM char ones; define SONG_IN_RAM for an unsigned char text in RAM.
static bool InFlash(const char*) { return false; }
static bool InFlash(const signed char*) { return false; }
#ifdef SONG_IN_RAM
static bool InFlash(const unsigned char*) { return false; }
#else
static bool InFlash(const unsigned char*) { return true; }
#endif

#define SONG_TRACK(n)                                                                                                  \
    TalliskTrack{SONG_NAME(Track, n), SONG_NAME(TrackEntries, n), InFlash(SONG_NAME(Track, n)),                       \
                 SONG_NAME(TrackLoop, n) ? static_cast<unsigned>(SONG_NAME(TrackLoop, n)[0]) : 0u,                     \
                 SONG_NAME(TrackLoop, n) ? static_cast<unsigned>(SONG_NAME(TrackLoop, n)[1]) : 0u},

const TalliskTrack kTracks[] = {SONG_NAME(TrackList, )(SONG_TRACK)};
const uint8_t kCount = sizeof kTracks / sizeof kTracks[0] < 4 ? sizeof kTracks / sizeof kTracks[0] : 4;
const uint8_t kPins[] = {9, 10, 11, 12};
TalliskVoices voices;

void setup()
{
#ifdef SONG_ENTRIES
    voices.limitEntries(SONG_ENTRIES);
#endif
    voices.begin(kTracks, kCount, kPins, SONG_NAME(UsPerEntry, ), SONG_LOOPS);
}

void loop()
{
    voices.update();
    if (!voices.isPlaying()) {
        noInterrupts();
        set_sleep_mode(SLEEP_MODE_PWR_DOWN);
        sleep_enable();
        sleep_cpu();
    }
}
