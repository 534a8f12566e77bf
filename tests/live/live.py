"""Signals and comparisons for the live tests (standard library only; the WAV helpers and the
test signal are the Ardour tests', tests/daw/audio.py).

  live.py stimulus SECONDS CHANNELS SIGNAL.wav SIGNAL.raw
      The test signal (its left channel for one channel), led by one NaN frame: the processor
      plays a non-finite sample as silence and starts afresh on it, so that a live run, which
      has processed silence for as long as it has been waiting, and a render start from the
      same state. Written as a 32-bit float WAV for the renderer and as raw interleaved floats
      for jack-rig.
  live.py compare RECORDING.raw RENDER.wav
      The recording must equal the render to the bit: same channel count (the render's) and
      length, every sample finite and identical. Prints what it found.
"""

import array
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "daw"))
import audio  # noqa: E402


def cmd_stimulus(seconds, channels, wav_path, raw_path):
    frames = int(float(seconds) * audio.RATE)
    channels = int(channels)
    left, right = audio.test_signal(frames)
    sources = [left, right][:channels]
    interleaved = array.array("f", [math.nan] * channels)
    for i in range(frames):
        for source in sources:
            interleaved.append(source[i])
    audio.write_wav(wav_path, interleaved, channels)
    with open(raw_path, "wb") as f:
        f.write(interleaved.tobytes())
    return 0


def cmd_compare(recording_path, render_path):
    render = audio.read_wav_channels(render_path)
    channels = len(render)
    expected = array.array("f", [0.0] * (len(render[0]) * channels))
    for c, samples in enumerate(render):
        expected[c::channels] = samples
    recorded = array.array("f")
    with open(recording_path, "rb") as f:
        recorded.frombytes(f.read())
    if len(recorded) != len(expected):
        print(f"FAIL: {len(recorded)} recorded samples against {len(expected)} rendered")
        return 1
    if not all(math.isfinite(x) for x in recorded):
        print("FAIL: a non-finite sample in the recording")
        return 1
    if recorded.tobytes() == expected.tobytes():
        print(f"{len(recorded) // channels} frames of {channels} channels, equal to the bit")
        return 0
    differing = [i for i, (a, b) in enumerate(zip(recorded, expected)) if a != b]
    largest = max(abs(recorded[i] - expected[i]) for i in differing)
    print(f"FAIL: {len(differing)} of {len(recorded)} samples differ, the first at frame {differing[0] // channels}; "
          f"largest difference {largest:.3g}")
    return 1


def main(argv):
    commands = {"stimulus": cmd_stimulus, "compare": cmd_compare}
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__)
        return 2
    return commands[argv[1]](*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
