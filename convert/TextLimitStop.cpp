/*
 * Turns the counts noted where the scan stopped into a warning: Warning asks Warns first, and both
 * take their number from LeftOut.
 */
#include "convert/TextLimitStop.h"

#include "convert/TextPieces.h"

std::optional<std::uint32_t> CTextLimitStop::LeftOut() const
{
    if (!m_announced)
        return std::nullopt;
    // Fewer chunks announced than met must give 0 here, or the unsigned subtraction below would
    // wrap; 9 announced and 2 met leave 7.
    if (!m_stopped || *m_announced <= m_trackChunksMet)
        return 0;
    return *m_announced - m_trackChunksMet;
}

bool CTextLimitStop::Warns() const
{
    // Without a header LeftOut is nullopt even when nothing stopped, so m_moreInput alone would
    // then decide.
    if (!m_stopped)
        return false;
    const std::optional<std::uint32_t> leftOut = LeftOut();
    return leftOut ? *leftOut > 0 : m_moreInput;
}

std::string CTextLimitStop::Warning() const
{
    if (!Warns())
        return {};
    std::string text =
        "the text limit of " + std::to_string(TextPieces::kTextLimit) + " characters stopped the conversion: ";
    if (const std::optional<std::uint32_t> leftOut = LeftOut())
        text += std::to_string(*leftOut) + " of the " + std::to_string(*m_announced) +
                " track chunks that the header announces " + (*leftOut == 1 ? "was" : "were");
    else
        text += "any later track chunks were";
    return text + " left out; shorter arrays (--step 0.5 or 1, a coarser --grid-ms, or --fit BYTES) bring them in";
}
