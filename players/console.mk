# What the console players' Makefiles (players/nes, players/gb) share, after
# song.mk has checked the request. A player sets CONSOLE_NAME (the output
# folder's work folder is tallisk-NAME.tmp) and builds in one recipe:
#
#   all:
#   	@$(CONSOLE_PREPARE) \
#   	...compile "$$work/song.c" and the player's files into "$$work"... \
#   	$(call console_finish,tallisk-player.EXT)
#
# CONSOLE_PREPARE (shell, ending in ";") makes $$out and a fresh $$work,
# removes the old program (a failed build leaves none), removes $$work again
# at the end, and writes into $$work the arrays' header (tallisk-song.h), the
# request (tallisk-config.h) and the song's text (song.c). A text written
# with --progmem compiles too: its <avr/pgmspace.h> line becomes an empty
# PROGMEM, which means nothing on a console (const arrays are in ROM either
# way). CONSOLE_DEFINES are the compiler's -D options for
# players/c/tallisk_demo.h: TALLISK_VOICE0..2 and the entry's length,
# TALLISK_DEMO_US and TALLISK_DEMO_FRACTION (65536ths), from US_PER_ENTRY
# with its fraction kept.

CONSOLE_VOICES := $(subst $(comma), ,$(SONG_TRACKS))
CONSOLE_DEFINES := $(shell echo $(call song_quote,$(SONG_US_EXACT)) | awk '{ w = int($$0); f = int(($$0 - w) * 65536 + 0.5); if (f >= 65536) { w += 1; f -= 65536 } printf "-DTALLISK_DEMO_US=%dUL -DTALLISK_DEMO_FRACTION=%du", w, f }') \
  $(foreach i,1 2 3,$(if $(word $(i),$(CONSOLE_VOICES)),-DTALLISK_VOICE$(shell expr $(i) - 1)=$(word $(i),$(CONSOLE_VOICES))))

CONSOLE_PREPARE = set -e; out=$(SONG_OUT_Q); work="$$out/tallisk-$(CONSOLE_NAME).tmp"; \
	mkdir -p "$$out"; rm -rf "$$work" "$$out/$(CONSOLE_PROGRAM)"; mkdir "$$work"; trap 'rm -rf "$$work"' EXIT; \
	pgm='s|^\#include <avr/pgmspace.h>|\#define PROGMEM|'; \
	$(SONG_HEADER_CMD) | sed "$$pgm" > "$$work/tallisk-song.h"; \
	$(SONG_CONFIG_CMD) > "$$work/tallisk-config.h"; \
	sed "$$pgm" $(SONG_Q) > "$$work/song.c";

# Moves the finished program from $$work into $$out.
console_finish = mv "$$work/$(1)" "$$out/$(1)"; echo "wrote $$out/$(1)"
