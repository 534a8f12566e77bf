#pragma once

#include <juce_core/juce_core.h>

namespace tessavore::render
{
/** Process exit codes of tessavore-render; each kind of failure has its own. */
enum class ExitCode : int
{
    success = 0,
    internalError = 1,
    usage = 2,
    parameterOutOfRange = 3,
    unreadableInput = 4,
    unsupportedChannelCount = 5,
    badStateFile = 6,
    outputRefused = 7,
    writeFailed = 8,
    badAutomationFile = 9,
    interrupted = 130
};

/** Why a render stopped: the exit code and a one-line message for stderr. */
struct RenderFailure
{
    ExitCode code;
    juce::String message;
};

/** A path as messages show it: in single quotes. */
inline juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

/** The table printed by --help and documented in docs/RENDER.md. */
inline constexpr const char* exitCodeTable =
    "Exit codes:\n"
    "  0    success\n"
    "  1    internal error (a bug; please report it)\n"
    "  2    bad command line: unknown option, missing or non-numeric value, bad --block, --bit-depth,\n"
    "       --quality or --jobs, an output extension no format writes, or a bit depth the output's\n"
    "       format cannot hold\n"
    "  3    parameter value outside its range\n"
    "  4    input audio missing, unreadable, truncated or damaged, or not WAV, AIFF, FLAC, Ogg Vorbis or MP3\n"
    "  5    input has more than two channels\n"
    "  6    state or preset file missing, unreadable or malformed\n"
    "  7    output refused: it is the input, already exists (without --overwrite), or two outputs collide\n"
    "  8    an output could not be written (missing folder, no permission, disk full)\n"
    "  9    automation file missing, unreadable or malformed (the message names the line)\n"
    "  130  interrupted (SIGINT/SIGTERM); no output was written\n"
    "A batch (--out-dir) exits with the worst of its files' codes: 130, then 1, then the highest.\n";
} // namespace tessavore::render
