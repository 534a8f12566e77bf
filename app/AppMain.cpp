// tessavore: the TESSAVORE processor and editor as an application, live on JACK or ALSA.

#include "LiveSession.h"

#include <alsa/asoundlib.h>

#include <csignal>
#include <iostream>

namespace
{
extern "C"
{
    static void requestStop (int signalNumber)
    {
        tessavore::app::LiveSession::requestStop();
        // A second signal ends the program at once.
        std::signal (signalNumber, SIG_DFL);
    }

    // alsa-lib prints its failures on stderr itself, such as the missing sequencer of a machine
    // without MIDI, which JUCE's device manager opens for its MIDI device list; JUCE reports the
    // failures that matter in its own words.
    static void ignoreAlsaMessage (const char*, int, const char*, int, const char*, ...) {}
}

/** A JUCE application, so that JUCE treats the process as its own (it then handles X errors
    itself, as a plug-in inside a host must not). */
class TessavoreApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "tessavore"; }
    const juce::String getApplicationVersion() override { return TESSAVORE_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        snd_lib_error_set_handler (ignoreAlsaMessage);
        std::signal (SIGINT, requestStop);
        std::signal (SIGTERM, requestStop);

        try
        {
            if (const auto exitCode = run (getCommandLineParameterArray()))
                end (*exitCode);
        }
        catch (const tessavore::render::RenderFailure& failure)
        {
            std::cerr << "tessavore: " << failure.message << std::endl;
            end (static_cast<int> (failure.code));
        }
        catch (const std::exception& e)
        {
            std::cerr << "tessavore: internal error: " << e.what() << std::endl;
            end (tessavore::app::exitCodes::internalError);
        }
    }

    void shutdown() override
    {
        if (session != nullptr)
            setApplicationReturnValue (session->finish());

        session.reset();
    }

    void systemRequestedQuit() override { tessavore::app::LiveSession::requestStop(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    /** Starts the session; an exit code if the program ends at once. */
    std::optional<int> run (const juce::StringArray& arguments)
    {
        using namespace tessavore::app;

        const auto options = parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory());

        if (options.showHelp)
        {
            std::cout << helpText() << std::flush;
            return exitCodes::success;
        }

        if (options.showVersion)
        {
            std::cout << "tessavore " << TESSAVORE_VERSION << std::endl;
            return exitCodes::success;
        }

        session = std::make_unique<LiveSession> (options);

        if (const auto failure = session->start())
        {
            session.reset();
            return failure;
        }

        return std::nullopt;
    }

    void end (int exitCode)
    {
        setApplicationReturnValue (exitCode);
        quit();
    }

    std::unique_ptr<tessavore::app::LiveSession> session;
};
} // namespace

START_JUCE_APPLICATION (TessavoreApplication)
