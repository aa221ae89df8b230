#!/usr/bin/env python3
"""Prints a job of COUNT rectangles of six sizes (COUNT / 6 copies each, the rest on the first)
on sheets of 2000 x 1000, one plate record per sheet, enough sheets for all of them.

    scripts/rect-job.py [COUNT] > job.json      (COUNT 3000 unless given)
"""
import json
import math
import sys

SIZES = [(120, 80), (200, 50), (90, 90), (150, 100), (60, 40), (300, 120)]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    if count < len(SIZES):
        sys.exit("COUNT must be at least %d" % len(SIZES))
    each = count // len(SIZES)
    amounts = [each] * len(SIZES)
    amounts[0] += count - each * len(SIZES)
    parts = []
    area = 0
    for i, ((w, h), n) in enumerate(zip(SIZES, amounts)):
        parts.append({"id": i + 1, "outline": {"outer": [[0, 0], [w, 0], [w, h], [0, h]]}, "amount": n})
        area += w * h * n
    sheets = math.ceil(area / (2000 * 1000) * 1.25) + 1
    job = {
        "param": {"AngleStep": 90, "PartGapDist": 2},
        "plates": [{"shape": {"width": 2000, "height": 1000}, "amount": 1} for _ in range(sheets)],
        "parts": parts,
    }
    json.dump(job, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
