#!/usr/bin/env python3
"""RomRefreshDxe over whole dxe-sim runs: the service installed over the
platform's SPI flash protocol, and not installed without it.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import sys
import unittest

SCENARIOS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(SCENARIOS.parents[2] / "tools"))
sys.dont_write_bytecode = True  # nothing is written into the source tree

from ScenarioSupport import DxeSim  # noqa: E402

SIM = DxeSim(sys.argv)
SCRATCH = SIM.scratch
run = SIM.run
FLASH_UPDATE_GUID = "1156EFC6-EA32-4396-B5D5-26932E83C313"


def image(report, name="RomRefreshDxe"):
    return {i["name"]: i for i in report["boots"][0]["images"]}[name]


class Service(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "service"
        cls.done = run(cls.out, SCENARIOS / "service.json", "--strict")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_the_service_is_installed_and_the_flash_left_alone(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        rom = image(self.report)
        self.assertEqual(rom["entryStatus"], "Success")
        self.assertEqual([p["guid"].upper() for p in rom["protocols"]], [FLASH_UPDATE_GUID])
        self.assertEqual(rom["faults"], [])
        self.assertEqual((self.out / "spi-flash.txt").read_text(), "")
        self.assertEqual(self.report["boots"][0]["spiFlashCalls"], {"erase": 0, "write": 0, "read": 0})

    def test_the_log_warns_of_the_test_key(self):
        serial = (self.out / "serial.log").read_text(errors="replace")
        self.assertIn("BIOS update signatures are checked against the test-only key", serial)


class NoSpiFlash(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "no-spi-flash"
        cls.done = run(cls.out, SCENARIOS / "no-spi-flash.json", "--strict")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_nothing_is_installed_and_the_entry_fails(self):
        self.assertEqual(self.done.returncode, 3, "--strict names the failed entry")
        self.assertIn("RomRefreshDxe", self.done.stderr)
        rom = image(self.report)
        self.assertEqual(rom["entryStatus"], "Not Found")
        self.assertEqual(rom["protocols"], [])
        self.assertEqual(rom["faults"], [])
        self.assertFalse((self.out / "spi-flash.txt").exists())

    def test_the_assertion_is_printed(self):
        serial = (self.out / "serial.log").read_text(errors="replace")
        self.assertIn("ASSERT_EFI_ERROR (Status = Not Found)", serial)
        self.assertIn("ASSERT [RomRefreshDxe] Drivers/RomRefreshDxe/RomRefreshDxe.cpp(", serial)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
