#pragma once

#include "JackClientSettings.h"

#include <state/StartingState.h>

namespace tessavore::app
{
/** The audio systems the application runs on. */
enum class Driver
{
    automatic, // JACK when a server runs, ALSA otherwise
    jack,
    alsa
};

struct AppOptions
{
    bool showHelp = false;
    bool showVersion = false;
    bool headless = false;
    Driver driver = Driver::automatic;
    JackClientSettings jack;
    render::StartingState startingState;
};

/** Exit codes of the application, as --help and the man page list them. */
namespace exitCodes
{
inline constexpr int success = 0;
inline constexpr int internalError = static_cast<int> (render::ExitCode::internalError);
inline constexpr int usage = static_cast<int> (render::ExitCode::usage);
inline constexpr int badStateFile = static_cast<int> (render::ExitCode::badStateFile);
inline constexpr int noAudioDevice = 10;
inline constexpr int serverStopped = 11;
} // namespace exitCodes

/** Parses the arguments after the program name; relative paths are resolved against
    workingDirectory. Throws render::RenderFailure with ExitCode::usage on any mistake. */
AppOptions parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory);

/** Usage, options and exit codes, as printed by --help. */
juce::String helpText();

/** The same as a man page (roff), for the version given. */
juce::String manPage (const juce::String& version);
} // namespace tessavore::app
