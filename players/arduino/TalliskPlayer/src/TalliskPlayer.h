// Plays the arrays that tallisk-convert writes, with tone() on any pin.
//
//   #include <TalliskPlayer.h>
//   #include "song.h"                       // tallisk-convert -o song.h song.mid
//   TalliskPlayer player(9);
//   player.play(TALLISK_TRACK(Track0), 150000UL);   // us per entry
//
// Every entry lasts usPerEntry microseconds (the song's first tempo in
// microseconds per quarter note, divided by 4). tone() is called only when
// the key changes, so a held note keeps its phase; 0 (and any byte above 127)
// is silence, noTone(), which leaves the pin low. Entries are timed against
// micros() from the start of the array, so they do not drift.
//
// tone() takes whole hertz and reaches no lower than 31 Hz on an Uno: each
// key plays its frequency rounded to whole hertz, and keys 1 to 22 play one
// or two octaves up.
#pragma once
#include <Arduino.h>
#include <avr/pgmspace.h>

struct TalliskTrack
{
    const void* keys;
    unsigned int length; // entries
    bool inFlash;        // the PROGMEM form: const unsigned char TrackN[] PROGMEM
};

// An array of the text in RAM (const char TrackN[]) or in flash (PROGMEM).
#define TALLISK_TRACK(array) (TalliskTrack{(array), sizeof(array), false})
#define TALLISK_TRACK_P(array) (TalliskTrack{(array), sizeof(array), true})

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
