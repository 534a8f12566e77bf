// Batches (--out-dir) through the real tessavore-render.

#include "RenderHarness.h"

namespace
{
using namespace rendertest;

// Blank lines are dropped so that the size counts real messages and the last element is the
// summary, even when the text ends in a newline.
juce::StringArray lines (const juce::String& text)
{
    juce::StringArray result;
    result.addLines (text);
    result.removeEmptyStrings();
    return result;
}

int countStartingWith (const juce::StringArray& lines, const juce::String& start)
{
    return static_cast<int> (std::count_if (lines.begin(), lines.end(), [&start] (const juce::String& line)
                                            { return line.startsWith (start); }));
}

// Five inputs go in and two fail for different reasons: cut.flac ends too early, and d.wav would
// land on an existing d.flac. The other three must still be rendered.
TEST (RenderBatch, RendersEveryFileItCanAndReportsTheWorstFailure)
{
    // Both tools are required because they make the Ogg, MP3 and FLAC inputs; the renderer itself
    // is not asked to produce its own test material.
    if (soxPath.isEmpty() || lamePath.isEmpty())
        GTEST_SKIP() << "sox and lame are needed (scripts/setup.sh --with-test-tools installs them)";

    const ScratchFolder folder;
    writeAudio (folder / "a.wav", FileType::wav, makeBusySignal (2, 48000, 48000.0), 48000.0, 24);
    writeAudio (folder / "d.wav", FileType::wav, makeBusySignal (1, 20000, 44100.0), 44100.0, 16);
    ASSERT_TRUE (runTool (soxPath, { (folder / "a.wav").getFullPathName(), (folder / "b.ogg").getFullPathName() }));
    ASSERT_TRUE (runTool (lamePath, { "--quiet", (folder / "a.wav").getFullPathName(), (folder / "c.mp3").getFullPathName() }));
    ASSERT_TRUE (runTool (soxPath, { (folder / "a.wav").getFullPathName(), (folder / "whole.flac").getFullPathName() }));
    juce::MemoryBlock flac;
    // The first half of a valid FLAC file keeps its header, so the input is recognised and fails
    // only where its audio data stops.
    ASSERT_TRUE ((folder / "whole.flac").loadFileAsData (flac));
    (folder / "cut.flac").replaceWithData (flac.getData(), flac.getSize() / 2);
    ASSERT_TRUE ((folder / "out").createDirectory());
    (folder / "out/d.flac").replaceWithText ("keep me");

    const juce::StringArray settings { "--frequency", "300", "--q", "3", "--saturation", "20" };
    // With two jobs the order in which files finish is not fixed, so the checks below count and
    // search the lines. Only the summary has a set place, at the end.
    auto arguments = juce::StringArray { "--out-dir", "out", "a.wav", "b.ogg", "c.mp3", "cut.flac", "d.wav", "--format", "flac", "--jobs", "2" };
    arguments.addArray (settings);
    const auto batch = runRender (arguments, folder.get());

    // The worst failure decides the exit code: an output that exists (7) over a cut-off input (4).
    EXPECT_EQ (batch.exitCode, 7) << batch.err;
    const auto out = lines (batch.out), err = lines (batch.err);
    EXPECT_EQ (countStartingWith (out, "rendered  "), 3) << batch.out;
    // Indexing a StringArray out of range gives an empty string, so a run without output fails
    // this comparison instead of crashing.
    EXPECT_EQ (out[out.size() - 1], "batch: 3 rendered, 2 failed");
    // One line for each failure and nothing else: the three files that succeed must stay silent on
    // stderr.
    ASSERT_EQ (err.size(), 2) << batch.err;
    EXPECT_TRUE (batch.err.contains ("cut.flac") && batch.err.contains ("truncated") && batch.err.contains ("(exit 4)")) << batch.err;
    EXPECT_TRUE (batch.err.contains ("d.flac") && batch.err.contains ("already exists") && batch.err.contains ("(exit 7)")) << batch.err;

    juce::StringArray written;

    // Hidden files are listed too, since the search flags do not exclude them, so a leftover with
    // a leading dot would show up in the comparison.
    for (const auto& entry : (folder / "out").findChildFiles (juce::File::findFiles, false, "*"))
        written.add (entry.getFileName());

    // The order of a directory listing is not guaranteed, hence the sort before comparing.
    written.sort (false);
    EXPECT_EQ (written, juce::StringArray ({ "a.flac", "b.flac", "c.flac", "d.flac" })) << "no temporary files stay behind";
    EXPECT_EQ ((folder / "out/d.flac").loadFileAsString(), "keep me");

    // Each file had a processor of its own, set up as a single render's: the same bytes.
    auto single = juce::StringArray { "a.wav", "single.flac" };
    // The settings must be the same ones the batch had, or the bytes would differ. Here the
    // output's extension takes the place of --format flac.
    single.addArray (settings);
    ASSERT_EQ (runRender (single, folder.get()).exitCode, 0);
    juce::MemoryBlock fromBatch, fromSingle;
    ASSERT_TRUE ((folder / "out/a.flac").loadFileAsData (fromBatch));
    ASSERT_TRUE ((folder / "single.flac").loadFileAsData (fromSingle));
    EXPECT_TRUE (fromBatch == fromSingle);

    // With --overwrite the existing output is replaced.
    const auto again = runRender ({ "--out-dir", "out", "d.wav", "--format", "flac", "--overwrite" }, folder.get());
    EXPECT_EQ (again.exitCode, 0) << again.err;
    // One line for the rendered file and one for the summary.
    EXPECT_EQ (lines (again.out).size(), 2);
    EXPECT_EQ (lines (again.out)[1], "batch: 1 rendered, 0 failed");
    EXPECT_NE ((folder / "out/d.flac").loadFileAsString(), "keep me");
}

// The exit code shows which check refused the batch: 2 for the command line itself, 3 for a
// parameter value, 6 for a state or preset file, 8 for the output folder.
TEST (RenderBatch, WhatEveryFileWouldFailOnIsRefusedBeforeRendering)
{
    // Creates the output folder beforehand, so that each case using it fails on the fault it
    // names. The cases about the folder itself use writeInput alone.
    const auto withInputs = [] (const ScratchFolder& f)
    {
        writeInput (f);
        (f / "out").createDirectory();
    };

    // A missing folder is a fault only if its parent is missing as well: nowhere/out is refused
    // with 8, whereas new, whose parent exists, gets as far as the bad --q and exits with 3.
    runBadCases ({
        { "output folder's parent missing", writeInput, { "--out-dir", "nowhere/out", "in.wav" }, 8, { "nowhere", "parent folder", "does not exist" } },
        { "output folder is a file", writeInput, { "--out-dir", "in.wav", "in.wav" }, 8, { "--out-dir", "is a file" } },
        { "output folder's parent is a file", writeInput, { "--out-dir", "in.wav/out", "in.wav" }, 8, { "--out-dir", "in.wav' is a file" } },
        { "a missing output folder is not created for a refused batch", writeInput, { "--out-dir", "new", "in.wav", "--q", "50" }, 3, { "--q 50" } },
        { "no inputs", withInputs, { "--out-dir", "out" }, 2, { "at least one INPUT" } },
        { "parameter out of range", withInputs, { "--out-dir", "out", "in.wav", "--q", "50" }, 3, { "--q 50", "0.2 to 12" } },
        { "state file missing", withInputs, { "--out-dir", "out", "in.wav", "--state", "none.vc2" }, 6, { "none.vc2" } },
        { "preset file missing", withInputs, { "--out-dir", "out", "in.wav", "--preset", "none.vstpreset" }, 6, { "none.vstpreset" } },
        { "plot in a batch", withInputs, { "--out-dir", "out", "in.wav", "--plot", "p.png" }, 2, { "--plot", "--out-dir" } },
        { "jobs zero", withInputs, { "--out-dir", "out", "in.wav", "--jobs", "0" }, 2, { "--jobs", "1 to 64" } },
        { "format unknown", withInputs, { "--out-dir", "out", "in.wav", "--format", "mp3" }, 2, { "--format 'mp3'", "wav, aiff, flac or ogg" } },
        { "jobs without a batch", withInputs, { "in.wav", "o.wav", "--jobs", "2" }, 2, { "--jobs", "--out-dir" } },
        { "plot not a PNG", withInputs, { "in.wav", "o.wav", "--plot", "p.jpg" }, 2, { "--plot 'p.jpg'", ".png" } },
    });
}

// One job and four inputs of 30 seconds each leave work to interrupt after the first file is done.
// Shorter inputs or more jobs could let the batch finish before the signal arrives.
TEST (RenderBatch, InterruptionLeavesOnlyFinishedFiles)
{
    const ScratchFolder folder;
    const auto numFiles = 4;
    juce::StringArray arguments { "--out-dir", "out", "--jobs", "1" };

    for (int i = 0; i < numFiles; ++i)
    {
        const auto name = "in" + juce::String (i) + ".wav";
        writeAudio (folder / name, FileType::wav, makeBusySignal (2, 48000 * 30, 48000.0), 48000.0, 24);
        arguments.add (name);
    }

    ASSERT_TRUE ((folder / "out").createDirectory());

    // Started in the background; SIGINT once the first file is done.
    const juce::TemporaryFile outCapture, errCapture;
    const auto child = startRender (arguments, folder.get(), outCapture.getFile(), errCapture.getFile());
    // Must stop the test: kill with 0 or -1 would signal the test's own process group or every
    // process it may signal, instead of one child.
    ASSERT_GT (child, 0);
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    // The two spaces matter: they match the line for a finished file, while the summary has a
    // comma after the word. If the deadline passes first, the signal is sent anyway and the count
    // below fails the test.
    while (! outCapture.getFile().loadFileAsString().contains ("rendered  ") && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ::kill (child, SIGINT);
    // 130 is the usual shell code for an interrupted program, 128 plus SIGINT's number 2.
    EXPECT_EQ (waitForExit (child), 130) << errCapture.getFile().loadFileAsString();

    const auto out = lines (outCapture.getFile().loadFileAsString());
    // Counted afterwards instead of assumed to be 1, because another file may finish between the
    // last poll and the signal.
    const auto rendered = countStartingWith (out, "rendered  ");
    EXPECT_GE (rendered, 1);
    // If all four were done, the interruption would have tested nothing.
    EXPECT_LT (rendered, numFiles);
    // Files that were not finished count as failed, so one rendered file gives "1 rendered, 3
    // failed".
    EXPECT_EQ (out[out.size() - 1], "batch: " + juce::String (rendered) + " rendered, " + juce::String (numFiles - rendered) + " failed");

    // Whatever is in the folder is a whole render; the rest is not there at all.
    const auto written = (folder / "out").findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ (written.size(), rendered);

    for (const auto& file : written)
    {
        EXPECT_FALSE (file.getFileName().startsWith (".")) << file.getFileName();
        // The full length, 1440000 samples, shows that the file was not cut off by the signal.
        EXPECT_EQ (readAudio (file).audio.getNumSamples(), 48000 * 30) << file.getFileName();
    }
}
} // namespace

namespace
{
using namespace rendertest;

/** Runs a shell command line in folder, with the built tessavore-render first on the PATH;
    stdout and stderr together. */
RunResult runShellLine (const juce::String& line, const juce::File& folder)
{
    // Returns a default RunResult if the shell cannot be started. Otherwise the exit code is the
    // shell's, which is that of the last command in the line.
    const auto binFolder = juce::File (TESSAVORE_RENDER_PATH).getParentDirectory().getFullPathName();
    juce::ChildProcess shell;
    RunResult result;

    // Passing a list hands the whole command to -c as one argument. The quotes keep paths with
    // spaces together, but a path containing a single quote would break the line. The PATH setting
    // stands directly before the command and applies to that command alone.
    if (! shell.start (juce::StringArray { "/bin/sh", "-c", "cd '" + folder.getFullPathName() + "' && PATH='" + binFolder + "':\"$PATH\" " + line }))
        return result;

    // Reading comes before waiting: a child that fills the output pipe would otherwise block, and
    // the wait would run to its time limit.
    result.out = shell.readAllProcessOutput();
    shell.waitForProcessToFinish (120000);
    result.exitCode = static_cast<int> (shell.getExitCode());
    return result;
}

/** The README's batch example, as a user copies it; the program by its bare name. */
juce::String readmeBatchLine()
{
    juce::StringArray lines;
    lines.addLines (juce::File (TESSAVORE_SOURCE_DIR).getChildFile ("README.md").loadFileAsString());

    // Takes the first matching line, cuts a trailing comment at " #" and replaces the build path
    // with the bare name, which runShellLine makes available through PATH.
    for (const auto& line : lines)
        if (line.contains ("tessavore-render --out-dir"))
            return line.upToFirstOccurrenceOf (" #", false, false).trim().replace ("build/render/tessavore-render", "tessavore-render");

    // Without a match the caller's check for "--format flac" fails and reports that the README
    // changed.
    return {};
}

TEST (RenderBatch, TheReadmeBatchLineRunsOnAFolderOfFloatStems)
{
    const auto line = readmeBatchLine();
    // Both pieces are needed further down: the stems are placed to suit the pattern, and the
    // settings are cut out from between the two.
    ASSERT_TRUE (line.contains ("--format flac") && line.contains ("stems/*.wav")) << "the README's batch line changed: " << line;

    // What a DAW exports: 32-bit float stems, and an 8-bit one from an old sampler. The output
    // folder does not exist yet.
    const ScratchFolder folder;
    ASSERT_TRUE ((folder / "stems").createDirectory());
    // The name with a space checks that the shell's expansion of the pattern passes it on as one
    // argument. The value is the bit depth written.
    const std::map<juce::String, int> stems { { "drums.wav", 32 }, { "bass.wav", 32 }, { "vox.wav", 32 }, { "old sampler.wav", 8 } };

    for (const auto& [name, bits] : stems)
    {
        auto audio = makeBusySignal (name == "vox.wav" ? 1 : 2, 24000, 48000.0);
        audio.applyGain (0.5f);
        writeAudio ((folder / "stems").getChildFile (name), FileType::wav, audio, 48000.0, bits);
    }

    const auto batch = runShellLine (line, folder.get());
    ASSERT_EQ (batch.exitCode, 0) << line << "\n"
                                  << batch.out;
    EXPECT_TRUE (batch.out.contains ("batch: 4 rendered, 0 failed; created the output folder")) << batch.out;
    // Float and 8-bit stems end up at the same depth by different routes, so each needs its own
    // notice.
    EXPECT_TRUE (batch.out.contains ("the input's 32-bit float samples do not fit FLAC (--bit-depth 16 or 24): written as 24-bit")) << batch.out;
    EXPECT_TRUE (batch.out.contains ("the input's 8-bit samples do not fit FLAC (--bit-depth 16 or 24): written as 24-bit")) << batch.out;

    // Each output is what a single render with --bit-depth 24 writes, byte for byte.
    auto settings = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("--format flac", false, false).upToFirstOccurrenceOf ("stems/", false, false), true);
    settings.removeEmptyStrings();

    for (const auto& [name, bits] : stems)
    {
        SCOPED_TRACE (name);
        // The folder name has to match the README line's --out-dir. Only the last extension is
        // replaced, so "old sampler.wav" becomes "old sampler.flac".
        const auto output = (folder / "rendered").getChildFile (name.upToLastOccurrenceOf (".", false, false) + ".flac");
        // Only the sample size check depends on sox; without it the byte comparison below still
        // runs.
        if (soxPath.isNotEmpty())
        {
            // sox keeps the FLAC's sample size in the WAV it writes.
            ASSERT_TRUE (runTool (soxPath, { output.getFullPathName(), (folder / "decoded.wav").getFullPathName() }));
            const auto rendered = readAudio (folder / "decoded.wav");
            EXPECT_EQ (rendered.bitsPerSample, 24);
            EXPECT_EQ (rendered.audio.getNumSamples(), 24000);
            (folder / "decoded.wav").deleteFile();
        }

        // --overwrite is needed because single.flac is still there from the previous stem. The
        // depth is given outright, since the batch chose 24 by itself.
        auto single = juce::StringArray { "stems/" + name, "single.flac", "--bit-depth", "24", "--overwrite" };
        single.addArray (settings);
        ASSERT_EQ (runRender (single, folder.get()).exitCode, 0);
        juce::MemoryBlock fromBatch, fromSingle;
        ASSERT_TRUE (output.loadFileAsData (fromBatch));
        ASSERT_TRUE ((folder / "single.flac").loadFileAsData (fromSingle));
        EXPECT_TRUE (fromBatch == fromSingle);
    }

    // Run again, the folder exists now: nothing is replaced without --overwrite.
    const auto again = runShellLine (line, folder.get());
    // The four outputs from the first run are in the way, so the code is the one for an existing
    // output.
    EXPECT_EQ (again.exitCode, 7) << again.out;
    EXPECT_FALSE (again.out.contains ("created the output folder")) << again.out;
}
} // namespace
