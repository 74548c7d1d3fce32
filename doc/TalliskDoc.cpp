#include "doc/TalliskDoc.h"
