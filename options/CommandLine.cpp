/*
 * Turns a list of command-line arguments into one CConvertOptions, or into a single message that
 * says what is wrong. Parse walks the arguments in order: inputs go straight to a CArgumentReader,
 * while options are looked up in the kOptions table through Match, which also finds a value
 * attached with '='. The table row then names the reader's setter, which checks that one value and
 * stores it. Rules that involve several options wait for Finish, after the last argument, because
 * options may come in any order. Throughout, an empty string means success and the first error
 * ends the run.
 */
#include "options/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "convert/preview/TrackSelection.h"

namespace
{
// rfind with start position 0 can match only at the front, so the rest of a long argument is not
// searched. An argument shorter than the prefix gives false.
bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Turns the optional of CConversionOptions::ParseUnsigned into a flag and an out value. On failure
// value keeps what the caller put there, so the callers test the result before they look at the
// number.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    const std::optional<std::uint64_t> read = CConversionOptions::ParseUnsigned(text, max);
    if (read)
        value = *read;
    return read.has_value();
}

// Leaves value alone on failure, as ParseUnsigned above does. SetGridMs relies on the flag being
// tested first: its limits are compared only after the text was read as a number.
bool ParsePositive(const std::string& text, double& value)
{
    const std::optional<double> read = CConversionOptions::ParsePositive(text);
    if (read)
        value = *read;
    return read.has_value();
}

// One run through the arguments.
class CArgumentReader
{
public:
    // Keeps a reference, not a copy: the setters write straight into the caller's options, which
    // must outlive the reader. After an error the options hold whatever the arguments before it
    // had set.
    explicit CArgumentReader(CConvertOptions& options) : m_options(options) {}

    std::string SetOutput(const std::string& value)
    {
        // An empty name has to be refused here, because FinishBatch and Finish take an empty
        // m_output to mean that -o was not given. The other file and folder names follow the same
        // rule. A "-" passes.
        if (value.empty())
            return "option -o needs a file name";
        m_options.m_output = value;
        return {};
    }
    std::string SetWav(const std::string& value)
    {
        if (value.empty())
            return "option --wav needs a file name";
        m_options.m_wav = value;
        return {};
    }
    std::string SetCheck(const std::string& value)
    {
        if (value.empty())
            return "option --check needs a file name";
        // Catches an input that came before --check, as in 'song.mid --check a.c'. The opposite
        // order is caught in TakeInput, so both are needed.
        if (m_haveInput)
            return "option --check takes no other input file ('" + m_options.m_input + "')";
        m_options.m_action = CConvertOptions::EAction::kCheck;
        m_options.m_input = value;
        // Marks the input as taken without adding it to m_inputs, which holds plain arguments
        // only.
        m_haveInput = true;
        return {};
    }
    std::string SetBudget(const std::string& value)
    {
        std::uint64_t bytes = 0;
        if (!ParseUnsigned(value, UINT64_MAX, bytes))
            return "option --budget needs a number of bytes, not '" + value + "'";
        m_options.m_budget = bytes;
        return {};
    }
    std::string SetBpm(const std::string& value)
    {
        double bpm = 0;
        if (!ParsePositive(value, bpm))
            return "option --bpm needs a number of beats per minute above 0, not '" + value + "'";
        m_options.m_bpm = bpm;
        return {};
    }
    std::string SetTrack(const std::string& value)
    {
        std::uint64_t track = 0;
        if (!ParseUnsigned(value, 65535, track))
            return "option --track needs an array number from 0 to 65535, not '" + value + "'";
        // The limit of 65535 given to ParseUnsigned is the largest 16-bit value, so this cast
        // loses nothing. Raising the limit would need a wider field.
        m_options.m_track = static_cast<std::uint16_t>(track);
        return {};
    }
    std::string SetTracks(const std::string& value)
    {
        // CTrackSelection::Parse supplies the end of the message, and the option's name is put in
        // front of it here. An empty result counts as success, as with the setters.
        if (auto error = CTrackSelection::Parse(value, m_options.m_tracks); !error.empty())
            return "option --tracks " + error;
        return {};
    }
    // --report, --report=text or --report=json: value is what follows '='.
    std::string SetReport(const std::string& value)
    {
        if (value == "json")
            m_options.m_report = CConvertOptions::EReport::kJson;
        else if (value == "text")
            m_options.m_report = CConvertOptions::EReport::kText;
        else
            return "option --report takes 'text' or 'json', not '" + value + "'";
        return {};
    }
    std::string SetVoice(const std::string& value)
    {
        using EVoice = CConversionOptions::EVoice;
        // The text is compared with VoiceName of each rule, so the accepted spellings are defined
        // there. The message below, the kOptions row and the help text repeat them by hand and
        // must be changed along with them.
        for (EVoice voice : {EVoice::kLast, EVoice::kHighest, EVoice::kLowest})
            if (value == CConversionOptions::VoiceName(voice)) {
                m_options.m_conversion.m_voice = voice;
                return {};
            }
        return "option --voice takes 'last', 'highest' or 'lowest', not '" + value + "'";
    }
    std::string SetChannels(const std::string& value)
    {
        const std::string error =
            "option --channels needs channels from 1 to 16 such as '1,2,4-6', not '" + value + "'";
        const std::optional<std::uint16_t> channels = CConversionOptions::ParseChannels(value);
        if (!channels)
            return error;
        // Narrows the mask instead of replacing it, so --channels and --no-drums combine in either
        // order. With '1,10', bits 0 and 9 give 0x0201, and --no-drums leaves 0x0001. With '10'
        // alone nothing is left, which Finish reports.
        m_options.m_conversion.m_channels &= *channels;
        return {};
    }
    std::string SetNoDrums(const std::string&)
    {
        // Channels count from 1 and bits from 0, so channel 10 is bit 9. 1u << 9 is 0x0200; its
        // complement is an unsigned int, and the cast cuts it to the 16-bit mask 0xFDFF, which
        // clears that one bit.
        m_options.m_conversion.m_channels &= static_cast<std::uint16_t>(~(1u << 9));
        return {};
    }
    std::string SetTranspose(const std::string& value)
    {
        // The second argument bounds the size of the number on both sides, which gives the range
        // of -127 to 127 named in the message.
        const std::optional<int> transpose = CConversionOptions::ParseSigned(value, 127);
        if (!transpose)
            return "option --transpose needs a number of semitones from -127 to 127, not '" + value + "'";
        m_options.m_conversion.m_transpose = *transpose;
        return {};
    }
    std::string SetRange(const std::string& value)
    {
        const std::optional<CConversionOptions::CKeyRange> range = CConversionOptions::ParseRange(value);
        if (range) {
            // A range can fail in two ways, each with its own message: text that cannot be read as
            // LOW-HIGH falls through to the end, while a range that was read but cannot be used
            // stops here. '60-64' is of the second kind, being less than an octave wide.
            if (!CConversionOptions::IsUsableRange(*range))
                return "option --range needs keys from 1 to 127, at least an octave apart (such as 'C4-C6' or "
                       "'60-84'), not '" +
                       value + "'";
            // The casts come after the check for a usable range, whose keys go up to 127 and so
            // fit in eight bits.
            m_options.m_conversion.m_rangeLow = static_cast<std::uint8_t>(range->m_low);
            m_options.m_conversion.m_rangeHigh = static_cast<std::uint8_t>(range->m_high);
            return {};
        }
        return "option --range needs LOW-HIGH, keys from 1 to 127 or note names (such as 'C4-C6' or '60-84'), "
               "not '" +
               value + "'";
    }
    std::string SetRearticulate(const std::string&)
    {
        m_options.m_conversion.m_rearticulate = true;
        return {};
    }
    std::string SetType(const std::string& value)
    {
        using EType = CConversionOptions::EEntryType;
        // Works as in SetVoice: TypeName defines the accepted spellings, and a type of two words
        // such as 'signed char' has to arrive as one argument. Whether the type goes with
        // --progmem is left to Finish, since --progmem may come later.
        for (EType type : {EType::kChar, EType::kSignedChar, EType::kUnsignedChar, EType::kUint8})
            if (value == CConversionOptions::TypeName(type)) {
                m_options.m_conversion.m_type = type;
                return {};
            }
        return "option --type takes 'char', 'signed char', 'unsigned char' or 'uint8_t', not '" + value + "'";
    }
    std::string SetProgmem(const std::string&)
    {
        m_options.m_conversion.m_progmem = true;
        return {};
    }
    std::string SetPrefix(const std::string& value)
    {
        // The prefix becomes the front of a C identifier, so '4th' is refused for its digit and
        // 'my-song' for its hyphen, while '_song2' passes. The letters are listed instead of asked
        // of isalnum, which keeps the result independent of the locale.
        if (value.empty() || (value[0] >= '0' && value[0] <= '9') ||
            value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                std::string::npos)
            return "option --prefix needs the start of a C name: letters, digits and '_', not starting with a "
                   "digit, not '" +
                   value + "'";
        m_options.m_conversion.m_prefix = value;
        return {};
    }
    std::string SetStep(const std::string& value)
    {
        // Compares text, not numbers: '0.5' is accepted, but '.5' and '0.50' are not. All four
        // steps are powers of two and so exact as a float, which lets Finish compare m_step with
        // 0.25f directly.
        for (const char* step : {"0.125", "0.25", "0.5", "1"})
            if (value == step) {
                m_options.m_conversion.m_step = std::strtof(step, nullptr);
                return {};
            }
        return "option --step takes 0.125, 0.25, 0.5 or 1 beats, not '" + value + "'";
    }
    std::string SetGridMs(const std::string& value)
    {
        double ms = 0;
        // Below a microsecond the entry time would round to none.
        if (!ParsePositive(value, ms) || ms < 0.001 || ms > 60000)
            return "option --grid-ms needs a number of milliseconds from 0.001 to 60000, not '" + value + "'";
        m_options.m_conversion.m_gridMs = ms;
        return {};
    }
    std::string SetLoop(const std::string&)
    {
        m_options.m_conversion.m_loop = true;
        return {};
    }
    std::string SetWavLoops(const std::string& value)
    {
        std::uint64_t loops = 0;
        // The lower limit of 1 matters beyond this check: Finish tests m_wavLoops as a truth value
        // to learn whether the option was given.
        if (!ParseUnsigned(value, 1000, loops) || loops < 1)
            return "option --wav-loops needs a number of times from 1 to 1000, not '" + value + "'";
        m_options.m_conversion.m_wavLoops = static_cast<std::uint32_t>(loops);
        return {};
    }
    std::string SetChunks(const std::string& value)
    {
        if (value != "by-length" && value != "by-steps")
            return "option --chunks needs 'by-length' or 'by-steps', not '" + value + "'";
        // Only two spellings get this far, so one comparison decides: 'by-length' stores true,
        // 'by-steps' false.
        m_options.m_conversion.m_chunksByLength = value == "by-length";
        return {};
    }
    std::string SetFit(const std::string& value)
    {
        std::uint64_t bytes = 0;
        if (!ParseUnsigned(value, UINT64_MAX, bytes))
            return "option --fit needs a number of bytes, not '" + value + "'";
        m_options.m_conversion.m_fitBytes = bytes;
        return {};
    }
    std::string SetHeader(const std::string& value)
    {
        // Unlike -o, this option refuses '-'. With -d the same value is an extension instead of a
        // file name; FinishBatch checks that form, as -d may come later.
        if (value.empty() || value == "-")
            return "option --header needs a file name";
        m_options.m_header = value;
        return {};
    }
    std::string SetUsPerEntry(const std::string&)
    {
        m_options.m_usPerEntry = true;
        return {};
    }
    std::string SetOutDir(const std::string& value)
    {
        if (value.empty())
            return "option -d needs a folder name";
        m_options.m_outDir = value;
        return {};
    }
    std::string SetSuffix(const std::string& value)
    {
        // The suffix is put after NAME inside the output folder, so a '/' in it would lead to
        // another folder. A leading dot is not required: '_notes.c' passes.
        if (value.empty() || value.find('/') != std::string::npos)
            return "option --suffix needs an extension such as .h, not '" + value + "'";
        m_options.m_suffix = value;
        return {};
    }
    std::string SetFilesFrom(const std::string& value)
    {
        if (value.empty())
            return "option --files-from needs a file name";
        m_options.m_filesFrom = value;
        return {};
    }
    std::string SetJobs(const std::string& value)
    {
        std::uint64_t jobs = 0;
        // Zero is refused on its own, since ParseUnsigned is given only an upper limit. That limit
        // of 4096 also keeps the cast below within range.
        if (!ParseUnsigned(value, 4096, jobs) || jobs == 0)
            return "option --jobs needs a number of files from 1 to 4096, not '" + value + "'";
        m_options.m_jobs = static_cast<unsigned>(jobs);
        return {};
    }
    std::string SetPrefixFromName(const std::string&)
    {
        m_options.m_prefixFromName = true;
        return {};
    }
    std::string SetDepend(const std::string&)
    {
        m_options.m_depend = true;
        return {};
    }
    std::string SetDepFile(const std::string& value)
    {
        if (value.empty())
            return "option -MF needs a file name";
        // Naming a dependency file also asks for the dependencies, so -MF works without -M, and
        // the later checks need to look at m_depend alone. Giving both is allowed, because they
        // are separate rows with separate names.
        m_options.m_depend = true;
        m_options.m_depFile = value;
        return {};
    }
    std::string SetHelp(const std::string&)
    {
        m_options.m_action = CConvertOptions::EAction::kHelp;
        return {};
    }
    std::string SetVersion(const std::string&)
    {
        m_options.m_action = CConvertOptions::EAction::kVersion;
        return {};
    }

    // An argument that is no option.
    std::string TakeInput(const std::string& arg)
    {
        // An input after --check, as in '--check a.c song.mid'. SetCheck handles the other order.
        if (m_options.m_action == CConvertOptions::EAction::kCheck)
            return "option --check takes no other input file ('" + arg + "')";
        // More than one is for -d, which may come later.
        if (!m_haveInput)
            m_options.m_input = arg;
        // Holds every plain input, the first included, so that FinishBatch can refuse a second one
        // without -d and quote the first two.
        m_options.m_inputs.push_back(arg);
        m_haveInput = true;
        return {};
    }
    // An option that may be given only once.
    std::string Once(const std::string& name)
    {
        // Names are the m_name of the table row, not what was typed, so '-o a --output=b' counts
        // as a repeat and is reported as -o.
        for (const auto& s : m_seen)
            if (s == name)
                return "option " + name + " given more than once";
        m_seen.push_back(name);
        return {};
    }
    // To be called after the last argument. It is defined further down because it uses
    // FinishBatch, which is declared after this class.
    std::string Finish() const;

private:
    CConvertOptions& m_options;
    // Set by TakeInput and by SetCheck. m_inputs cannot stand in for it, because the file of
    // --check is not added there.
    bool m_haveInput = false;
    // Also read by Finish, which looks for "--type" to tell a type that was asked for from the
    // default one.
    std::vector<std::string> m_seen;
};

enum class EValue {
    kNone,     // --name
    kRequired, // --name VALUE, --name=VALUE; with a short name also -xVALUE
    kOptional, // --name or --name=VALUE
};

// One row ties the spellings of an option to its setter. A new option needs more than a row: the
// help text is a separate constant, and Finish lists by hand the options that --check and
// --us-per-entry refuse.
struct COption
{
    const char* m_name;     // the spelling shown in messages
    const char* m_longName; // nullptr: none besides m_name
    EValue m_value;
    const char* m_valueKind; // kRequired: "a file name" or "a number", for a missing value;
                             // kOptional: the value of the option alone
    bool m_endsParsing;      // --help and --version: later arguments no longer matter
    // All setters share this signature so that one pointer type fits every row. Those of kNone
    // options are passed an empty string and ignore it.
    std::string (CArgumentReader::*m_set)(const std::string& value);
};

// Every option of tallisk-convert. A short m_name ("-o", "-MF") that takes a
// value is also written with its value attached ("-oOUT"); a longer short
// name comes before its own start ("-MF" before "-M").
const COption kOptions[] = {
    {"-o", "--output", EValue::kRequired, "a file name", false, &CArgumentReader::SetOutput},
    {"--report", nullptr, EValue::kOptional, "text", false, &CArgumentReader::SetReport},
    {"--budget", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetBudget},
    {"--wav", nullptr, EValue::kRequired, "a file name", false, &CArgumentReader::SetWav},
    {"--bpm", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetBpm},
    {"--track", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetTrack},
    {"--tracks", nullptr, EValue::kRequired, "a list of arrays", false, &CArgumentReader::SetTracks},
    {"--voice", nullptr, EValue::kRequired, "'last', 'highest' or 'lowest'", false, &CArgumentReader::SetVoice},
    {"--channels", nullptr, EValue::kRequired, "a list of channels", false, &CArgumentReader::SetChannels},
    {"--no-drums", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetNoDrums},
    {"--transpose", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetTranspose},
    {"--range", nullptr, EValue::kRequired, "LOW-HIGH", false, &CArgumentReader::SetRange},
    {"--rearticulate", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetRearticulate},
    {"--type", nullptr, EValue::kRequired, "'char', 'signed char', 'unsigned char' or 'uint8_t'", false,
     &CArgumentReader::SetType},
    {"--progmem", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetProgmem},
    {"--prefix", nullptr, EValue::kRequired, "a name", false, &CArgumentReader::SetPrefix},
    {"--step", nullptr, EValue::kRequired, "0.125, 0.25, 0.5 or 1", false, &CArgumentReader::SetStep},
    {"--grid-ms", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetGridMs},
    {"--loop", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetLoop},
    {"--wav-loops", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetWavLoops},
    {"--fit", nullptr, EValue::kRequired, "a number", false, &CArgumentReader::SetFit},
    {"--chunks", nullptr, EValue::kRequired, "'by-length' or 'by-steps'", false, &CArgumentReader::SetChunks},
    {"--us-per-entry", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetUsPerEntry},
    {"--header", nullptr, EValue::kRequired, "a file name", false, &CArgumentReader::SetHeader},
    {"--check", nullptr, EValue::kRequired, "a file name", false, &CArgumentReader::SetCheck},
    {"-d", "--output-dir", EValue::kRequired, "a folder name", false, &CArgumentReader::SetOutDir},
    {"--suffix", nullptr, EValue::kRequired, "an extension", false, &CArgumentReader::SetSuffix},
    {"--files-from", nullptr, EValue::kRequired, "a file name", false, &CArgumentReader::SetFilesFrom},
    {"-j", "--jobs", EValue::kRequired, "a number", false, &CArgumentReader::SetJobs},
    {"--prefix-from-name", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetPrefixFromName},
    {"-MF", nullptr, EValue::kRequired, "a file name", false, &CArgumentReader::SetDepFile},
    {"-M", nullptr, EValue::kNone, nullptr, false, &CArgumentReader::SetDepend},
    {"--help", nullptr, EValue::kNone, nullptr, true, &CArgumentReader::SetHelp},
    {"--version", nullptr, EValue::kNone, nullptr, true, &CArgumentReader::SetVersion},
};

// How an argument spells an option.
enum class EMatch { kNo, kAlone, kAttached };

// Tells how arg spells this option. attached is written only together with kAttached, so in Parse
// the value stays empty while the rows before the right one are tried.
EMatch Match(const COption& option, const std::string& arg, std::string& attached)
{
    // The second character separates '-o' from '--report'. A long argument such as '--output'
    // cannot enter the short branch, as its second character is a hyphen.
    const bool isShort = option.m_name[1] != '-';
    if (isShort && StartsWith(arg, option.m_name)) {
        if (arg.size() == std::strlen(option.m_name))
            return EMatch::kAlone;
        // A short option without a value accepts no further letters, so '-Mx' does not count as -M
        // and ends up as an unknown option.
        if (option.m_value == EValue::kNone)
            return EMatch::kNo;
        attached = arg.substr(2);
        return EMatch::kAttached;
    }
    // A short m_name was dealt with above, so it is replaced by nullptr and only the long name is
    // tried, if there is one. For a row like '--report' it is the other way round: m_longName is
    // nullptr.
    for (const char* name : {option.m_longName, isShort ? nullptr : option.m_name}) {
        if (!name)
            continue;
        if (arg == name)
            return EMatch::kAlone;
        // The '=' is part of the comparison, so '--wav-loops=3' is not mistaken for --wav. For
        // '--jobs=4' the value starts at 6 + 1 = 7 and is '4'. An option of kind kNone does not
        // match with '=', so '--loop=1' is unknown.
        if (option.m_value != EValue::kNone && StartsWith(arg, (std::string(name) + "=").c_str())) {
            attached = arg.substr(std::strlen(name) + 1);
            return EMatch::kAttached;
        }
    }
    return EMatch::kNo;
}

// The options of many files at once, -d, and the Make dependencies.
std::string FinishBatch(const CConvertOptions& o, bool haveInput)
{
    // Without -d there is one input and one output, and the options that only make sense for many
    // files are refused. This branch returns by itself; everything below it is about -d.
    if (o.m_outDir.empty()) {
        if (o.m_inputs.size() > 1)
            return "more than one input file ('" + o.m_inputs[0] + "' and '" + o.m_inputs[1] + "')";
        // The first option found set is the one named in the message. The first element spells out
        // std::pair so that the element type can be deduced, which lets the others be plain
        // braces.
        for (const auto& [set, name] : {std::pair{o.m_suffix != ".c", "--suffix"},
                                        {!o.m_filesFrom.empty(), "--files-from"},
                                        {o.m_jobs.has_value(), "--jobs"}})
            if (set)
                return std::string("option ") + name + " needs -d";
        // The dependency line needs a file name before the colon, so '-' for standard output is
        // treated like no -o at all.
        if (o.m_depend && (o.m_output.empty() || o.m_output == "-"))
            return std::string("option ") + (o.m_depFile.empty() ? "-M" : "-MF") +
                   " needs -o OUT or -d OUTDIR: the dependency line names the output";
        // By default the rule goes to OUT with the extension .d, which for 'song.d' is the output
        // itself. The size test comes first because size() - 2 would wrap around for a shorter
        // name.
        if (o.m_depend && o.m_depFile.empty() && o.m_output.size() > 2 &&
            o.m_output.compare(o.m_output.size() - 2, 2, ".d") == 0)
            return "option -M would write its rule over the output: name another file with -MF";
        return {};
    }
    // These options concern a single output, preview or printed number, which has no meaning for a
    // whole folder of files.
    if (!o.m_output.empty() || !o.m_wav.empty() || o.m_bpm || o.m_track || o.m_usPerEntry)
        return "option -d takes none of -o, --wav, --bpm, --track and --us-per-entry";
    if (o.m_conversion.m_fitBytes)
        return "option --fit converts one file at a time: it takes no -d";
    if (!haveInput && o.m_filesFrom.empty())
        return "no input file";
    // Each output is named after its input, which '-' cannot provide. A '-' given to --files-from
    // is not affected: it names the list, not an input.
    for (const auto& input : o.m_inputs)
        if (input == "-")
            return "option -d needs named input files: standard input has no name (use -o)";
    // With -d the value is added to each output's NAME, so '.h' passes while 'song.h' and './h' do
    // not. The test for empty must come first, as front() needs at least one character.
    if (!o.m_header.empty() && (o.m_header.front() != '.' || o.m_header.find('/') != std::string::npos))
        return "option --header with -d needs an extension such as .h, not '" + o.m_header + "'";
    return {};
}

// Checks the options against each other once all are known. Parse skips it after --help and
// --version, which therefore need no input file. The order of the checks decides which message is
// shown when several apply.
std::string CArgumentReader::Finish() const
{
    const CConvertOptions& o = m_options;
    const CConversionOptions& c = o.m_conversion;
    // Limited to conversions so that --check can answer with its own message: '--check a.c --jobs
    // 2' says that --check takes no other options, not that --jobs needs -d.
    if (o.m_action == CConvertOptions::EAction::kConvert)
        if (auto error = FinishBatch(o, m_haveInput); !error.empty())
            return error;
    if (o.m_action == CConvertOptions::EAction::kCheck) {
        // Finds other options by comparing each field with its default; IsDefault covers the whole
        // conversion group. A field added to CConvertOptions has to be added here, or --check will
        // accept its option silently.
        if (!o.m_output.empty() || o.m_report != CConvertOptions::EReport::kNone || o.m_budget || !o.m_wav.empty() ||
            o.m_bpm || o.m_track || !o.m_tracks.empty() || o.m_usPerEntry || !c.IsDefault() || !o.m_outDir.empty() ||
            !o.m_filesFrom.empty() || o.m_jobs || o.m_depend || o.m_prefixFromName || o.m_suffix != ".c" ||
            !o.m_header.empty())
            return "option --check takes no other options";
        return {};
    }
    if (!m_haveInput && o.m_filesFrom.empty())
        return "no input file";
    if (o.m_prefixFromName && !c.m_prefix.empty())
        return "options --prefix and --prefix-from-name cannot be given together";
    if (c.m_channels == 0)
        return "options --channels and --no-drums leave no channel to convert";
    // The type by itself cannot show whether the user chose it, since char is also the default.
    // Hence the look into m_seen: '--progmem' alone passes, while '--progmem --type char' is
    // refused.
    if (c.m_progmem &&
        (c.m_type == CConversionOptions::EEntryType::kChar ||
         c.m_type == CConversionOptions::EEntryType::kSignedChar) &&
        std::find(m_seen.begin(), m_seen.end(), "--type") != m_seen.end())
        return "option --progmem takes --type 'unsigned char' or 'uint8_t' only";
    if (c.m_gridMs && c.m_step != 0.25f)
        return "options --step and --grid-ms cannot be given together";
    if (c.m_gridMs && o.m_bpm)
        return "option --bpm does not apply with --grid-ms, whose entries last N milliseconds at any tempo";
    if (c.m_wavLoops && (o.m_wav.empty() || !c.m_loop))
        return "option --wav-loops needs --wav and --loop";
    // Has to come before the last checks: returning here is what lets '--us-per-entry --bpm 90'
    // pass without --wav.
    if (o.m_usPerEntry) {
        // It prints the entry time of the conversion that the conversion
        // options ask for, and writes nothing else.
        if (!o.m_output.empty() || o.m_report != CConvertOptions::EReport::kNone || o.m_budget || !o.m_wav.empty() ||
            o.m_track || !o.m_tracks.empty() || !o.m_header.empty() || o.m_depend)
            return "option --us-per-entry takes no other options but --bpm and the conversion options";
        return {};
    }
    if (o.m_track && !o.m_tracks.empty())
        return "options --track and --tracks cannot be given together";
    if (!o.m_tracks.empty() && o.m_wav.empty())
        return "option --tracks needs --wav";
    // --bpm is accepted with --header as well as --wav, because the header states the microseconds
    // per entry, which depend on the tempo. --track only selects what the preview plays, so a
    // header is not enough for it.
    if (((o.m_bpm && o.m_header.empty()) || o.m_track) && o.m_wav.empty())
        return std::string("option ") + (o.m_bpm ? "--bpm" : "--track") + " needs --wav";
    return {};
}
} // namespace

namespace
{
// The text of --help.
constexpr const char kUsageText[] = "Usage: tallisk-convert [OPTION]... FILE\n"
                                    "       tallisk-convert -d OUTDIR [OPTION]... FILE...\n"
                                    "       tallisk-convert --check FILE.c\n"
                                    "Convert the Standard MIDI File FILE into C source text: a const char array\n"
                                    "for every track that plays notes, one entry per quarter beat, each followed\n"
                                    "by its length.\n"
                                    "\n"
                                    "With FILE -, read standard input. The text goes to standard output or to OUT.\n"
                                    "\n"
                                    "  -o, --output OUT     write the text to OUT; OUT is replaced only once the\n"
                                    "                       whole text is written, so it is never left half-written\n"
                                    "      --report         also write a report of what the arrays kept and lost\n"
                                    "                       to standard error\n"
                                    "      --report=json    the same report as JSON\n"
                                    "      --budget BYTES   warn, and exit with 3, when the arrays together take\n"
                                    "                       more than BYTES bytes\n"
                                    "      --wav OUT.wav    also write an audio preview of the arrays as a tone\n"
                                    "                       generator plays them: square waves, 0 is silence\n"
                                    "      --bpm N          play the preview at N beats per minute instead of the\n"
                                    "                       file's first tempo\n"
                                    "      --track N        play only the array TrackN\n"
                                    "      --tracks LIST    play only these arrays together, such as 0,1,2, as a\n"
                                    "                       player of several voices sounds them\n"
                                    "      --header FILE.h  also write a C header that declares the arrays, with\n"
                                    "                       each array's entries and loop, the number of arrays\n"
                                    "                       and the microseconds per entry as constants\n"
                                    "      --us-per-entry   print only the microseconds that one entry lasts (its\n"
                                    "                       step, of --step, --grid-ms or --fit, at the file's\n"
                                    "                       first tempo or --bpm) and write no text\n"
                                    "\n"
                                    "Conversion options (without them the text is the plain conversion):\n"
                                    "      --voice RULE     which held key sounds: last (the latest started, the\n"
                                    "                       default), highest or lowest\n"
                                    "      --channels LIST  convert only the notes of these channels, 1 to 16,\n"
                                    "                       such as 1,2,4-6\n"
                                    "      --no-drums       leave out channel 10\n"
                                    "      --transpose N    move every key by N semitones, -127 to 127\n"
                                    "      --range LOW-HIGH fold every key by octaves into LOW-HIGH, keys or note\n"
                                    "                       names (C4 is 60), such as C4-C6\n"
                                    "      --rearticulate   silence the entry before a repeated note\n"
                                    "      --type TYPE      the arrays' type: char (the default), 'signed char',\n"
                                    "                       'unsigned char' or uint8_t\n"
                                    "      --progmem        keep the arrays in AVR program memory (PROGMEM)\n"
                                    "      --prefix NAME    name the arrays NAMETrackN, NAMETrackLengthN\n"
                                    "      --step BEATS     beats per entry: 0.125, 0.25 (the default), 0.5 or 1\n"
                                    "      --grid-ms N      one entry every N milliseconds, following the tempo\n"
                                    "      --loop           write each array's loop points as TrackLoopN\n"
                                    "      --wav-loops K    play each loop K times in the --wav preview\n"
                                    "      --fit BYTES      the most faithful conversion whose arrays fit in BYTES\n"
                                    "      --chunks=by-length  pass over chunks of unknown types by their length\n"
                                    "                       (by-steps, the default: four bytes at a time)\n"
                                    "\n"
                                    "      --check FILE.c   check a converted text, hand edits included: every\n"
                                    "                       TrackN array against its TrackLengthN line, and every\n"
                                    "                       entry against the array's type\n"
                                    "\n"
                                    "Many files at once:\n"
                                    "  -d, --output-dir OUTDIR  convert every FILE into OUTDIR/NAME.c, NAME the\n"
                                    "                       file's name without its extension; each output is\n"
                                    "                       replaced whole, as with -o\n"
                                    "      --suffix EXT     write OUTDIR/NAME followed by EXT instead of .c\n"
                                    "      --files-from LIST  also convert the files named in LIST, one a line\n"
                                    "                       (LIST - is standard input)\n"
                                    "  -j, --jobs N         convert N files at a time (default: one per processor)\n"
                                    "      --prefix-from-name  name each file's arrays after the file\n"
                                    "      --header EXT     also write each output's header as OUTDIR/NAME\n"
                                    "                       followed by EXT, such as .h\n"
                                    "  -M                   also write a Make dependency line 'OUT: FILE' into\n"
                                    "                       OUT with the extension .d (with -o OUT or -d)\n"
                                    "  -MF DEP              write the dependency lines into DEP instead\n"
                                    "\n"
                                    "      --help           show this help and exit\n"
                                    "      --version        show the version and exit\n"
                                    "\n"
                                    "Exit status: 0 on success; 1 when FILE cannot be read, an output cannot be\n"
                                    "written, or --check finds a problem; 2 on bad usage; 3 when the arrays\n"
                                    "exceed the --budget.\n";
} // namespace

const char* CCommandLine::UsageText()
{
    return kUsageText;
}

// Returns an empty string on success. The options are reset first, so nothing remains from an
// earlier call; after an error they are partly filled and should not be used.
std::string CCommandLine::Parse(const std::vector<std::string>& args, CConvertOptions& options)
{
    options = CConvertOptions{};
    CArgumentReader reader(options);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone '-' is an input, standard input, although it starts like an option. After '--'
        // everything is an input, so a file named '-x.mid' can be given, and so can a second '--'.
        if (optionsEnded || arg == "-" || !StartsWith(arg, "-")) {
            if (auto error = reader.TakeInput(arg); !error.empty())
                return error;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const COption* option = nullptr;
        std::string value;
        EMatch match = EMatch::kNo;
        // The first row that matches wins, and the break keeps its kind in match for the steps
        // below. If no row matches, option stays nullptr.
        for (const COption& row : kOptions)
            if ((match = Match(row, arg, value)) != EMatch::kNo) {
                option = &row;
                break;
            }
        if (!option)
            return "unknown option '" + arg + "'";
        if (match == EMatch::kAlone && option->m_value == EValue::kRequired) {
            // Must be tested before ++i, or a required value missing at the end would be read past
            // the last argument. '-o' as the last argument gives 'option -o needs a file name'.
            if (i + 1 == args.size())
                return std::string("option ") + option->m_name + " needs " + option->m_valueKind;
            // Takes the next argument as it stands, even if it starts with a hyphen, so
            // '--transpose -12' and '-o -' work. Moving i also keeps the loop from seeing the
            // value as an argument of its own.
            value = args[++i];
        } else if (match == EMatch::kAlone && option->m_value == EValue::kOptional)
            value = option->m_valueKind;
        // Comes before the setter, so a repeated option is refused before its second value can
        // replace the first.
        if (!option->m_endsParsing)
            if (auto error = reader.Once(option->m_name); !error.empty())
                return error;
        if (auto error = (reader.*option->m_set)(value); !error.empty())
            return error;
        // Later arguments are not looked at, but earlier ones already were: '--help --bogus' shows
        // the help, while '--bogus --help' reports an unknown option.
        if (option->m_endsParsing)
            return {};
    }
    return reader.Finish();
}
