#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The arrays that a player sounds together, named by their numbers N
// (TrackN) as a list such as "0,1,2", the way the players take them: the
// first number is voice 0. Shared by the command line's --tracks, the
// editor's Play and the page, so that each previews what a player plays.
class CTrackSelection
{
public:
    // Reads "0,1,2" into numbers: array numbers from 0 to 65535, each named
    // once, separated by commas. Returns an empty string, or what is wrong
    // ("needs array numbers ...", "names array 1 twice").
    static std::string Parse(std::string_view text, std::vector<std::uint16_t>& numbers);

    // The positions in `arrays` (the arrays' numbers, in the text's order)
    // of the `wanted` ones, in the order wanted. Returns an empty string, or
    // "no array TrackN to play" for the first number the text lacks.
    static std::string Choose(const std::vector<std::uint16_t>& arrays, const std::vector<std::uint16_t>& wanted,
                              std::vector<std::size_t>& positions);
};
