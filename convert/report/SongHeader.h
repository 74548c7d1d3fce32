#pragma once
#include <string>

#include "convert/ConversionOptions.h"
#include "convert/report/ConversionReport.h"

// The C header that declares the arrays of one converted text, for a
// program that is built against a song it does not define itself: the
// extern declarations of what the text defines, and each array's entries
// and loop bounds, the number of arrays and the time of one entry as
// compile-time constants.
class CSongHeader
{
public:
    struct CInput
    {
        std::string m_song;       // the MIDI file's name, for the opening comment
        std::string m_headerName; // the header's own file name, for the include guard
        double m_usPerEntry = 0;  // microseconds that one entry lasts
    };

    // The header of the text that a conversion with `options` wrote, as
    // `report` heard it. Lines end with LF.
    static std::string Text(const CConversionReport& report, const CConversionOptions& options, const CInput& input);

    // "TALLISK_SONG_MY_SONG_H" for "songs/my-song.h": the file name without
    // its folder and extension, upper case, every other byte than a letter
    // or digit made '_'.
    static std::string Guard(const std::string& headerName);

    // The microseconds as --us-per-entry prints them: the shortest fixed
    // notation that reads back as the same number.
    static std::string Microseconds(double us);
};
