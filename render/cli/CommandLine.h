#pragma once

#include "core/RenderOptions.h"

namespace tessavore::render
{
inline constexpr int maximumBlockSize = 65536;
inline constexpr int maximumJobs = 64;

/** One option as --help and the man page describe it. */
struct CommandLineOption
{
    const char* name; // "--frequency"
    const char* argument; // "HZ"; nullptr for an option that takes no value
    const char* description; // lines separated by '\n'
};

/** Ends the options: every argument after it is a path. */
inline constexpr const char* endOfOptions = "--";

/** Every option the parser knows, in the order --help lists them. */
juce::Span<const CommandLineOption> commandLineOptions();

/** The option of that name, or nullptr. */
const CommandLineOption* findOption (const juce::String& name);

/** Parses the arguments after the program name; relative paths are resolved against
    workingDirectory. Throws RenderFailure with ExitCode::usage on any mistake. */
RenderOptions parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory);

/** Usage, options and the exit code table, as printed by --help. */
juce::String helpText();

/** The same as a man page (roff), for the version given. */
juce::String manPage (const juce::String& version);
} // namespace tessavore::render
