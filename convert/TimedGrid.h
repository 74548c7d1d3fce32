#pragma once
// The timing options within the note handling of the conversion options:
// the grid of --step or --grid-ms, the loop points of --loop, and what
// --fit gives up. Their functions are members of CMidiConversion
// (convert/TimedGrid.cpp).
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/GridSteps.h"
#include "convert/MidiConversion.h"
#include "convert/TimingGrid.h"
#include "convert/TimingMap.h"

// The state of the timing options (convert/TimedGrid.cpp).
struct CMidiConversion::CTiming
{
    CTimingMap m_map; // for --grid-ms and --loop
    CTimingGrid m_grid = CTimingGrid::Beats(kGridStep);
    std::vector<unsigned char> m_input; // standard input, read whole for the two passes
    std::uint64_t m_tick = 0;           // of the note event under way
    std::optional<CSongLoop> m_loop;    // of the song (--loop with markers)
    std::optional<bool> m_padLoops;     // arrays ending inside the loop are held silent to its end
    // The track under way.
    std::uint64_t m_pendingZeros = 0; // silent entries held back while they may be trailing
    bool m_cut = false;               // m_maxEntries reached: nothing more is written
};
