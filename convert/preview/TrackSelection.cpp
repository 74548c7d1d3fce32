/*
 * Turns a list of array numbers into positions among a text's arrays: Parse checks the list,
 * Choose looks the numbers up, and both report failure as a non-empty message.
 */
#include "convert/preview/TrackSelection.h"

#include <algorithm>

std::string CTrackSelection::Parse(std::string_view text, std::vector<std::uint16_t>& numbers)
{
    numbers.clear();
    const std::string bad = "needs array numbers from 0 to 65535 such as '0,1,2', not '" + std::string(text) + "'";
    std::size_t at = 0;
    do {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view item = text.substr(at, comma - at);
        // At most five digits reach stoul, so it cannot throw; leading zeros pass, so '1,01' names
        // array 1 twice.
        if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string_view::npos)
            return bad;
        const unsigned long number = std::stoul(std::string(item));
        if (number > 65535)
            return bad;
        if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
            return "names array " + std::to_string(number) + " twice";
        numbers.push_back(static_cast<std::uint16_t>(number));
        // For '0,' this gives 2, the text's size, so one more round runs and refuses the empty
        // item; for '0' it gives 2, past the size.
        at = comma + 1;
    } while (at <= text.size());
    return {};
}

std::string CTrackSelection::Choose(const std::vector<std::uint16_t>& arrays, const std::vector<std::uint16_t>& wanted,
                                    std::vector<std::size_t>& positions)
{
    positions.clear();
    for (const std::uint16_t number : wanted) {
        const auto found = std::find(arrays.begin(), arrays.end(), number);
        // The positions found before the missing number stay in the output.
        if (found == arrays.end())
            return "no array Track" + std::to_string(number) + " to play";
        positions.push_back(static_cast<std::size_t>(found - arrays.begin()));
    }
    return {};
}
