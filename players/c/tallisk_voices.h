/* tallisk_voices.h: plays several converted arrays together without
 * blocking, in portable C (C89 and later, C++ as well). Header only.
 *
 *   #include "song.h"              its header (tallisk-convert --header), optional
 *   #include "song.c"              the text tallisk-convert wrote
 *   #include "tallisk_voices.h"
 *
 *   static void MyTone(unsigned char voice, unsigned char key) { ... }  key 0: silence
 *
 *   static const struct tallisk_track tracks[2] = {
 *       TALLISK_TRACK_LOOP(Track0, TrackEntries0, TrackLoopStart0, TrackLoopEnd0),
 *       TALLISK_TRACK_ONCE(Track1, TrackEntries1)};
 *   static struct tallisk_voices song;
 *
 *   tallisk_voices_init(&song, tracks, 2, TrackUsPerEntry, 0, 2, MyTone);
 *   tallisk_voices_start(&song);                 sounds the first entries
 *   ... then, from a timer interrupt or a main loop, either
 *   tallisk_voices_tick(&song, 1000);            1000 us have passed
 *   ... or, once per entry,
 *   tallisk_voices_step(&song);
 *
 * Every voice advances on the one entry clock, so the voices never drift
 * apart. tone(voice, key) is called only when a voice's key changes: a held
 * note is never restarted, and a tick that passes several entries calls it
 * once with the key in effect at its end. A key is 1 to 127 (MIDI's numbers,
 * 440 * 2^((k - 69) / 12) Hz); 0 and the bytes 128 to 255 are silence, and
 * the engine hands on 0 for all of them.
 *
 * Loops: a track with a loop plays its entries before the loop, then the
 * loop `loops` times and ends there; loops 0 repeats the loop for ever. A
 * track without a loop plays once. A voice whose track ends falls silent;
 * after the last voice's last entry the song has ended: every voice is
 * silent, tallisk_voices_playing() is 0 and ticks do nothing more.
 *
 * Time: tick takes whole microseconds, tick_fine whole microseconds and
 * 65536ths; the entry length has a fraction too, so an entry time such as
 * 141509.25 us or a frame time such as 16639.27 us adds up without drift.
 * An entry starts at the first tick at or after its exact time.
 *
 * Reading: keys are read with TALLISK_READ_KEY(track, i), as in
 * tallisk_play.h; for arrays in an AVR's flash (the PROGMEM form) define
 *   #define TALLISK_READ_KEY(track, i) pgm_read_byte((const unsigned char *)(track) + (i))
 * before the #include. TALLISK_MAX_VOICES (4 by default) sizes the state;
 * TALLISK_INDEX (unsigned long by default) counts entries, and an 8-bit
 * target whose arrays hold fewer than 65536 entries may make it unsigned.
 * TALLISK_VOICES_TYPES_ONLY leaves out the functions (for a file that only
 * fills a table of tracks), TALLISK_VOICES_FRAME_ONLY the tick, step and
 * play calls that a frame-driven engine does not need (cc65 warns of every
 * function left unused).
 *
 * sdcc refuses the header's declarations after the text's definitions, so
 * include the header first. sdcc -mmcs51 passes a function's second parameter in a fixed place of its
 * own, so the tone function needs __reentrant there to be called through
 * the pointer (TALLISK_TONE_REENTRANT says so where needed), and the
 * engine's state needs more than the small model's internal RAM:
 * --model-medium or --model-large. The blocking form stays in tallisk_play.h, and
 * tallisk_voices_play() here plays several voices that way. */
#ifndef TALLISK_VOICES_H
#define TALLISK_VOICES_H

#ifndef TALLISK_READ_KEY
#define TALLISK_READ_KEY(track, i) (((const unsigned char*)(track))[i])
#endif
#ifndef TALLISK_MAX_VOICES
#define TALLISK_MAX_VOICES 4
#endif
#ifndef TALLISK_INDEX
#define TALLISK_INDEX unsigned long
#endif
#if defined(__GNUC__)
#define TALLISK_UNUSED __attribute__((unused))
#else
#define TALLISK_UNUSED
#endif
#ifndef TALLISK_TONE_REENTRANT
#if defined(__SDCC_mcs51)
#define TALLISK_TONE_REENTRANT __reentrant
#else
#define TALLISK_TONE_REENTRANT
#endif
#endif

/* One array: its keys, its entries and its loop (end 0: none). */
struct tallisk_track
{
    const void* keys;
    TALLISK_INDEX entries;
    TALLISK_INDEX loop_start;
    TALLISK_INDEX loop_end; /* one past the loop's last entry */
};
#define TALLISK_TRACK_ONCE(keys, entries)                                                                              \
    {                                                                                                                  \
        (keys), (entries), 0, 0                                                                                        \
    }
#define TALLISK_TRACK_LOOP(keys, entries, start, end)                                                                  \
    {                                                                                                                  \
        (keys), (entries), (start), (end)                                                                              \
    }

typedef void (*tallisk_tone_fn)(unsigned char voice, unsigned char key) TALLISK_TONE_REENTRANT;

struct tallisk_voice_state
{
    TALLISK_INDEX pos;    /* entry in effect */
    unsigned passes;      /* loop passes begun */
    unsigned char key;    /* the key the tone function was last given */
    unsigned char active; /* 0 once its track has ended */
};

struct tallisk_voices
{
    const struct tallisk_track* tracks;
    tallisk_tone_fn tone;
    unsigned long entry_us; /* an entry's length: entry_us + entry_frac / 65536 us */
    unsigned entry_frac;
    unsigned long us; /* time into the entry in effect, the same way */
    unsigned frac;
    unsigned loops;
    unsigned char count;
    unsigned char playing; /* started, not stopped, not ended */
    struct tallisk_voice_state state[TALLISK_MAX_VOICES];
};

#ifndef TALLISK_VOICES_TYPES_ONLY
/* Whether a track's loop lies inside it. */
TALLISK_UNUSED static int tallisk_track_loops(const struct tallisk_track* t)
{
    return t->loop_start < t->loop_end && t->loop_end <= t->entries;
}

/* Sets up a song of count tracks (at most TALLISK_MAX_VOICES; more are left
 * out), entry_us + entry_frac / 65536 microseconds an entry. Sounds nothing. */
TALLISK_UNUSED static void tallisk_voices_init(struct tallisk_voices* v, const struct tallisk_track* tracks,
                                               unsigned char count, unsigned long entry_us, unsigned entry_frac,
                                               unsigned loops, tallisk_tone_fn tone)
{
    v->tracks = tracks;
    v->tone = tone;
    v->count = count > TALLISK_MAX_VOICES ? TALLISK_MAX_VOICES : count;
    v->entry_us = entry_us == 0 && entry_frac == 0 ? 1 : entry_us;
    v->entry_frac = entry_frac;
    v->loops = loops;
    v->us = 0;
    v->frac = 0;
    v->playing = 0;
    for (count = 0; count < TALLISK_MAX_VOICES; ++count) {
        v->state[count].key = 0;
        v->state[count].active = 0;
    }
}

/* Calls the tone function for every voice whose key differs from the one it
 * was last given, and notes whether any voice still plays. */
TALLISK_UNUSED static void tallisk_voices_sound(struct tallisk_voices* v)
{
    unsigned char i;
    unsigned char any = 0;
    for (i = 0; i < v->count; ++i) {
        struct tallisk_voice_state* s = &v->state[i];
        unsigned char key = 0;
        if (s->active) {
            key = TALLISK_READ_KEY(v->tracks[i].keys, s->pos);
            if (key > 127)
                key = 0;
            any = 1;
        }
        if (key != s->key) {
            s->key = key;
            v->tone(i, key);
        }
    }
    v->playing = any;
}

/* Moves every voice on by one entry, sounding nothing. */
TALLISK_UNUSED static void tallisk_voices_advance(struct tallisk_voices* v)
{
    unsigned char i;
    for (i = 0; i < v->count; ++i) {
        struct tallisk_voice_state* s = &v->state[i];
        const struct tallisk_track* t = &v->tracks[i];
        if (!s->active)
            continue;
        ++s->pos;
        if (tallisk_track_loops(t) && s->pos == t->loop_end) {
            if (v->loops == 0 || s->passes < v->loops) {
                s->pos = t->loop_start;
                if (v->loops != 0)
                    ++s->passes;
            } else
                s->active = 0;
        } else if (s->pos >= t->entries)
            s->active = 0;
    }
}

/* Starts (or starts over) at the first entry and sounds it. */
TALLISK_UNUSED static void tallisk_voices_start(struct tallisk_voices* v)
{
    unsigned char i;
    v->us = 0;
    v->frac = 0;
    for (i = 0; i < v->count; ++i) {
        struct tallisk_voice_state* s = &v->state[i];
        s->pos = 0;
        s->passes = 1; /* reaching the loop begins its first pass */
        s->active = v->tracks[i].entries > 0;
    }
    tallisk_voices_sound(v);
}

/* Silences every voice; ticks and steps do nothing until the next start. */
TALLISK_UNUSED static void tallisk_voices_stop(struct tallisk_voices* v)
{
    unsigned char i;
    for (i = 0; i < v->count; ++i)
        v->state[i].active = 0;
    tallisk_voices_sound(v);
}

/* 1 while the song plays, 0 before its start, after its end or a stop. */
TALLISK_UNUSED static unsigned char tallisk_voices_playing(const struct tallisk_voices* v)
{
    return v->playing;
}

#ifndef TALLISK_VOICES_FRAME_ONLY
/* The next entry, now. Returns tallisk_voices_playing(). */
TALLISK_UNUSED static unsigned char tallisk_voices_step(struct tallisk_voices* v)
{
    if (v->playing) {
        tallisk_voices_advance(v);
        tallisk_voices_sound(v);
        v->us = 0;
        v->frac = 0;
    }
    return v->playing;
}
#endif

/* us + frac / 65536 microseconds have passed (frac below 65536). Returns
 * tallisk_voices_playing(). */
TALLISK_UNUSED static unsigned char tallisk_voices_tick_fine(struct tallisk_voices* v, unsigned long us, unsigned frac)
{
    unsigned long f;
    unsigned char moved = 0;
    if (!v->playing)
        return 0;
    f = (unsigned long)v->frac + frac;
    v->us += us;
    if (f >= 65536UL) {
        f -= 65536UL;
        ++v->us;
    }
    v->frac = (unsigned)f;
    while (v->us > v->entry_us || (v->us == v->entry_us && v->frac >= v->entry_frac)) {
        if (v->frac < v->entry_frac) {
            v->frac = (unsigned)(v->frac + (65536UL - v->entry_frac));
            --v->us;
        } else
            v->frac -= v->entry_frac;
        v->us -= v->entry_us;
        tallisk_voices_advance(v);
        moved = 1;
    }
    if (moved)
        tallisk_voices_sound(v);
    return v->playing;
}

#ifndef TALLISK_VOICES_FRAME_ONLY
TALLISK_UNUSED static unsigned char tallisk_voices_tick(struct tallisk_voices* v, unsigned long us)
{
    return tallisk_voices_tick_fine(v, us, 0);
}

/* The blocking form: starts the song and plays it to its end, wait(us)
 * waiting that many microseconds. With a loop and loops 0 it never returns. */
TALLISK_UNUSED static void tallisk_voices_play(struct tallisk_voices* v, void (*wait)(unsigned long us))
{
    unsigned long carry = 0;
    tallisk_voices_start(v);
    while (v->playing) {
        carry += v->entry_frac;
        wait(v->entry_us + (carry >> 16));
        carry &= 0xFFFFUL;
        tallisk_voices_step(v);
    }
}
#endif /* TALLISK_VOICES_FRAME_ONLY */
#endif /* TALLISK_VOICES_TYPES_ONLY */

#endif
