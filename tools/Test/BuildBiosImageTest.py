#!/usr/bin/env python3
"""The BIOS image builder: its images read back with an independent parser,
the variants changing what they say, and the default board's flash kept as
the builder lays it out.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.dont_write_bytecode = True  # nothing is written into the source tree

import BuildBiosImage  # noqa: E402

BUILDER = os.path.join(HERE, "..", "BuildBiosImage.py")
BOARD = os.path.join(HERE, "..", "..", "Boards", "first-boot.json")


def parse(image):
    """(table offset, header fields, entries) of the first table on the grid."""
    offset = next(o for o in range(0, len(image), 16) if image[o:o + 4] == b"$BI$")
    header_length, = struct.unpack_from("<I", image, offset + 4)
    bios_base, read_size, count = struct.unpack_from("<QQI", image, offset + 0x14)
    entries = []
    for i in range(min(count, 64)):
        at = offset + 0x38 + 88 * i
        type_, base, size = struct.unpack_from("<IQQ", image, at)
        name = image[at + 0x18:at + 0x58].decode("utf-16-le", errors="replace").split("\0")[0]
        entries.append((type_, base, size, name))
    return offset, (header_length, bios_base, read_size, count), entries


class Images(unittest.TestCase):
    def test_the_compact_image_reads_back(self):
        image = BuildBiosImage.image("compact", "current")
        self.assertEqual(len(image), 1 << 20)
        offset, header, entries = parse(image)
        self.assertEqual(offset, 0x400)
        self.assertEqual(header, (0x38, 0x90000, 1 << 20, 6))
        self.assertEqual(entries[1], (3, 0x90000, 0x40000, "BIOS"))
        self.assertEqual(entries[5], (4, 0xF8000, 0, "Spare"))
        self.assertEqual(image[0x90000:0x90000 + 28], b"$BIOSID$VKT05.1.02.20261201\n")

    def test_variants_change_what_they_name(self):
        current = BuildBiosImage.image("compact", "current")
        update = BuildBiosImage.image("compact", "update")
        differing = [b for b in range(0, len(current), 0x8000) if current[b:b + 0x8000] != update[b:b + 0x8000]]
        self.assertEqual(differing, [0x20000, 0x28000, 0x50000, 0x58000, 0xA0000, 0xA8000, 0xE0000, 0xE8000,
                                     0xF0000, 0xF8000])
        self.assertEqual(parse(update)[2], parse(current)[2])
        self.assertEqual(parse(BuildBiosImage.image("compact", "short-header"))[1][0], 0x30)
        self.assertEqual(parse(BuildBiosImage.image("compact", "huge-count"))[1][3], 0xFFFFFFFF)
        moved = BuildBiosImage.image("compact", "id-at-3f0")
        self.assertEqual(moved[0x903F0:0x903F8], b"$BIOSID$")
        self.assertNotIn(b"$BIOSID$", BuildBiosImage.image("compact", "no-id")[0x90000:0x90400])
        off_grid = BuildBiosImage.image("compact", "table-off-grid")
        self.assertEqual(off_grid[0x408:0x40C], b"$BI$")
        self.assertNotEqual(off_grid[0x400:0x404], b"$BI$")

    def test_the_board_layout_places_the_certificates_and_the_id(self):
        image = BuildBiosImage.image("board", "current")
        self.assertEqual(len(image), 16 << 20)
        offset, header, entries = parse(image)
        self.assertEqual(offset, 0x1000)
        self.assertEqual([e[0] for e in entries], [1, 3, 0x81, 2, 2, 5])
        self.assertTrue(image[0x90000:].startswith(b"$BIOSID$VKT05"))
        with open(os.path.join(os.path.dirname(BOARD), "flash", "default-db-1.der"), "rb") as f:
            cert = f.read()
        self.assertEqual(image[0x5D0000:0x5D0000 + len(cert)], cert)
        self.assertEqual(image[0xDC8000:0xDC8800], b"\xFF" * 0x800, "the setup defaults mirror starts erased")


class BoardFile(unittest.TestCase):
    def run_builder(self, *args):
        return subprocess.run([sys.executable, BUILDER, *args], capture_output=True, text=True)

    def test_the_default_boards_flash_is_the_builders_layout(self):
        done = self.run_builder("check-board", BOARD)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_changed_board_is_told(self):
        with open(BOARD) as f:
            board = json.load(f)
        board["flash"]["contents"][1]["ascii"] = "$BIOSID$SOMETHING ELSE\n"
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump(board, f)
        try:
            done = self.run_builder("check-board", f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(done.returncode, 1)
        self.assertIn("board-contents", done.stderr)


if __name__ == "__main__":
    unittest.main()
