#!/usr/bin/env python3
"""Checks a flash after an update, from the three whole-flash images alone.

usage: check_update.py <before> <image> <after>

The region table is read from the new image as the format defines it; the
driver's code plays no part. The flash after the update must hold the new
image's bytes in every 64 KiB block of a rewritten region whose bytes
differed (only up to the region's end), and the old bytes everywhere else;
the regions of types 5 and 0x81 must be unchanged, as sha256sum sees them.
Prints the offsets of the blocks that changed.
"""

import pathlib
import struct
import subprocess
import sys
import tempfile

BLOCK = 0x10000


def regions(image):
    for offset in range(0, len(image) - 3, 16):
        if image[offset:offset + 4] == b"$BI$":
            break
    else:
        raise SystemExit("no region table in the image")
    count = struct.unpack_from("<I", image, offset + 0x24)[0]
    for i in range(count):
        type_, base, size = struct.unpack_from("<IQQ", image, offset + 0x38 + 88 * i)
        yield type_, base, size


def sha256sum(data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        out = subprocess.run(["sha256sum", f.name], capture_output=True, text=True, check=True)
        return out.stdout.split()[0]


def main(before_file, image_file, after_file):
    before, image, after = (pathlib.Path(p).read_bytes() for p in (before_file, image_file, after_file))
    expected = bytearray(before)
    faults = []
    for type_, base, size in regions(image):
        if type_ in (5, 0x81):
            if sha256sum(before[base:base + size]) != sha256sum(after[base:base + size]):
                faults.append(f"region of type 0x{type_:x} at 0x{base:x} changed")
            continue
        for start in range(base, base + size, BLOCK):
            end = min(start + BLOCK, base + size)
            if image[start:end] != before[start:end]:
                expected[start:end] = image[start:end]
    for start in range(0, len(after), BLOCK):
        if after[start:start + BLOCK] != expected[start:start + BLOCK]:
            faults.append(f"block at 0x{start:x} is not what the update should leave")
    changed = [start for start in range(0, len(after), BLOCK) if after[start:start + BLOCK] != before[start:start + BLOCK]]
    print("changed blocks: " + " ".join(f"0x{c:x}" for c in changed))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
