// Writes the man page of tessavore, from the same option table and exit codes as its --help:
// tessavore-manpage OUTPUT.1 VERSION

#include "AppCommandLine.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: tessavore-manpage OUTPUT.1 VERSION" << std::endl;
        return 2;
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    if (! output.replaceWithText (tessavore::app::manPage (juce::String::fromUTF8 (argv[2])), false, false, "\n"))
    {
        std::cerr << "tessavore-manpage: cannot write " << output.getFullPathName() << std::endl;
        return 8;
    }

    return 0;
}
