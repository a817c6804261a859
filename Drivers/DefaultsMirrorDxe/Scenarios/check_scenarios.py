#!/usr/bin/env python3
"""DefaultsMirrorDxe over whole dxe-sim runs, checked from the flash image,
the variable store and the SPI flash protocol's call log of each boot.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import struct
import sys
import unittest

SCENARIOS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(SCENARIOS.parents[2] / "tools"))
sys.dont_write_bytecode = True  # nothing is written into the source tree

from ScenarioSupport import DxeSim  # noqa: E402

SIM = DxeSim(sys.argv)
SCRATCH = SIM.scratch
run = SIM.run

OEM_CONFIG = ("OemConfig", "42927B59-58FC-41BE-8F59-D17C021A7013")
OEM_CONFIG1 = ("OemConfig1", "65363759-86F3-48D2-A0B3-8A70292313B0")
SECURE_BOOT = ("SecureBoot", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C")
MIRROR = [(0xDC8000, 1023), (0xDC8400, 1024), (0xDC8800, 1)]


def guid_text(raw):
    d1, d2, d3 = struct.unpack_from("<IHH", raw)
    rest = raw[8:16].hex().upper()
    return f"{d1:08X}-{d2:04X}-{d3:04X}-{rest[:4]}-{rest[4:]}"


def stored_variables(path):
    """(name, GUID) -> data, from the raw store image (docs/variable-store.md)."""
    raw = path.read_bytes()
    assert raw[:8] == b"VARSTORE", path
    count, = struct.unpack_from("<I", raw, 12)
    found, at = {}, 16
    for _ in range(count):
        guid = guid_text(raw[at:at + 16])
        _, name_size, data_size = struct.unpack_from("<III", raw, at + 16)
        name = raw[at + 28:at + 28 + name_size].decode("utf-16-le").rstrip("\0")
        start = at + 28 + name_size
        found[(name, guid)] = raw[start:start + data_size]
        at = start + data_size
    return found


def mirror(flash):
    return [flash[offset:offset + length] for offset, length in MIRROR]


def image(report, boot, name="DefaultsMirrorDxe"):
    return {i["name"]: i for i in report["boots"][boot]["images"]}[name]


def calls(out, boot, member):
    return [line for line in (out / f"boot-{boot}" / "spi-flash.txt").read_text().splitlines()
            if f" {member} " in line]


class DefaultBoard(unittest.TestCase):
    """The whole default board: the mirror holds what the setup variables
    say, which on this board are the built-in defaults."""

    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "default"
        cls.done = run(cls.out, "default", "--strict")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_the_boot_is_clean(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        for name in ("DefaultsMirrorDxe", "RomRefreshDxe"):
            self.assertEqual(image(self.report, 0, name)["entryStatus"], "Success", name)

    def test_the_mirror_is_in_the_written_flash_image(self):
        stored = stored_variables(self.out / "variables.bin")
        config, config1, secure_boot = mirror((self.out / "flash.bin").read_bytes())
        self.assertEqual(config, stored[OEM_CONFIG])
        self.assertEqual(config[289:369], b"\x01" * 80)
        self.assertEqual(config1, stored[OEM_CONFIG1])
        self.assertEqual(secure_boot, stored[SECURE_BOOT])


class TwoBoots(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "mirror"
        cls.done = run(cls.out, SCENARIOS / "mirror.json", "--boots", "2", "--strict")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_the_first_boot_writes_the_three_areas_and_the_second_nothing(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        self.assertEqual(len(self.report["boots"]), 2)
        first, second = (b["spiFlashCalls"] for b in self.report["boots"])
        self.assertEqual(first, {"erase": 0, "write": 3, "read": 3})
        self.assertEqual(second, {"erase": 0, "write": 0, "read": 3})
        writes = calls(self.out, 1, "Write")
        self.assertIn("offset 0xDC8000 length 0x0003FF  Success", writes[0])
        self.assertIn("offset 0xDC8400 length 0x000400  Success", writes[1])
        self.assertIn("offset 0xDC8800 length 0x000001  Success", writes[2])
        self.assertIn("DefaultsMirrorDxe", writes[0])

    def test_the_flash_keeps_the_mirror_across_the_reset(self):
        first = (self.out / "boot-1" / "flash.bin").read_bytes()
        self.assertEqual(mirror(first), mirror((self.out / "flash.bin").read_bytes()))
        self.assertNotEqual(mirror(first)[0], b"\xFF" * 1023)


class WriteFails(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "write-fails"
        cls.done = run(cls.out, SCENARIOS / "write-fails.json", "--boots", "2")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_the_failed_write_is_the_entry_status(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        self.assertEqual(image(self.report, 0)["entryStatus"], "Device Error")
        serial = (self.out / "boot-1" / "serial.log").read_text(errors="replace")
        self.assertIn("]Write variable failed! Status:Device Error", serial)
        writes = calls(self.out, 1, "Write")
        self.assertEqual(len(writes), 2)
        self.assertTrue(writes[1].endswith("Device Error"), writes[1])

    def test_the_next_boot_rewrites_the_whole_mirror(self):
        self.assertEqual(image(self.report, 1)["entryStatus"], "Success")
        self.assertEqual(len(calls(self.out, 2, "Write")), 3)
        stored = stored_variables(self.out / "variables.bin")
        config, config1, secure_boot = mirror((self.out / "flash.bin").read_bytes())
        self.assertEqual((config, config1, secure_boot), (stored[OEM_CONFIG], stored[OEM_CONFIG1], stored[SECURE_BOOT]))


class EndsEarly(unittest.TestCase):
    """What the default board has is missing: the run ends with Not Found."""

    def test_each_board_ends_at_its_step(self):
        cases = [
            # board, what the log says
            ("first-boot.json", "GetVariable Status = Not Found"),
            ("no-spi-flash.json", "gZemaSpiFlashProtocolGuid Status=Not Found"),
        ]
        for board, logged in cases:
            with self.subTest(board=board):
                out = SCRATCH / board.removesuffix(".json")
                done = run(out, SCENARIOS / board)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                report = json.loads((out / "report.json").read_text())
                self.assertEqual(image(report, 0)["entryStatus"], "Not Found")
                self.assertIn(logged, (out / "serial.log").read_text(errors="replace"))
                self.assertEqual(report["boots"][0].get("spiFlashCalls", {}).get("read", 0), 0)
                self.assertEqual(b"".join(mirror((out / "flash.bin").read_bytes())), b"\xFF" * 2048)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
