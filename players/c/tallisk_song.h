/* tallisk_song.h: the tracks of a song, made from the header that
 * tallisk-convert --header writes, for tallisk_voices.h. Header only.
 *
 *   #include "song.h"              tallisk-convert --header song.h
 *   #include "song.c"
 *   #include "tallisk_voices.h"
 *   #include "tallisk_song.h"
 *
 *   tallisk_voices_init(&v, tallisk_song_tracks, TALLISK_SONG_VOICES,
 *                       TALLISK_SONG_US, TALLISK_SONG_US_FRACTION, loops, MyTone);
 *
 * By default voice i plays array i, for as many arrays as the song has, up
 * to 4, and each track carries its loop where the header says it has one, so
 * another song's text and header replace these without a change to the
 * program. These may be defined before the #include:
 *   TALLISK_PREFIX            the arrays' prefix (tallisk-convert --prefix NAME)
 *   TALLISK_VOICES            how many voices (1 to 4), and with it
 *   TALLISK_VOICE0..3         the array each voice plays (its N of TrackN)
 *   TALLISK_ENTRIES           plays at most this many entries of each array
 *   TALLISK_SONG_NO_LOOPS     plays every array once to its end, loop line or not
 *   TALLISK_US_PER_ENTRY, TALLISK_US_FRACTION
 *                             the entry's length, whole microseconds and
 *                             65536ths, in place of the header's */
#ifndef TALLISK_SONG_H
#define TALLISK_SONG_H

#include "tallisk_voices.h"

#ifndef TALLISK_PREFIX
#define TALLISK_PREFIX
#endif
#define TALLISK_SONG_CAT_(a, b, c) a##b##c
#define TALLISK_SONG_CAT(a, b, c) TALLISK_SONG_CAT_(a, b, c)
/* PREFIXwhatN, such as TrackLoopEnd2 */
#define TALLISK_SONG_NAME(what, n) TALLISK_SONG_CAT(TALLISK_PREFIX, what, n)

#ifndef TALLISK_VOICES
#if TALLISK_SONG_NAME(TrackCount, ) >= 4
#define TALLISK_VOICES 4
#else
#define TALLISK_VOICES TALLISK_SONG_NAME(TrackCount, )
#endif
#define TALLISK_VOICE0 0
#define TALLISK_VOICE1 1
#define TALLISK_VOICE2 2
#define TALLISK_VOICE3 3
#endif
#define TALLISK_SONG_VOICES TALLISK_VOICES

#ifdef TALLISK_US_PER_ENTRY
#define TALLISK_SONG_US TALLISK_US_PER_ENTRY
#ifdef TALLISK_US_FRACTION
#define TALLISK_SONG_US_FRACTION TALLISK_US_FRACTION
#else
#define TALLISK_SONG_US_FRACTION 0
#endif
#else
#define TALLISK_SONG_US TALLISK_SONG_NAME(UsPerEntry, )
#define TALLISK_SONG_US_FRACTION 0
#endif

#define TALLISK_SONG_ONCE(n, entries) TALLISK_TRACK_ONCE(TALLISK_SONG_NAME(Track, n), entries)
#define TALLISK_SONG_LOOP(n, entries)                                                                                  \
    TALLISK_TRACK_LOOP(TALLISK_SONG_NAME(Track, n), entries, TALLISK_SONG_NAME(TrackLoopStart, n),                     \
                       TALLISK_SONG_NAME(TrackLoopEnd, n))

/* Each voice's entries, cut to TALLISK_ENTRIES, and its track. Both are
 * decided by the preprocessor, which cc65 needs for a constant table. Within
 * #if a name the header does not define counts as 0, which tells a track with
 * a loop from one without. */
#if defined(TALLISK_ENTRIES) && TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE0) > TALLISK_ENTRIES
#define TALLISK_SONG_ENTRIES0 TALLISK_ENTRIES
#else
#define TALLISK_SONG_ENTRIES0 TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE0)
#endif
#if TALLISK_SONG_NAME(TrackLoopEnd, TALLISK_VOICE0) && !defined(TALLISK_SONG_NO_LOOPS)
#define TALLISK_SONG_TRACK0 TALLISK_SONG_LOOP(TALLISK_VOICE0, TALLISK_SONG_ENTRIES0)
#else
#define TALLISK_SONG_TRACK0 TALLISK_SONG_ONCE(TALLISK_VOICE0, TALLISK_SONG_ENTRIES0)
#endif
#if defined(TALLISK_ENTRIES) && TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE1) > TALLISK_ENTRIES
#define TALLISK_SONG_ENTRIES1 TALLISK_ENTRIES
#else
#define TALLISK_SONG_ENTRIES1 TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE1)
#endif
#if TALLISK_SONG_NAME(TrackLoopEnd, TALLISK_VOICE1) && !defined(TALLISK_SONG_NO_LOOPS)
#define TALLISK_SONG_TRACK1 , TALLISK_SONG_LOOP(TALLISK_VOICE1, TALLISK_SONG_ENTRIES1)
#else
#define TALLISK_SONG_TRACK1 , TALLISK_SONG_ONCE(TALLISK_VOICE1, TALLISK_SONG_ENTRIES1)
#endif
#if defined(TALLISK_ENTRIES) && TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE2) > TALLISK_ENTRIES
#define TALLISK_SONG_ENTRIES2 TALLISK_ENTRIES
#else
#define TALLISK_SONG_ENTRIES2 TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE2)
#endif
#if TALLISK_SONG_NAME(TrackLoopEnd, TALLISK_VOICE2) && !defined(TALLISK_SONG_NO_LOOPS)
#define TALLISK_SONG_TRACK2 , TALLISK_SONG_LOOP(TALLISK_VOICE2, TALLISK_SONG_ENTRIES2)
#else
#define TALLISK_SONG_TRACK2 , TALLISK_SONG_ONCE(TALLISK_VOICE2, TALLISK_SONG_ENTRIES2)
#endif
#if defined(TALLISK_ENTRIES) && TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE3) > TALLISK_ENTRIES
#define TALLISK_SONG_ENTRIES3 TALLISK_ENTRIES
#else
#define TALLISK_SONG_ENTRIES3 TALLISK_SONG_NAME(TrackEntries, TALLISK_VOICE3)
#endif
#if TALLISK_SONG_NAME(TrackLoopEnd, TALLISK_VOICE3) && !defined(TALLISK_SONG_NO_LOOPS)
#define TALLISK_SONG_TRACK3 , TALLISK_SONG_LOOP(TALLISK_VOICE3, TALLISK_SONG_ENTRIES3)
#else
#define TALLISK_SONG_TRACK3 , TALLISK_SONG_ONCE(TALLISK_VOICE3, TALLISK_SONG_ENTRIES3)
#endif

#if TALLISK_VOICES < 1 || TALLISK_VOICES > 4
#error "TALLISK_VOICES must be 1 to 4"
#endif
#if TALLISK_VOICES == 1
#define TALLISK_SONG_TRACKS TALLISK_SONG_TRACK0
#elif TALLISK_VOICES == 2
#define TALLISK_SONG_TRACKS TALLISK_SONG_TRACK0 TALLISK_SONG_TRACK1
#elif TALLISK_VOICES == 3
#define TALLISK_SONG_TRACKS TALLISK_SONG_TRACK0 TALLISK_SONG_TRACK1 TALLISK_SONG_TRACK2
#else
#define TALLISK_SONG_TRACKS TALLISK_SONG_TRACK0 TALLISK_SONG_TRACK1 TALLISK_SONG_TRACK2 TALLISK_SONG_TRACK3
#endif
static const struct tallisk_track tallisk_song_tracks[TALLISK_VOICES] = {TALLISK_SONG_TRACKS};

#endif
