#pragma once
#include "framework/core/Resources.h"

// The program's resources as the tests need them: strings, menu 128,
// accelerators 128, dialog 100 and icon 128, with the program's values.
const CResourceSet& TestResources();
// The same without the strings of the lock indicators.
const CResourceSet& TestResourcesWithoutIndicatorStrings();
