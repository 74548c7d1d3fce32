// Plays the arrays that tallisk-convert writes on an Arduino Uno (ATmega328P).
//
// TalliskVoices plays up to four arrays together, one pin each, with a
// timer engine of its own (Timer1), and never blocks:
//
//   #include <TalliskPlayer.h>
//   #include "song.h"                        // tallisk-convert -o song.h song.mid
//   const TalliskTrack tracks[] = {TALLISK_TRACK(Track0), TALLISK_TRACK(Track1)};
//   const uint8_t pins[] = {9, 10};
//   TalliskVoices voices;
//   void setup() { voices.begin(tracks, 2, pins, 125000UL); }   // us per entry
//   void loop() { voices.update(); }
//
// Every voice is a 24-bit phase that gains its key's step at each tick of
// Timer1 (31,250 a second) and toggles its pin when it wraps: each key's mean
// frequency is within 0.005 % of 440 * 2^((k - 69) / 12) Hz, and a single
// half period is off by up to one tick (32 us). The same tick is the entry
// clock of every voice; the interrupt changes all voices at once at an
// entry's start, with what update() made ready, and carries the remainder of
// a tick, so nothing drifts. Call update() from loop() (or an interrupt) at
// least once an entry: an entry that is not ready waits for it. A voice whose
// array ends falls silent; 0 and the bytes 128 to 255 hold its pin low.
//
// TalliskVoices takes Timer1, which the Servo library also uses; tone()
// (Timer2) and millis() (Timer0) keep working.
//
// TalliskPlayer is the simple form: one array after another on one pin with
// tone(), blocking until the end. tone() takes whole hertz and reaches no
// lower than 31 Hz: each key plays its frequency rounded to whole hertz, and
// keys 1 to 22 play one or two octaves up.
#pragma once
#include <Arduino.h>
#include <avr/pgmspace.h>

struct TalliskTrack
{
    const void* keys;
    unsigned int length; // entries
    bool inFlash;        // the PROGMEM form: const unsigned char TrackN[] PROGMEM
    // A loop: the entries from loopStart up to (not including) loopEnd, as
    // in TrackLoopN[]={start,end}; none when loopEnd is 0.
    unsigned int loopStart;
    unsigned int loopEnd;
};

// An array of the text in RAM (const char TrackN[]) or in flash (PROGMEM),
// and the same with its loop line.
#define TALLISK_TRACK(array) (TalliskTrack{(array), sizeof(array), false, 0, 0})
#define TALLISK_TRACK_P(array) (TalliskTrack{(array), sizeof(array), true, 0, 0})
#define TALLISK_TRACK_LOOP(array, loop) (TalliskTrack{(array), sizeof(array), false, (loop)[0], (loop)[1]})
#define TALLISK_TRACK_P_LOOP(array, loop) (TalliskTrack{(array), sizeof(array), true, (loop)[0], (loop)[1]})

// The loops argument of TalliskVoices::begin: every array once, straight
// through; 0 repeats the loops for ever, K plays each loop K times.
#define TALLISK_ONCE (-1)

class TalliskVoices
{
public:
    static const uint8_t kMaxVoices = 4;

    // Starts count (1 to 4) arrays together, tracks[i] on pins[i], each
    // entry usPerEntry microseconds (100 to 2097151). With loops K >= 0, a
    // track with a loop plays its entries before the loop, then the loop K
    // times (0: for ever), as tallisk-convert --wav-loops does; a track
    // without one plays once. Returns false, and plays nothing, for a bad
    // count or entry time. Starting again starts over.
    bool begin(const TalliskTrack* tracks, uint8_t count, const uint8_t* pins, unsigned long usPerEntry,
               int loops = TALLISK_ONCE);
    // Reads the next entry while the current one plays. Call it at least once
    // an entry, from loop() or an interrupt.
    void update();
    // Silences every voice (pins low) and stops the timer.
    void stop();
    // True from begin() until the longest voice's last entry has ended or
    // stop() was called.
    bool isPlaying() const;
    // From the next begin() on, plays only the first entries of the song
    // (by default all of them).
    void limitEntries(unsigned long entries);
};

class TalliskPlayer
{
public:
    explicit TalliskPlayer(uint8_t pin) : m_pin(pin) {}

    // Plays one array to its end, then stays silent.
    void play(const TalliskTrack& track, unsigned long usPerEntry) const;
    // Plays the arrays one after another.
    void play(const TalliskTrack* tracks, size_t count, unsigned long usPerEntry) const;

    // The frequency that tone() is given for key, 0 for silence.
    static unsigned int toneHz(uint8_t key);

private:
    uint8_t m_pin;
};
