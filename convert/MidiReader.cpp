#include "convert/MidiReader.h"
