/* Runs a Game Boy program in libmgba with no display and prints the sound
 * chip's state after every frame, for the Game Boy player's test:
 *
 *   tallisk_gb_trace ROM.gb STATE_ADDRESS MAX_FRAMES
 *
 * Each line is FRAME STATE HZ VOLUME (square 1) HZ VOLUME (square 2) HZ
 * VOLUME (wave), where STATE is the byte at STATE_ADDRESS (the program's: 0
 * before the song, 1 while it plays, 2 after its end). A square plays
 * 131072 / (2048 - x) Hz for its frequency value x, the wave channel 65536 /
 * (2048 - x) Hz; a volume is 0 for a channel that is not playing (or whose
 * volume is 0), otherwise its level from 0 to 1. It stops 60 frames after
 * the state reaches 2, or after MAX_FRAMES. */
#include <limits.h> /* PATH_MAX, which mgba/core/directories.h needs */
#include <mgba/core/core.h>
#include <mgba/internal/gb/gb.h>
#include <stdio.h>
#include <stdlib.h>

static double SquareVolume(const struct GBAudioSquareChannel* ch, int playing)
{
    return playing ? ch->envelope.currentVolume / 15.0 : 0.0;
}

int main(int argc, char** argv)
{
    struct mCore* core;
    struct GB* gb;
    unsigned width = 0, height = 0;
    color_t* video;
    unsigned long address, limit, frame, after = 0;
    if (argc != 4) {
        fprintf(stderr, "usage: tallisk_gb_trace ROM.gb STATE_ADDRESS MAX_FRAMES\n");
        return 2;
    }
    address = strtoul(argv[2], NULL, 0);
    limit = strtoul(argv[3], NULL, 0);
    core = mCoreFind(argv[1]);
    if (core == NULL || !core->init(core)) {
        fprintf(stderr, "tallisk_gb_trace: %s: not a program libmgba runs\n", argv[1]);
        return 1;
    }
    mCoreInitConfig(core, NULL);
    core->desiredVideoDimensions(core, &width, &height);
    video = calloc((size_t)width * height, sizeof *video);
    core->setVideoBuffer(core, video, width);
    if (!mCoreLoadFile(core, argv[1])) {
        fprintf(stderr, "tallisk_gb_trace: %s: cannot load it\n", argv[1]);
        return 1;
    }
    core->reset(core);
    gb = (struct GB*)core->board;
    for (frame = 0; frame < limit; ++frame) {
        const struct GBAudio* audio;
        unsigned state;
        core->runFrame(core);
        audio = &gb->audio;
        state = core->busRead8(core, (uint32_t)address);
        printf("%lu %u %.5f %.4f %.5f %.4f %.5f %.4f\n", frame, state, 131072.0 / (2048 - audio->ch1.control.frequency),
               SquareVolume(&audio->ch1, audio->playingCh1), 131072.0 / (2048 - audio->ch2.control.frequency),
               SquareVolume(&audio->ch2, audio->playingCh2), 65536.0 / (2048 - audio->ch3.rate),
               audio->playingCh3 && audio->ch3.volume ? 1.0 : 0.0);
        if (state == 2 && ++after >= 60)
            break;
    }
    core->deinit(core);
    free(video);
    return 0;
}
