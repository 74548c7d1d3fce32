/* The Game Boy demo: players/c/tallisk_demo.h's game on the Game Boy
 * engine. A frame is counted when the LCD's line register LY ($FF44) has
 * reached 144, the first line of the vertical blank, and left it again. */
#include "tallisk_gb.h"

#define TALLISK_GB_LY (*(volatile unsigned char*)0xFF44)

static void WaitFrame(void)
{
    while (TALLISK_GB_LY != 144) {}
    while (TALLISK_GB_LY == 144) {}
}

#define TALLISK_DEMO_INIT() tallisk_gb_init()
#define TALLISK_DEMO_START(tracks, voices, us, frac, loops) tallisk_gb_start(tracks, voices, us, frac, loops)
#define TALLISK_DEMO_UPDATE() tallisk_gb_update()
#define TALLISK_DEMO_PLAYING() tallisk_gb_playing()
#define TALLISK_DEMO_WAIT_FRAME() WaitFrame()
#include "tallisk_demo.h"
