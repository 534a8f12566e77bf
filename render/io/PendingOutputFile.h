#pragma once

#include "core/RenderFailure.h"

namespace tessavore::render
{
/** An output file that only appears once it is complete.

    Everything is written to a hidden temporary file in the target's folder, so that the final
    rename stays on one file system and is atomic. If the object dies before commit() (an
    error, an interruption), the temporary file is deleted and the target is untouched. */
class PendingOutputFile
{
public:
    explicit PendingOutputFile (const juce::File& target);
    ~PendingOutputFile();

    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }
    const juce::File& getTarget() const noexcept { return target; }

    /** Moves the temporary file onto the target. Without overwrite, a target that appeared in
        the meantime is left alone and RenderFailure (outputRefused) is thrown. */
    void commit (bool overwrite);

private:
    juce::File target;
    juce::File temporaryFile;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingOutputFile)
};
} // namespace tessavore::render
