#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The arrays whose loop (--loop) a conversion cut at their own end, short
// of the song's: arrays that end inside the loop where there was no room
// to hold them silent to its end. On a device such a voice falls out of
// step with the others on every repeat.
struct CLoopCut
{
    std::vector<std::uint16_t> m_arrays; // the N of each TrackN, in order
    std::uint32_t m_songStart = 0;       // the song's loop: entries [start, end)
    std::uint32_t m_songEnd = 0;

    // The warning without the file's name; empty when no loop was cut.
    std::string Warning() const
    {
        if (m_arrays.empty())
            return {};
        std::string names;
        for (std::size_t i = 0; i < m_arrays.size(); ++i)
            names += (i == 0                     ? ""
                      : i + 1 == m_arrays.size() ? " and "
                                                 : ", ") +
                     std::string("Track") + std::to_string(m_arrays[i]);
        return "the loop of " + names + " ends with the array, short of the song's loop (entries " +
               std::to_string(m_songStart) + " to " + std::to_string(m_songEnd) +
               "): there is no room under the text limit to hold " + (m_arrays.size() == 1 ? "it" : "them") +
               " silent to its end, so on a device " +
               (m_arrays.size() == 1 ? "that voice falls" : "those voices fall") +
               " out of step on every repeat; a coarser --step or --grid-ms leaves room";
    }
};
