#!/usr/bin/env python3
"""BootDoneDxe over whole dxe-sim runs, checked from what the management
unit, the secure firmware and the CPLD received and from the serial log.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

DXE_SIM, BOARDS, IMAGES, SCRATCH = (pathlib.Path(a) for a in sys.argv[1:5])
SCENARIOS = pathlib.Path(__file__).resolve().parent

END_OF_POST_SMC = "SMC 0x83000101"
BIOS_BOOT_STATE = re.compile(r"^#\d+ \+\d+ns 0x00800605 request 04: status 0x(..)", re.M)
BIOS_END_MESSAGE = re.compile(r"^#\d+ \+\d+ns channel [2-7] kind 0x05 length 0 offset 0 total 0 words 4 payload -$",
                              re.M)


def run(name, board):
    out = SCRATCH / name
    if out.exists():
        shutil.rmtree(out)
    cmd = [str(DXE_SIM), "--board", str(board), "--out", str(out), "--images", str(IMAGES),
           "--boards", str(BOARDS), "--strict"]
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
    return out


def serial(out):
    """The serial log as the UART carried it, "\r\n" line ends kept."""
    return (out / "serial.log").read_bytes().decode(errors="replace")


def image(out, name="BootDoneDxe"):
    report = json.loads((out / "report.json").read_text())
    return {i["name"]: i for i in report["boots"][0]["images"]}[name]


class DefaultBoard(unittest.TestCase):
    """The whole driver set: the end of POST reaches all three."""

    @classmethod
    def setUpClass(cls):
        cls.out = run("default", BOARDS / "default.json")

    def test_the_unit_the_secure_firmware_and_the_cpld_hear_of_it(self):
        self.assertRegex((self.out / "qmv.txt").read_text(), BIOS_END_MESSAGE)
        self.assertIn(END_OF_POST_SMC, (self.out / "smc.txt").read_text())
        self.assertEqual(BIOS_BOOT_STATE.findall((self.out / "cpld.txt").read_text()), ["00"])
        self.assertIn("Set post end flag(55)\r\nBIOS boot completed.  \r\n", serial(self.out))
        done = image(self.out)
        self.assertEqual((done["entryStatus"], done["faults"]), ("Success", []))


class MailboxBusy(unittest.TestCase):
    def test_the_failed_send_is_logged_and_the_other_steps_follow(self):
        out = run("mailbox-busy", SCENARIOS / "mailbox-busy.json")
        self.assertEqual((out / "qmv.txt").read_text(), "")
        log = serial(out)
        self.assertIn("[ReportBiosEndToQmv] error : Not Ready", log)
        self.assertIn(END_OF_POST_SMC, (out / "smc.txt").read_text())
        self.assertEqual(BIOS_BOOT_STATE.findall((out / "cpld.txt").read_text()), ["00"])
        self.assertTrue(log.endswith("BIOS boot completed.  \r\n"))


class CpldRefuses(unittest.TestCase):
    def test_the_refusal_is_logged_once_and_the_unit_still_heard(self):
        out = run("cpld-refuses", SCENARIOS / "cpld-refuses.json")
        self.assertEqual(BIOS_BOOT_STATE.findall((out / "cpld.txt").read_text()), ["01"])
        log = serial(out)
        self.assertRegex(log, r"\[SetBIOSBootState\]\[\d+L\] Status = Unsupported\r\n")
        self.assertRegex((out / "qmv.txt").read_text(), BIOS_END_MESSAGE)
        self.assertTrue(log.endswith("BIOS boot completed.  \r\n"))


class GateClosed(unittest.TestCase):
    def test_only_what_follows_the_opening_of_the_gate_is_printed(self):
        out = run("gate-closed", SCENARIOS / "gate-closed.json")
        self.assertEqual(serial(out), "BIOS boot completed.  \r\n")
        self.assertRegex((out / "qmv.txt").read_text(), BIOS_END_MESSAGE)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
