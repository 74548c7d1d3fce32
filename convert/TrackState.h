#pragma once
#include <cstdint>

#include "convert/MidiConversion.h"

// The array's state within one track chunk.
struct CMidiConversion::CTrackState
{
    bool arrayOpen = false;       // the array opening was written
    bool arrayClosed = false;     // an end-of-track event wrote the array closing
    std::uint32_t lineCount = 0;  // entries on the current line of the array
    std::uint32_t entryCount = 0; // entries in the array
};
