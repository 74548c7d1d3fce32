/* The NES demo: players/c/tallisk_demo.h's game on the NES engine, its
 * frames counted by cc65's waitvsync(), which waits for the next vertical
 * blank. */
#include <nes.h>

#include "tallisk_nes.h"

#define TALLISK_DEMO_INIT() tallisk_nes_init()
#define TALLISK_DEMO_START(tracks, voices, us, frac, loops) tallisk_nes_start(tracks, voices, us, frac, loops)
#define TALLISK_DEMO_UPDATE() tallisk_nes_update()
#define TALLISK_DEMO_PLAYING() tallisk_nes_playing()
#define TALLISK_DEMO_WAIT_FRAME() waitvsync()
#include "tallisk_demo.h"
