#pragma once
#include "framework/core/Resources.h"
#include "res/Resource.h"

// Every resource of the program: menu 128, accelerator table 128, the string
// table (document string 128 included), dialog 100, icons 128 and 129 and the
// version block.
const CResourceSet& TalliskResources();
