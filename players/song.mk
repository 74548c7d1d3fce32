# The make interface that the players share:
#
#   make -C players/X SONG=FILE.c TRACKS=0,1,2 [PREFIX=NAME] [US_PER_ENTRY=...]
#        [ENTRIES=M] [LOOPS=K] [OUT=DIR]
#
# A player's Makefile sets SONG_MAX_VOICES (and SONG_PLAYER, its name in the
# default output folder, SONG_OUT_NAME) and includes this file. Every request is checked
# here, while make reads the Makefiles, so that a bad one stops make before
# anything is written: a missing song, TRACKS naming an array the text lacks,
# more voices than the player has, an array given twice, LOOPS where the
# played arrays have no loop line, a PREFIX that no array has, numbers that
# are not numbers. The song text is read by song.awk beside this file.
#
# What a player's rules use:
#   SONG_OUT           the output folder, absolute
#   SONG_VOICE_COUNT   how many voices TRACKS gives
#   SONG_HEADER_CMD    a shell command that prints the arrays' header
#                      (the form tallisk-convert --header writes), or copies
#                      HEADER=FILE.h when given
#   SONG_CONFIG_CMD    a shell command that prints the request as macros:
#                      TALLISK_PREFIX, TALLISK_VOICES, TALLISK_VOICE_LIST(X)
#                      (X(voice, N, in flash, has a loop) per voice),
#                      TALLISK_US_PER_ENTRY (the header's PREFIXUsPerEntry
#                      when HEADER is given without US_PER_ENTRY), and
#                      TALLISK_ENTRIES and TALLISK_LOOPS when given
#   SONG_Q             SONG quoted for the shell
#   $(call song_quote,TEXT)  any text quoted for the shell
#
# Paths may hold spaces and quotes; relative ones count from the player's
# folder, as make -C makes them (a dollar sign is written $$, as make reads
# it). OUT defaults to build/NAME at the top of a clone and to ./tallisk-NAME,
# in the folder make was started from, in an installed tree, which is never
# written to; NAME is SONG_OUT_NAME, "player" unless the player sets it.

SONG_MK_DIR := $(dir $(lastword $(MAKEFILE_LIST)))
SONG_MAX_VOICES ?= 1
SONG_OUT_NAME ?= player
comma := ,

song_quote = '$(subst ','\'',$(1))'
song_fail = $(error $(1))

SONG ?=
TRACKS ?=
TRACK ?=
PREFIX ?=
US_PER_ENTRY ?=
ENTRIES ?=
LOOPS ?=
PROGMEM ?=
HEADER ?=

# make clean needs no song.
SONG_CHECKS := $(if $(MAKECMDGOALS),$(filter-out clean,$(MAKECMDGOALS)),all)
ifneq ($(SONG_CHECKS),)
ifeq ($(strip $(SONG)),)
$(call song_fail,SONG=FILE.c is missing: the text tallisk-convert wrote)
endif
SONG_Q := $(call song_quote,$(SONG))
ifneq ($(shell test -f $(SONG_Q) && echo yes),yes)
$(call song_fail,SONG: $(SONG): No such file (relative paths count from $(CURDIR)))
endif
ifneq ($(strip $(HEADER)),)
ifneq ($(shell test -f $(call song_quote,$(HEADER)) && echo yes),yes)
$(call song_fail,HEADER: $(HEADER): No such file (relative paths count from $(CURDIR)))
endif
endif

# TRACK=N is the one-voice form of TRACKS=N.
ifneq ($(strip $(TRACK)),)
ifneq ($(strip $(TRACKS)),)
ifneq ($(strip $(TRACK)),$(strip $(TRACKS)))
$(call song_fail,TRACK=$(TRACK) and TRACKS=$(TRACKS) disagree: give one of them)
endif
endif
TRACKS := $(TRACK)
endif
ifeq ($(strip $(TRACKS)),)
TRACKS := 0
endif
SONG_TRACKS := $(subst $() ,,$(strip $(TRACKS)))

# A fraction, as tallisk-convert --us-per-entry prints for many tempos, is
# rounded to the nearest microsecond.
SONG_US_EXACT := $(if $(strip $(US_PER_ENTRY)),$(strip $(US_PER_ENTRY)),125000)
SONG_US := $(shell echo $(call song_quote,$(SONG_US_EXACT)) | awk '/^[0-9]+(\.[0-9]*)?$$/ { printf "%.0f", int($$0 + 0.5) }')
ifeq ($(SONG_US),)
$(call song_fail,US_PER_ENTRY must be a number of microseconds such as 125000 or 141509.25, not '$(US_PER_ENTRY)')
endif
song_whole = $(if $(strip $($(1))),$(if $(shell echo $(call song_quote,$($(1))) | grep -Ex '[0-9]+'),,$(call song_fail,$(1) must be a whole number, not '$($(1))')))
$(call song_whole,ENTRIES)
$(call song_whole,LOOPS)
ifneq ($(filter-out 0 1,$(strip $(PROGMEM))),)
$(call song_fail,PROGMEM must be 1 (the arrays are in flash) or 0 (in RAM), not '$(PROGMEM)')
endif

SONG_AWK = awk -f $(call song_quote,$(SONG_MK_DIR)song.awk) -v max=$(SONG_MAX_VOICES) \
  -v tracks=$(call song_quote,$(SONG_TRACKS)) -v prefix=$(call song_quote,$(strip $(PREFIX))) \
  -v loops=$(strip $(LOOPS)) -v entries=$(strip $(ENTRIES)) -v us=$(SONG_US) \
  -v usexact=$(call song_quote,$(SONG_US_EXACT)) -v flashOverride=$(strip $(PROGMEM)) \
  -v song=$(SONG_Q) -v header=tallisk-song.h \
  -v usfromheader=$(if $(strip $(HEADER)),$(if $(strip $(US_PER_ENTRY)),,1))
SONG_CHECK := $(shell $(SONG_AWK) -v mode=check $(SONG_Q) 2>&1)
ifneq ($(SONG_CHECK),ok)
$(call song_fail,$(SONG_CHECK))
endif
SONG_VOICE_COUNT := $(words $(subst $(comma), ,$(SONG_TRACKS)))
# A header of the user's must describe this text: the same arrays with the
# same numbers of entries and loop bounds.
ifneq ($(strip $(HEADER)),)
SONG_HEADER_CHECK := $(shell $(SONG_AWK) -v mode=header $(SONG_Q) | grep -E '^\#define [A-Za-z0-9_]*Track(Entries|LoopStart|LoopEnd)[0-9]+ ' | \
  while IFS= read -r line; do grep -qxF "$$line" $(call song_quote,$(HEADER)) || { echo "$$line"; break; }; done)
ifneq ($(SONG_HEADER_CHECK),)
$(call song_fail,HEADER=$(HEADER) does not describe SONG's arrays: it lacks '$(SONG_HEADER_CHECK)')
endif
endif
endif # SONG_CHECKS
SONG_HEADER_CMD = $(if $(strip $(HEADER)),cat $(call song_quote,$(HEADER)),$(SONG_AWK) -v mode=header $(SONG_Q))
SONG_CONFIG_CMD = $(SONG_AWK) -v mode=config $(SONG_Q)

# An installed tree (no CMakeLists.txt two levels up) is not the user's to
# write into: the default output goes to the folder make was started from.
SONG_TOP := $(abspath $(SONG_MK_DIR)..)
ifeq ($(shell test -f $(call song_quote,$(SONG_TOP)/CMakeLists.txt) && echo yes),yes)
SONG_DEFAULT_OUT := $(SONG_TOP)/build/$(SONG_OUT_NAME)
else
SONG_DEFAULT_OUT := $(if $(PWD),$(PWD),$(CURDIR))/tallisk-$(SONG_OUT_NAME)
endif
OUT ?= $(SONG_DEFAULT_OUT)
SONG_OUT := $(if $(filter /%,$(firstword $(OUT))),$(OUT),$(CURDIR)/$(OUT))
SONG_OUT_Q := $(call song_quote,$(SONG_OUT))
