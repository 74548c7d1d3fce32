/*
 * Builds a copy of the program's resource set without the ID_INDICATOR_NUM string, once, on the
 * first call; later calls return the same object.
 */
#include "tests/framework/ResourceVariants.h"

#include <algorithm>
#include <vector>

#include "res/TalliskResources.h"

const CResourceSet& ResourcesWithoutIndicatorStrings()
{
    static const std::vector<CStringRes> strings = [] {
        const CResourceSet& real = TalliskResources();
        std::vector<CStringRes> all(real.m_strings.begin(), real.m_strings.end());
        std::erase_if(all, [](const CStringRes& s) { return s.m_id == ID_INDICATOR_NUM; });
        return all;
    }();
    // Must stay below strings, which its initializer reads.
    static const CResourceSet set = [] {
        CResourceSet copy = TalliskResources();
        copy.m_strings = strings;
        return copy;
    }();
    return set;
}
