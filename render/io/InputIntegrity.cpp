/*
 * Confirms that an audio file holds all the audio it declares, so that a cut or damaged input is
 * refused before rendering. The entry point at the end picks a check by the format's name: WAV and
 * AIFF compare the header's length with the bytes present, FLAC is decoded in full, and Ogg is
 * walked page by page. Each check opens the file anew, so a reader the caller already holds keeps
 * its position. A failed check throws RenderFailure with unreadableInput; a plain return lets the
 * input pass.
 */
#include "io/InputIntegrity.h"

#include "io/FormatNames.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

#include <set>

namespace tessavore::render
{
namespace
{
[[noreturn]] void failTruncated (const juce::File& file, juce::uint64 promised, juce::uint64 present)
{
    throw RenderFailure { ExitCode::unreadableInput,
                          "INPUT " + quoted (file) + " is truncated: its header promises " + juce::String (promised)
                              + " samples per channel but the file holds " + juce::String (present) };
}

//==============================================================================
/** The mapped reader tells how many whole frames the file really holds. */
void checkPcm (const juce::File& file, juce::AudioFormat& format, juce::int64 promisedLength)
{
    // With no promised frames nothing can be missing, so an empty file passes.
    if (promisedLength <= 0)
        return;

    const std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

    if (mapped == nullptr || ! mapped->mapEntireFile())
        return; // a layout the mapped reader does not know; the header is all there is

    // The section starts at frame 0, so its end is also the number of whole frames present. With
    // 4-byte frames, 100002 bytes of audio give 25000; the odd 2 bytes do not count.
    const auto present = mapped->getMappedSection().getEnd();

    if (present < promisedLength)
        failTruncated (file, static_cast<juce::uint64> (promisedLength), static_cast<juce::uint64> (present));
}

//==============================================================================
struct FlacScan
{
    FLAC__uint64 promised = 0; // 0: the encoder did not know the length
    FLAC__uint64 decoded = 0;
    bool damaged = false;
};

// A block size counts samples per channel, the same unit as the promised total, so channels are
// not multiplied in: two stereo frames of 4096 add 8192.
FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* scan)
{
    static_cast<FlacScan*> (scan)->decoded += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* scan)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacScan*> (scan)->promised = metadata->data.stream_info.total_samples;
}

// The decoder resynchronises after a bad frame and can still reach the end normally, so the error
// has to be remembered here.
void noteDecodeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* scan)
{
    static_cast<FlacScan*> (scan)->damaged = true;
}

/** Decodes the whole stream once, without keeping the samples: FLAC decodes hundreds of times
    faster than the processor runs, so this costs little next to the render. */
void checkFlac (const juce::File& file)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                                 &FLAC__stream_decoder_delete);
    FlacScan scan;

    // MD5 checking must be switched on before the decoder is initialised; libFLAC refuses the
    // setting afterwards.
    if (decoder == nullptr || ! FLAC__stream_decoder_set_md5_checking (decoder.get(), true)
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), countFrame, readStreamInfo, noteDecodeError, &scan)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " cannot be decoded as FLAC" };

    const auto decodedToTheEnd = FLAC__stream_decoder_process_until_end_of_stream (decoder.get()) != 0;
    // The MD5 comparison happens in finish, so this has to follow the decoding and come before the
    // verdicts below.
    const auto checksumMatches = FLAC__stream_decoder_finish (decoder.get()) != 0;

    // Tested first because a shortened file usually fails the checksum too, and the counts say
    // more: 441000 promised and 401408 decoded is reported as truncated, not damaged. A promised
    // length of 0 skips this test.
    if (scan.promised > 0 && scan.decoded < scan.promised)
        failTruncated (file, scan.promised, scan.decoded);

    if (! decodedToTheEnd || scan.damaged || ! checksumMatches)
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " is damaged: its FLAC frames do not decode to the audio its header describes" };
}

//==============================================================================
class OggSync
{
public:
    OggSync() { ogg_sync_init (&state); }
    ~OggSync() { ogg_sync_clear (&state); }

    ogg_sync_state state;

private:
    // A copy would share libogg's buffer, and both destructors would free it.
    JUCE_DECLARE_NON_COPYABLE (OggSync)
};

/** Walks the pages without decoding them: libogg checks each page's CRC on the way. */
void checkOgg (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " cannot be opened" };

    OggSync sync;
    // Serial numbers of logical streams that have begun but not ended.
    std::set<int> openStreams;
    auto skippedBytes = false;

    for (;;)
    {
        constexpr long chunkSize = 65536;
        auto* buffer = ogg_sync_buffer (&sync.state, chunkSize);
        const auto bytesRead = stream.read (buffer, static_cast<int> (chunkSize));

        if (bytesRead <= 0)
            break;

        ogg_sync_wrote (&sync.state, bytesRead);
        ogg_page page;

        // A positive result is a complete page, a negative one counts skipped bytes, and 0 asks
        // for more data, so this drains every buffered page before the next read.
        for (auto result = ogg_sync_pageseek (&sync.state, &page); result != 0; result = ogg_sync_pageseek (&sync.state, &page))
        {
            if (result < 0)
            {
                skippedBytes = true; // not a page, or one whose checksum fails
                continue;
            }

            // Begin is handled before end so that a stream held in a single page, with both flags
            // set, does not stay open.
            if (ogg_page_bos (&page) != 0)
                openStreams.insert (ogg_page_serialno (&page));

            if (ogg_page_eos (&page) != 0)
                openStreams.erase (ogg_page_serialno (&page));
        }
    }

    // Bytes still waiting for the rest of their page: if only 3000 bytes of a 4500-byte last page
    // exist, 3000 remain. A cut exactly between pages leaves 0, and the open streams reveal it
    // instead.
    const auto unfinishedPageBytes = sync.state.fill - sync.state.returned;

    if (unfinishedPageBytes > 0 || ! openStreams.empty())
        throw RenderFailure { ExitCode::unreadableInput,
                              "INPUT " + quoted (file) + " is truncated: its Ogg stream stops before its last page" };

    if (skippedBytes)
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " is damaged: some of its Ogg pages are broken" };
}
} // namespace

void checkInputIsWhole (const juce::File& file, juce::AudioFormat& format, juce::int64 promisedLength)
{
    const auto name = format.getFormatName();

    // Other formats, MP3 among them, match no branch and pass unchecked. Only the PCM check needs
    // promisedLength, as FLAC and Ogg streams carry their own evidence of completeness.
    if (name == formatNames::flac)
        checkFlac (file);
    else if (name == formatNames::oggVorbis)
        checkOgg (file);
    else if (name == formatNames::wav || name == formatNames::aiff)
        checkPcm (file, format, promisedLength);
}
} // namespace tessavore::render
