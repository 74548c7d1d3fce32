# Reads a text that tallisk-convert wrote and checks a player's request
# against it, for players/song.mk. The arrays are found by their
# declarations, whatever the options that wrote them:
#
#   const TYPE PREFIXTrackN[] [PROGMEM]={...};
#   const int PREFIXTrackLengthN[]={n};
#   const int PREFIXTrackLoopN[]={start,end};       (--loop)
#
# awk -f song.awk -v mode=MODE -v song=NAME -v tracks=0,1,2 -v prefix=P
#     -v max=4 -v loops=K -v us=125000 -v usexact=125000 -v entries=M FILE.c
#
#   mode=check   prints "ok", or one line naming the first problem
#   mode=header  prints the arrays' header, as tallisk-convert --header
#                writes it, for the arrays named PREFIX...
#   mode=config  prints the request as C macros (see song.mk)
#
# tracks is a comma-separated list of array numbers; loops and entries are
# empty when not given. song is the name that messages and the header's
# first line show.

function Fail(message) {
    print message
    failed = 1
    exit 1
}

function StripComments(text,    out, at, end) {
    out = ""
    while ((at = index(text, "/*")) > 0) {
        out = out substr(text, 1, at - 1) " "
        text = substr(text, at + 2)
        end = index(text, "*/")
        if (end == 0)
            return out
        text = substr(text, end + 2)
    }
    return out text
}

function Trim(s) {
    gsub(/^[ \t\r\n]+|[ \t\r\n]+$/, "", s)
    return s
}

# One declaration "const ... NAME[] ...={...}": records it by kind.
function Declaration(decl,    key, open, head, body, name, type, kind, number, stem, n, items, i, count) {
    open = index(decl, "[")
    head = Trim(substr(decl, 1, open - 1))
    sub(/^const[ \t\r\n]+/, "", head)
    if (!match(head, /[A-Za-z_][A-Za-z0-9_]*$/))
        return
    name = substr(head, RSTART)
    type = Trim(substr(head, 1, RSTART - 1))
    body = substr(decl, index(decl, "{") + 1)
    sub(/}[^}]*$/, "", body)
    if (match(name, /TrackLength[0-9]+$/))
        kind = "length"
    else if (match(name, /TrackLoop[0-9]+$/))
        kind = "loop"
    else if (match(name, /Track[0-9]+$/))
        kind = "array"
    else
        return
    stem = substr(name, 1, RSTART - 1)
    number = substr(name, RSTART)
    sub(/^Track(Length|Loop)?/, "", number)
    number = number + 0
    if (!(stem in prefixes)) {
        prefixes[stem] = 1
        prefixOrder[++prefixCount] = stem
    }
    key = stem SUBSEP number
    if (kind == "array") {
        if (!(key in arrayType))
            order[stem, ++arrayCount[stem]] = number
        arrayType[key] = type
        arrayFlash[key] = decl ~ /\][ \t\r\n]*PROGMEM/
        n = split(body, items, ",")
        count = 0
        for (i = 1; i <= n; ++i)
            if (Trim(items[i]) != "")
                ++count
        arrayEntries[key] = count
    } else if (kind == "loop") {
        n = split(body, items, ",")
        if (n != 2 || Trim(items[1]) !~ /^[0-9]+$/ || Trim(items[2]) !~ /^[0-9]+$/)
            Fail(song ": " name " does not hold two entry numbers")
        loopStart[key] = Trim(items[1]) + 0
        loopEnd[key] = Trim(items[2]) + 0
    } else
        hasLength[key] = 1
}

function Scan(text,    decl) {
    while (match(text, /const[ \t\r\n]+[A-Za-z_][A-Za-z0-9_ \t\r\n]*\[\][^={;]*=[ \t\r\n]*\{[^}]*\}/)) {
        decl = substr(text, RSTART, RLENGTH)
        text = substr(text, RSTART + RLENGTH)
        Declaration(decl)
    }
}

# "song_Track0, song_Track1" for the arrays of one prefix.
function ArrayNames(stem,    i, names) {
    names = ""
    for (i = 1; i <= arrayCount[stem]; ++i)
        names = names (i > 1 ? ", " : "") stem "Track" order[stem, i]
    return names
}

function AllArrayNames(    i, names, n) {
    names = ""
    n = 0
    for (i = 1; i <= prefixCount; ++i)
        if (arrayCount[prefixOrder[i]] > 0)
            names = names (n++ ? ", " : "") ArrayNames(prefixOrder[i])
    return names
}

function Check(    n, list, i, seen, key, anyLoop) {
    if (arrayCount[prefix] == 0) {
        if (AllArrayNames() == "")
            Fail(song ": the text holds no array (const ... TrackN[]={...};)")
        if (prefix == "")
            Fail(song ": no array is named TrackN; the text's arrays are " AllArrayNames() \
                 ": give their prefix with PREFIX=NAME")
        Fail("PREFIX=" prefix ": no array of " song " is named " prefix "TrackN; its arrays are " AllArrayNames())
    }
    n = split(tracks, list, ",")
    if (n == 0)
        Fail("TRACKS is empty: give the numbers N of the arrays to play, such as TRACKS=0,1")
    if (n > max + 0)
        Fail("TRACKS=" tracks ": " n " voices, but this player plays at most " max)
    for (i = 1; i <= n; ++i) {
        if (list[i] !~ /^[0-9]+$/)
            Fail("TRACKS=" tracks ": '" list[i] "' is not an array number")
        list[i] = list[i] + 0
        if (list[i] in seen)
            Fail("TRACKS=" tracks ": array " list[i] " is given twice")
        seen[list[i]] = 1
        key = prefix SUBSEP list[i]
        if (!(key in arrayType))
            Fail("TRACKS=" tracks ": " song " has no array " prefix "Track" list[i] "; its arrays are " \
                 ArrayNames(prefix))
        if (key in loopStart)
            anyLoop = 1
    }
    if (loops != "" && !anyLoop)
        Fail("LOOPS=" loops ": " song " has no loop line (" prefix "TrackLoopN) for the arrays played;" \
             " convert the song with tallisk-convert --loop")
}

function Guard(name,    out, i, c) {
    sub(/\.[Hh]$/, "", name)
    out = ""
    for (i = 1; i <= length(name); ++i) {
        c = substr(name, i, 1)
        out = out (c ~ /[A-Za-z0-9]/ ? toupper(c) : "_")
    }
    return out
}

function Header(    i, key, n, uint8, flash, list) {
    uint8 = 0
    flash = 0
    for (i = 1; i <= arrayCount[prefix]; ++i) {
        key = prefix SUBSEP order[prefix, i]
        if (arrayType[key] == "uint8_t")
            uint8 = 1
        if (arrayFlash[key])
            flash = 1
    }
    printf "/* Arrays of %s, written by tallisk-convert --header */\n", song
    printf "#ifndef TALLISK_SONG_%s_H\n#define TALLISK_SONG_%s_H\n", Guard(header), Guard(header)
    if (uint8)
        print "#include <stdint.h>"
    if (flash)
        print "#include <avr/pgmspace.h>"
    print "#ifdef __cplusplus\nextern \"C\" {\n#endif"
    for (i = 1; i <= arrayCount[prefix]; ++i) {
        n = order[prefix, i]
        key = prefix SUBSEP n
        printf "extern const %s %sTrack%d[]%s;\n", arrayType[key], prefix, n, arrayFlash[key] ? " PROGMEM" : ""
        printf "extern const int %sTrackLength%d[];\n", prefix, n
        if (key in loopStart)
            printf "extern const int %sTrackLoop%d[];\n", prefix, n
    }
    print "#ifdef __cplusplus\n}\n#endif"
    list = ""
    for (i = 1; i <= arrayCount[prefix]; ++i) {
        n = order[prefix, i]
        key = prefix SUBSEP n
        printf "#define %sTrackEntries%d %d\n", prefix, n, arrayEntries[key]
        if (key in loopStart) {
            printf "#define %sTrackLoopStart%d %d\n", prefix, n, loopStart[key]
            printf "#define %sTrackLoopEnd%d %d\n", prefix, n, loopEnd[key]
        }
        list = list (i > 1 ? " " : "") "X(" n ")"
    }
    printf "#define %sTrackCount %d\n", prefix, arrayCount[prefix]
    printf "#define %sTrackList(X) %s\n", prefix, list
    printf "#define %sUsPerEntry %sUL\n", prefix, us
    printf "#define %sUsPerEntryExact %s\n", prefix, usexact ~ /\./ ? usexact : usexact ".0"
    print "#endif"
}

function Config(    n, list, i, key, voices) {
    n = split(tracks, list, ",")
    print "/* What the player was asked to play, written by players/song.mk */"
    print "#ifndef TALLISK_CONFIG_H\n#define TALLISK_CONFIG_H"
    printf "#define TALLISK_PREFIX %s\n", prefix
    printf "#define TALLISK_VOICES %d\n", n
    voices = ""
    for (i = 1; i <= n; ++i) {
        key = prefix SUBSEP (list[i] + 0)
        voices = voices (i > 1 ? " " : "") sprintf("X(%d, %d, %d, %d)", i - 1, list[i] + 0, \
                 flashOverride != "" ? flashOverride + 0 : arrayFlash[key], (key in loopStart))
    }
    print "/* X(voice, N of PREFIXTrackN, in flash, has a loop) for every voice */"
    printf "#define TALLISK_VOICE_LIST(X) %s\n", voices
    if (usfromheader)
        printf "#define TALLISK_US_PER_ENTRY %sUsPerEntry /* the header's */\n", prefix
    else
        printf "#define TALLISK_US_PER_ENTRY %sUL\n", us
    if (entries != "")
        printf "#define TALLISK_ENTRIES %sUL\n", entries
    if (loops != "")
        printf "#define TALLISK_LOOPS %sUL /* 0: the loops repeat for ever */\n", loops
    print "#endif"
}

{ text = text $0 "\n" }

END {
    if (failed)
        exit 1
    sub(/.*\//, "", song)
    Scan(StripComments(text))
    Check()
    if (mode == "check")
        print "ok"
    else if (mode == "header")
        Header()
    else if (mode == "config")
        Config()
}
