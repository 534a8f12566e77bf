#pragma once

#include "core/RenderOptions.h"

namespace tessavore::render
{
inline constexpr int maximumBlockSize = 65536;
inline constexpr int maximumJobs = 64;

/** Parses the arguments after the program name; relative paths are resolved against
    workingDirectory. Throws RenderFailure with ExitCode::usage on any mistake. */
RenderOptions parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory);

/** Usage, options and the exit code table, as printed by --help. */
juce::String helpText();
} // namespace tessavore::render
