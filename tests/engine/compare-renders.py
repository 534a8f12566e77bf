#!/usr/bin/env python3
"""compare-renders.py FIRST SECOND TOLERANCE: two files of raw 32-bit floats, as the engine render
probe writes them, must hold the same number of samples, all finite, and differ by at most
TOLERANCE anywhere (0: equal to the bit). Prints the largest difference and where it lies."""
import array
import math
import sys


def read(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def main():
    first, second, tolerance = read(sys.argv[1]), read(sys.argv[2]), float(sys.argv[3])
    if len(first) == 0 or len(first) != len(second):
        print(f"FAIL: {len(first)} samples against {len(second)}")
        return 1
    if not all(math.isfinite(x) for x in first) or not all(math.isfinite(x) for x in second):
        print("FAIL: a non-finite sample")
        return 1
    if tolerance == 0 and first.tobytes() == second.tobytes():
        print(f"{len(first)} samples, equal to the bit")
        return 0
    largest, where = max((abs(a - b), i) for i, (a, b) in enumerate(zip(first, second)))
    differing = sum(1 for a, b in zip(first, second) if a != b)
    print(f"{len(first)} samples, {differing} differ; largest difference {largest:.3g} at sample {where}")
    if largest > tolerance or (tolerance == 0 and differing):
        print(f"FAIL: more than {tolerance:g} apart")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
