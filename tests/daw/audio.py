"""Audio and session-file helpers for the Ardour session test (standard library only).

  audio.py signal LEFT.wav RIGHT.wav
      Overwrites Ardour's two mono placeholder files with the test signal, after checking that
      they hold exactly as many samples.
  audio.py check KIND SOURCE_LEFT SOURCE_RIGHT OUT_LEFT OUT_RIGHT
      Checks a bounce against the test signal. KIND is
        softclip  every sample is tanh(0.95 x) / 0.95 of its input x, to within 1e-6
        differs   some sample is at least 0.01 away from that (the band is mixed in)
        bounded   every sample is finite and below 1 / 0.95 in magnitude
  audio.py damage SESSION_IN SESSION_OUT BYTE XOR
      Copies a session file, changing one byte of the 8-byte length field that closes
      TESSAVORE's saved state (the field just before the last "JUCEPrivateData" marker): byte
      BYTE (0 = least significant) is XORed with XOR.
  audio.py state-only SESSION_IN SESSION_OUT
      Copies a session file without Ardour's own copies of TESSAVORE's parameter values (its
      <Port> entries and the values of its controllables), so that only the plug-in's saved
      state can bring them back.
  audio.py signal-after-silence SILENCE LEVEL_DB LEFT.wav RIGHT.wav
      Like signal, LEVEL_DB louder (negative: quieter), after SILENCE samples of silence.
  audio.py signal-mono FILE
      Like signal, for a mono track: the left channel of the test signal.
  audio.py compare same|differs "A FILES" "B FILES"
      Two bounces of equal channel count, each given as one argument of space-separated files
      (each file gives its channels in order, so a stereo render compares with two mono files):
      same     every sample of A is within 1e-6 of B's
      differs  some sample is at least 0.01 away
  audio.py interleave OUT.wav IN.wav...
      Writes the mono files' samples as one file of that many channels, for the renderer.
  audio.py sounds SOURCE.wav BOUNCE.wav
      A mono bounce is finite, bounded by 1/0.95 and at least half as loud (RMS) as its source.
  audio.py lane-signal LANE LEFT.wav RIGHT.wav
      Like signal, with the automation test's signal for LANE: the test signal for "parallel",
      steady tones for "frequency", "q" and "saturation" (LANE_TONES).
  audio.py lane-softclip "BOUNCE FILES" SOURCE_LEFT SOURCE_RIGHT SEGMENT
      The parallel lane (0 % and 100 % by turns every SEGMENT samples) against its signal.
  audio.py lane-tones LANE "BOUNCE FILES" RENDER_FIRST.wav RENDER_SECOND.wav SEGMENT
      A lane stepping between two values against stereo renders at each (see cmd_lane_tones).
  audio.py exact BOUNCE.wav RENDER.wav SOURCE_LEFT SOURCE_RIGHT DRY_FROM DRY_TO
      A stereo bounce of the exactness lanes against tessavore-render --automation of the same
      points. The bounce's stretch of soft-clipped input around DRY_FROM..DRY_TO (Parallel
      Amount at 0 %) must begin and end on those samples: the steps into and out of 0 % heard on
      their own samples, and every sample must be within 1e-6 of the render's.
  audio.py vst3-values SESSION
      Prints the plain values of the four parameters, in host order, that the saved state of the
      VST3 TESSAVORE on the track "vst3" holds.
  audio.py lv2-ports-removed SESSION OUT.ardour
      Writes a copy of the session in which Ardour holds no values of the LV2s' four parameter
      ports (no Port values, no control values), as a session saved before the parameters were
      ports: their values are then only in the plug-in's state.
  audio.py lv2-values SESSION
      Checks that each LV2 TESSAVORE's saved state (track "X" or "X-mono" with "lv2" for "vst3"
      in its name) holds the parameter values of the VST3 on the matching track, each within a
      millionth, and prints them.

Ardour keeps audio as 32-bit float WAV files, and so does this script: no sample is rounded on
the way. The plug-in computes in single precision; 1e-6 of full scale is a few units in the last
place of a float near 1, far below any real fault (a dry or bypassed sample at 0.5 differs from
the soft-clipped one by 0.035).
"""

import array
import base64
import math
import re
import struct
import sys

RATE = 48000
TOLERANCE = 1e-6
MIX_AUDIBLE = 0.01
OUTPUT_BOUND = 1 / 0.95


def test_signal(length):
    """Stereo: a low sine on the left and a 1200 Hz sine on the right, with a burst every
    0.5 s (60 ms of noise and a 1200 Hz tone) that drives the band and pushes peaks past 1."""
    left = array.array("f")
    right = array.array("f")
    seed = 12345
    for i in range(length):
        t = i / RATE
        burst = 1.0 if (t % 0.5) < 0.06 else 0.0
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = seed / 0x3FFFFFFF - 1.0
        tone = math.sin(2 * math.pi * 1200 * t)
        left.append(0.4 * math.sin(2 * math.pi * 220 * t) + burst * (0.7 * noise + 0.6 * tone))
        right.append(0.3 * math.sin(2 * math.pi * 1200 * t + 0.5) + burst * 0.9 * tone)
    return left, right


def read_wav_channels(path):
    """The channels of a 32-bit float WAV file, each as an array of samples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    fmt = None
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            if fmt is None or fmt[0] not in (3, 0xFFFE) or fmt[1] < 1 or fmt[5] != 32:
                raise SystemExit(f"{path}: not 32-bit float (fmt {fmt})")
            samples = array.array("f")
            samples.frombytes(body[:size - size % 4])
            if sys.byteorder != "little":
                samples.byteswap()
            return [samples[c::fmt[1]] for c in range(fmt[1])]
        pos += 8 + size + (size & 1)
    raise SystemExit(f"{path}: no data chunk")


def read_wav(path):
    """Samples of a mono 32-bit float WAV file."""
    channels = read_wav_channels(path)
    if len(channels) != 1:
        raise SystemExit(f"{path}: {len(channels)} channels, not mono")
    return channels[0]


def write_wav(path, samples, channels=1):
    """A 32-bit float WAV file; `samples` interleaved when there are several channels."""
    payload = array.array("f", samples)
    if sys.byteorder != "little":
        payload.byteswap()
    payload = payload.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(payload)) + payload
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def soft_clip(x):
    return math.tanh(0.95 * x) / 0.95


def cmd_signal(left_path, right_path):
    length = len(read_wav(left_path))
    if len(read_wav(right_path)) != length:
        raise SystemExit("the placeholder files differ in length")
    left, right = test_signal(length)
    write_wav(left_path, left)
    write_wav(right_path, right)
    print(f"signal: {length} samples per channel, peaks {max(map(abs, left)):.3f} / {max(map(abs, right)):.3f}")


def largest_difference(pairs, distance):
    """The largest distance(x, y) over the samples of pairs of equally long channels, with where
    it is: (distance, (channel, index, x, y)), or (0, None) for no samples."""
    worst = (0.0, None)
    for channel, (xs, ys) in enumerate(pairs):
        if len(xs) != len(ys):
            raise SystemExit(f"channel {channel}: {len(ys)} samples against {len(xs)}")
        for i, (x, y) in enumerate(zip(xs, ys)):
            error = distance(x, y)
            if not error <= worst[0]:
                worst = (error, (channel, i, x, y))
    return worst


def cmd_check(kind, src_left, src_right, out_left, out_right):
    pairs = [(read_wav(src), read_wav(out)) for src, out in ((src_left, out_left), (src_right, out_right))]
    if kind == "bounded":
        for channel, (src, out) in enumerate(pairs):
            if len(out) != len(src):
                raise SystemExit(f"channel {channel}: {len(out)} samples bounced, {len(src)} in the source")
            for i, y in enumerate(out):
                if not math.isfinite(y) or abs(y) >= OUTPUT_BOUND:
                    raise SystemExit(f"channel {channel} sample {i}: {y!r} is not a bounded output")
        print("bounded: every sample finite and below 1/0.95")
        return
    error, where = largest_difference(pairs, lambda x, y: abs(y - soft_clip(x)))
    detail = "" if where is None else " at channel %d sample %d (input %.7f, output %.7f)" % where
    if kind == "softclip" and not error <= TOLERANCE:
        raise SystemExit(f"softclip: the output is {error:.3g} away from the soft-clipped input{detail}")
    if kind == "differs" and not error >= MIX_AUDIBLE:
        raise SystemExit(f"differs: the output is never more than {error:.3g} away from the soft-clipped input")
    print(f"{kind}: largest distance from the soft-clipped input {error:.3g}{detail}")


def cmd_signal_after_silence(silence, level_db, left_path, right_path):
    """The test signal, LEVEL_DB louder than usual (negative: quieter), after a stretch of silence."""
    silence, gain = int(silence), 10 ** (float(level_db) / 20)
    length = len(read_wav(left_path))
    if len(read_wav(right_path)) != length or not 0 <= silence < length:
        raise SystemExit("signal-after-silence: the files differ in length or are too short")
    left, right = (array.array("f", (gain * x for x in channel)) for channel in test_signal(length - silence))
    lead_in = array.array("f", bytes(4 * silence))
    write_wav(left_path, lead_in + left)
    write_wav(right_path, lead_in + right)
    print(f"signal-after-silence: {silence} samples of silence, then {length - silence} of the test signal at {float(level_db):+g} dB")


def cmd_signal_mono(path):
    length = len(read_wav(path))
    write_wav(path, test_signal(length)[0])
    print(f"signal: {length} samples, mono")


def channels_of(files):
    """The channels of space-separated WAV files, in order (a stereo file gives two)."""
    return [channel for path in files.split() for channel in read_wav_channels(path)]


def cmd_compare(kind, files_a, files_b):
    channels_a, channels_b = channels_of(files_a), channels_of(files_b)
    if len(channels_a) != len(channels_b):
        raise SystemExit(f"compare: {len(channels_a)} channels against {len(channels_b)}")
    pairs = list(zip(channels_a, channels_b))
    if any(len(a) == 0 for a, _ in pairs):
        raise SystemExit("compare: an empty bounce")
    silent = [c for c, (a, _) in enumerate(pairs) if not any(a)]
    error, where = largest_difference(pairs, lambda x, y: abs(x - y))
    detail = "" if where is None else " at channel %d sample %d (%.7f against %.7f)" % where
    if silent:
        detail += f"; channel(s) {silent} of the first are pure silence"
    if kind == "same" and not error <= TOLERANCE:
        raise SystemExit(f"same: the bounces differ by up to {error:.3g}{detail}")
    if kind == "differs" and not error >= MIX_AUDIBLE:
        raise SystemExit(f"differs: the bounces never differ by more than {error:.3g}")
    print(f"{kind}: largest difference {error:.3g}{detail}")


def cmd_interleave(out_path, *in_paths):
    """One WAV file holding the channels of the given mono files, for the renderer."""
    channels = [read_wav(path) for path in in_paths]
    if len({len(c) for c in channels}) != 1:
        raise SystemExit("interleave: the files differ in length")
    frames = array.array("f", bytes(4 * len(channels) * len(channels[0])))
    for c, samples in enumerate(channels):
        frames[c::len(channels)] = samples
    write_wav(out_path, frames, len(channels))
    print(f"interleave: {out_path}, {len(channels)} channel(s) of {len(channels[0])} samples")


def cmd_sounds(source, bounce):
    """A bounce of the mono SOURCE that sounds: every sample finite and bounded, and at least half
    the source's RMS level (a silent or near-silent track fails)."""
    dry, out = read_wav(source), read_wav(bounce)
    if len(out) != len(dry):
        raise SystemExit(f"sounds: {len(out)} samples bounced, {len(dry)} in the source")
    for i, y in enumerate(out):
        if not math.isfinite(y) or abs(y) >= OUTPUT_BOUND:
            raise SystemExit(f"sounds: sample {i} is {y!r}, not a bounded output")
    rms = lambda xs: math.sqrt(sum(x * x for x in xs) / len(xs))
    if rms(out) < 0.5 * rms(dry):
        raise SystemExit(f"sounds: RMS {rms(out):.4f} against the source's {rms(dry):.4f}")
    print(f"sounds: bounded, RMS {rms(out):.4f} (source {rms(dry):.4f})")


# The automation test's signals and checks. Each lane steps its parameter between two values
# every SEGMENT samples, the first value in even segments and the second in odd ones.
LANE_TONES = {
    # lane: (Hz, amplitude left, amplitude right) of each steady tone
    "frequency": ((300, 0.25, 0.2), (4000, 0.25, 0.2)),
    "q": ((1000, 0.25, 0.2), (2000, 0.25, 0.2)),
    "saturation": ((1000, 0.2, 0.15),),
}
# Ardour's bounce runs the plug-in 8192 samples at a time, and a step takes effect at the start
# of a block next to its point: in the VST3 at the start of the block that holds the point
# (JUCE's VST3 wrapper gives a whole block the last value the block brings), in the LV2 at the
# start of the next block (Ardour evaluates a discrete lane at a point's own time to the value
# before it, and again only when the next block starts). So the checks keep a block away from
# every step, and the engine is given LANE_SETTLE more after it: its parameter ramps take 25 to
# 30 ms and a band-pass at Q 8 rings for a few ms more.
LANE_BLOCK = 8192
LANE_SETTLE = 7200  # 150 ms at 48 kHz


def lane_signal(lane, length):
    if lane == "parallel":
        return test_signal(length)
    left, right = array.array("f", bytes(4 * length)), array.array("f", bytes(4 * length))
    for i in range(length):
        t = i / RATE
        left[i] = sum(a * math.sin(2 * math.pi * f * t) for f, a, _ in LANE_TONES[lane])
        right[i] = sum(b * math.sin(2 * math.pi * f * t + 1.0) for f, _, b in LANE_TONES[lane])
    return left, right


def cmd_lane_signal(lane, left_path, right_path):
    if lane not in ("parallel", *LANE_TONES):
        raise SystemExit(f"unknown lane {lane}")
    length = len(read_wav(left_path))
    if len(read_wav(right_path)) != length:
        raise SystemExit("the placeholder files differ in length")
    left, right = lane_signal(lane, length)
    write_wav(left_path, left)
    write_wav(right_path, right)
    print(f"lane-signal {lane}: {length} samples per channel")


def segments(length, segment):
    return [(k, k * segment, min((k + 1) * segment, length)) for k in range((length + segment - 1) // segment)]


def cmd_lane_softclip(bounce, src_left, src_right, segment):
    """The parallel lane: 0 % in even segments, which must be the soft-clipped input sample by
    sample, and 100 % in odd ones, which must carry the band, each away from its ends by
    LANE_BLOCK. Prints where each step took effect, counted from its point."""
    segment = int(segment)
    sources = [read_wav(src_left), read_wav(src_right)]
    outputs = channels_of(bounce)
    if len(outputs) != 2 or any(len(o) != len(sources[0]) for o in outputs):
        raise SystemExit("lane-softclip: expected a stereo bounce as long as the source")
    length = len(sources[0])
    clipped = [all(abs(o[i] - soft_clip(x[i])) <= TOLERANCE for x, o in zip(sources, outputs)) for i in range(length)]
    problems = []
    for k, start, end in segments(length, segment):
        inner = range(start + (LANE_BLOCK if k else 0), end - (LANE_BLOCK if end < length else 0))
        if k % 2 == 0:
            if not all(clipped[i] for i in inner):
                problems.append(f"segment {k} at 0 % is not the soft-clipped input")
                continue
            # The whole stretch of soft-clipped samples around the segment: its ends are where the
            # steps into and out of 0 % took effect.
            first, last = inner[0], inner[-1]
            while first > 0 and clipped[first - 1]:
                first -= 1
            while last + 1 < length and clipped[last + 1]:
                last += 1
            effects = [(start, first)] if k else []
            if end < length:
                effects.append((end, last + 1))
            for point, effect in effects:
                print(f"   step at sample {point}: took effect at {effect} ({effect - point:+d})")
                if abs(effect - point) > LANE_BLOCK:
                    problems.append(f"the step at sample {point} took effect at {effect}")
        else:
            error = max(abs(o[i] - soft_clip(x[i])) for x, o in zip(sources, outputs) for i in inner)
            if error < MIX_AUDIBLE:
                problems.append(f"segment {k} at 100 % does not carry the band (largest distance {error:.3g})")
    if problems:
        raise SystemExit("lane-softclip: " + "; ".join(problems))
    print("lane-softclip: every segment follows the lane")


def cmd_exact(bounce, render, src_left, src_right, dry_from, dry_to):
    """The steps into and out of the 0 % stretch DRY_FROM..DRY_TO must be heard on their own
    samples, and the bounce must equal the render."""
    dry_from, dry_to = int(dry_from), int(dry_to)
    outputs, rendered = read_wav_channels(bounce), read_wav_channels(render)
    sources = [read_wav(src_left), read_wav(src_right)]
    if len(outputs) != 2 or len(rendered) != 2 or any(len(c) != len(sources[0]) for c in outputs + rendered):
        raise SystemExit("exact: expected a stereo bounce and render as long as the source")
    length = len(sources[0])
    clipped = [all(abs(o[i] - soft_clip(x[i])) <= TOLERANCE for x, o in zip(sources, outputs)) for i in range(length)]
    middle = (dry_from + dry_to) // 2
    if not clipped[middle]:
        raise SystemExit(f"exact: sample {middle}, in the 0 % stretch, is not the soft-clipped input")
    first, last = middle, middle
    while first > 0 and clipped[first - 1]:
        first -= 1
    while last + 1 < length and clipped[last + 1]:
        last += 1
    print(f"steps into and out of 0 % at samples {dry_from} and {dry_to}: heard from {first} ({first - dry_from:+d}) "
          f"and {last + 1} ({last + 1 - dry_to:+d})")
    problems = []
    if (first, last + 1) != (dry_from, dry_to):
        problems.append("a step is not heard on its own sample")
    error, where = largest_difference(list(zip(outputs, rendered)), lambda x, y: abs(x - y))
    detail = "" if where is None else " at channel %d sample %d (%.7f against %.7f)" % where
    print(f"largest difference from the render {error:.3g}{detail}")
    if not error <= TOLERANCE:
        problems.append(f"the bounce differs from the render by up to {error:.3g}")
    if problems:
        raise SystemExit("exact: " + "; ".join(problems))


def tone_amplitude(samples, start, end, hz):
    """Amplitude of the component at hz in samples[start:end], through a Hann window."""
    n = end - start
    w = 2 * math.pi * hz / RATE
    re = im = total = 0.0
    for j in range(n):
        h = 0.5 - 0.5 * math.cos(2 * math.pi * j / (n - 1))
        x = h * samples[start + j]
        re += x * math.cos(w * j)
        im += x * math.sin(w * j)
        total += h
    return 2 * math.hypot(re, im) / total


def lane_measure(lane, channels, start, end):
    """The lane's measure of a stretch, in dB, averaged over the channels:
      frequency   the 300 Hz tone against the 4000 Hz tone (high where the band sits at 300 Hz)
      q           the 2000 Hz tone against the 1000 Hz tone at a band at 1000 Hz (high for a wide
                  band, which takes in the octave above, low for a narrow one)
      saturation  the harmonics 2 to 6 of the 1000 Hz tone against the tone (distortion)"""
    def one(samples):
        if lane == "frequency":
            return 20 * math.log10(tone_amplitude(samples, start, end, 300) / tone_amplitude(samples, start, end, 4000))
        if lane == "q":
            return 20 * math.log10(tone_amplitude(samples, start, end, 2000) / tone_amplitude(samples, start, end, 1000))
        harmonics = sum(tone_amplitude(samples, start, end, 1000 * h) ** 2 for h in range(2, 7))
        return 10 * math.log10(harmonics / tone_amplitude(samples, start, end, 1000) ** 2)
    return sum(one(c) for c in channels) / len(channels)


LANE_SEPARATION_DB = 3.0


def cmd_lane_tones(lane, bounce, render_first, render_second, segment):
    """A lane that steps between two values: each segment of the bounce, away from its steps (see
    LANE_BLOCK), must measure (see lane_measure) on its own value's side of the midpoint between the renders at the two values,
    which must lie at least LANE_SEPARATION_DB apart. A lane the host ignores leaves half the
    segments on the wrong side."""
    if lane not in LANE_TONES:
        raise SystemExit(f"unknown lane {lane}")
    segment = int(segment)
    outputs = channels_of(bounce)
    renders = (read_wav_channels(render_first), read_wav_channels(render_second))
    if len(outputs) != 2 or any(len(r) != 2 for r in renders) or any(len(c) != len(outputs[0]) for r in renders for c in r):
        raise SystemExit("lane-tones: expected a stereo bounce and stereo renders of one length")
    problems = []
    for k, start, end in segments(len(outputs[0]), segment):
        start += LANE_BLOCK + LANE_SETTLE if k else 0
        end -= LANE_BLOCK if end < len(outputs[0]) else 0
        expected = [lane_measure(lane, r, start, end) for r in renders]
        measured = lane_measure(lane, outputs, start, end)
        own, other = expected[k % 2], expected[1 - k % 2]
        midpoint = (own + other) / 2
        ok = abs(own - other) >= LANE_SEPARATION_DB and (measured - midpoint) * (own - midpoint) > 0
        print(f"   segment {k}: {measured:7.2f} dB; renders at its value {own:7.2f}, at the other {other:7.2f}{'' if ok else '  <- wrong'}")
        if not ok:
            problems.append(f"segment {k}")
    if problems:
        raise SystemExit(f"lane-tones {lane}: not on the lane's value in " + ", ".join(problems))
    print(f"lane-tones {lane}: every segment follows the lane")


# JUCE's MemoryBlock text form, in which its LV2 wrapper saves the plug-in state: the byte count,
# a dot, then six bits a character, least significant bits first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")



def state_blob(data):
    """The processor's own "VC2!" blob inside a host's saved state."""
    start = data.find(b"VC2!")
    if start < 0:
        raise SystemExit("no TESSAVORE state blob in the saved state")
    length = struct.unpack_from("<I", data, start + 4)[0]
    return data[start:start + 8 + length + 1]


def blob_values(blob):
    return dict(re.findall(r'<PARAM id="(\w+)" value="([^"]*)"/>', blob[8:-1].decode("utf-8")))


LV2_STATE = re.compile(r'(<urn:quillastro:tessavore:StateString> ")([^"]*)(")')


def session_plugins(session):
    """{track name: (processor type, element)} for every track's TESSAVORE."""
    import xml.etree.ElementTree as ElementTree
    found = {}
    for route in ElementTree.parse(session).getroot().iter("Route"):
        for processor in route.findall("Processor"):
            if processor.get("name", "").startswith("TESSAVORE") and processor.get("type") in ("vst3", "lv2"):
                found[route.get("name")] = (processor.get("type"), processor)
    return found


def vst3_blob(processor):
    chunk = processor.find("vst3/chunk")
    if chunk is None or not chunk.text:
        raise SystemExit("the VST3 has no saved state")
    return state_blob(base64.b64decode(chunk.text))


def lv2_state_file(session, processor):
    import os
    state_dir = processor.find("lv2").get("state-dir")
    return os.path.join(os.path.dirname(session), "plugins", processor.get("id"), state_dir, "state.ttl")


def lv2_pairs(session):
    plugins = session_plugins(session)
    pairs = [(name, name.replace("lv2", "vst3")) for name, (kind, _) in plugins.items() if kind == "lv2"]
    if not pairs or any(vst3 not in plugins for _, vst3 in pairs):
        raise SystemExit(f"expected LV2 and VST3 tracks in pairs, found {sorted(plugins)}")
    return [(name, plugins[name][1], plugins[vst3][1]) for name, vst3 in pairs]


HOST_ORDER = ("frequency", "q", "parallelAmount", "saturation")


def cmd_vst3_values(session):
    plugins = session_plugins(session)
    if "vst3" not in plugins:
        raise SystemExit(f"no VST3 TESSAVORE on a track \"vst3\" among {sorted(plugins)}")
    values = blob_values(vst3_blob(plugins["vst3"][1]))
    print(" ".join(values[key] for key in HOST_ORDER))


def cmd_lv2_values(session):
    for name, lv2, vst3 in lv2_pairs(session):
        path = lv2_state_file(session, lv2)
        with open(path, encoding="utf-8") as f:
            match = LV2_STATE.search(f.read())
        if match is None:
            raise SystemExit(f"{path}: no TESSAVORE state string")
        blob = state_blob(juce_base64_decode(match.group(2)))
        saved, expected = blob_values(blob), blob_values(vst3_blob(vst3))
        # The LV2 gets plain values through its ports, the VST3 normalised ones: each may land a
        # unit in the last place away from the other.
        agree = sorted(saved) == sorted(expected) == sorted(HOST_ORDER) and all(
            abs(float(saved[key]) - float(expected[key])) <= 1e-6 * max(1.0, abs(float(expected[key]))) for key in saved)
        if not agree:
            raise SystemExit(f"lv2-values: {name} saved {saved}, the VST3 holds {expected}")
        print(f"lv2-values: {name} saved {saved}")


def tessavore_processor(text):
    """Span of TESSAVORE's <Processor> element in a session file."""
    start = text.find('<Processor ')
    while start != -1:
        tag_end = text.index(">", start)
        if 'type="vst3"' in text[start:tag_end] and 'name="TESSAVORE"' in text[start:tag_end]:
            return start, text.index("</Processor>", start)
        start = text.find('<Processor ', tag_end)
    raise SystemExit("no TESSAVORE processor in the session file")


def cmd_damage(session_in, session_out, byte, xor):
    with open(session_in, encoding="utf-8") as f:
        text = f.read()
    start, end = tessavore_processor(text)
    chunk = re.compile(r"<chunk>([^<]*)</chunk>").search(text, start, end)
    if chunk is None:
        raise SystemExit("TESSAVORE's processor has no saved state")
    state = bytearray(base64.b64decode(chunk.group(1)))
    marker = state.rfind(b"JUCEPrivateData")
    field = marker - 8
    if marker < 8:
        raise SystemExit("no JUCEPrivateData marker in the saved state")
    length = struct.unpack_from("<Q", state, field)[0]
    if not 0 < length < field:
        raise SystemExit(f"the length field before the marker reads {length}: not the expected layout")
    state[field + byte] ^= xor
    damaged = struct.unpack_from("<Q", state, field)[0]
    print(f"damage: length field at state offset {field}: {length} -> {damaged}")
    encoded = base64.b64encode(bytes(state)).decode("ascii")
    with open(session_out, "w", encoding="utf-8") as f:
        f.write(text[:chunk.start(1)] + encoded + text[chunk.end(1):])


def cmd_state_only(session_in, session_out):
    with open(session_in, encoding="utf-8") as f:
        text = f.read()
    start, end = tessavore_processor(text)
    body, ports = re.subn(r"\s*<Port [^>]*/>", "", text[start:end])
    body, values = re.subn(r'(<Controllable [^>]*?) value="[^"]*"', r"\1", body)
    if ports == 0 or values == 0:
        raise SystemExit(f"expected Ardour's own parameter values ({ports} ports, {values} controllables)")
    with open(session_out, "w", encoding="utf-8") as f:
        f.write(text[:start] + body + text[end:])
    print(f"state-only: removed {ports} port values and {values} controllable values")


def cmd_lv2_ports_removed(session_in, session_out):
    with open(session_in, encoding="utf-8") as f:
        text = f.read()
    symbols = "|".join(HOST_ORDER)
    text, ports = re.subn(rf'\s*<Port symbol="(?:{symbols})" value="[^"]*"/>', "", text)
    text, values = re.subn(rf'(<Controllable [^>]*?) value="[^"]*"([^>]*symbol="(?:{symbols})")', r"\1\2", text)
    if ports == 0 or ports != values:
        raise SystemExit(f"expected the LV2s' port and control values ({ports} ports, {values} controls)")
    with open(session_out, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"lv2-ports-removed: removed {ports} port values and {values} control values")


def main(argv):
    commands = {
        "signal": (cmd_signal, 2),
        "check": (cmd_check, 5),
        "damage": (cmd_damage, 4),
        "state-only": (cmd_state_only, 2),
        "signal-after-silence": (cmd_signal_after_silence, 4),
        "lv2-ports-removed": (cmd_lv2_ports_removed, 2),
        "signal-mono": (cmd_signal_mono, 1),
        "compare": (cmd_compare, 3),
        "interleave": (cmd_interleave, None),
        "sounds": (cmd_sounds, 2),
        "lane-signal": (cmd_lane_signal, 3),
        "lane-softclip": (cmd_lane_softclip, 4),
        "lane-tones": (cmd_lane_tones, 5),
        "exact": (cmd_exact, 6),
        "vst3-values": (cmd_vst3_values, 1),
        "lv2-values": (cmd_lv2_values, 1),
    }
    if len(argv) < 2 or argv[1] not in commands:
        raise SystemExit(__doc__)
    count = commands[argv[1]][1]
    if (count is None and len(argv) < 4) or (count is not None and len(argv) - 2 != count):
        raise SystemExit(__doc__)
    command, _ = commands[argv[1]]
    args = argv[2:]
    if command is cmd_check and args[0] not in ("softclip", "differs", "bounded"):
        raise SystemExit(f"unknown check {args[0]}")
    if command is cmd_compare and args[0] not in ("same", "differs"):
        raise SystemExit(f"unknown comparison {args[0]}")
    if command is cmd_damage:
        args = [args[0], args[1], int(args[2]), int(args[3], 0)]
        if not 0 <= args[2] < 8 or not 0 < args[3] < 256:
            raise SystemExit("BYTE is 0..7 and XOR 1..255")
    command(*args)


if __name__ == "__main__":
    main(sys.argv)
