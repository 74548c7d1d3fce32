#pragma once
#include "framework/core/Resources.h"

// The program's own resource tables (res/TalliskResources.h) with the string
// of the NUM lock indicator taken out, for the status bar's fallback.
const CResourceSet& ResourcesWithoutIndicatorStrings();
