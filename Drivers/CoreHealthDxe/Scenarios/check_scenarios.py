#!/usr/bin/env python3
"""CoreHealthDxe over whole dxe-sim runs, checked from the records the BMC
kept (bmc/device-status.txt), the IPMI transcript and the report.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>

The case that needs a stored OemConfig with EnFdmSupport off builds its
board here, on top of a scenario board.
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

OEM_CONFIG_GUID = "42927B59-58FC-41BE-8F59-D17C021A7013"
EN_FDM_SUPPORT = 961
# Request bytes of a device status record after the enterprise number.
DEVICE_STATUS = re.compile(r"NetFn 0x30 Cmd 0x92 \[(?:[0-9a-f]{2} ){3}(05 01 00 [0-9a-f ]*)\] -> cc 0x00")


def run(name, board, strict=True):
    out = SCRATCH / name
    if out.exists():
        shutil.rmtree(out)
    cmd = [str(DXE_SIM), "--board", str(board), "--out", str(out), "--images", str(IMAGES),
           "--boards", str(BOARDS)] + (["--strict"] if strict else [])
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
    return out


def image(out, name="CoreHealthDxe"):
    report = json.loads((out / "report.json").read_text())
    return {i["name"]: i for i in report["boots"][0]["images"]}[name]


def records(out):
    return (out / "bmc/device-status.txt").read_text().splitlines()


def requests(out):
    """The device status requests the BMC answered, as hex after the enterprise number."""
    return DEVICE_STATUS.findall((out / "bmc/ipmi-transcript.txt").read_text())


class DefaultBoard(unittest.TestCase):
    def test_a_healthy_board_reports_nothing_and_succeeds(self):
        out = run("default", BOARDS / "default.json")
        self.assertEqual(records(out), [])
        health = image(out)
        self.assertEqual((health["entryStatus"], health["faults"]), ("Success", []))
        self.assertIn("STL Test Result: 0", (out / "serial.log").read_text(errors="replace"))


class Failures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = run("failures", SCENARIOS / "failures.json")

    def test_the_bmc_keeps_the_isolation_and_self_test_records(self):
        self.assertEqual(records(self.out), [
            "boot 1 socket 0 core isolation 0x0000000000000005",
            "boot 1 socket 1 core isolation 0x0000000100000000",
            "boot 1 socket 0 L3 tag BIST failed",
            "boot 1 socket 1 memory BIST failed",
        ])

    def test_the_records_go_byte_for_byte(self):
        self.assertEqual(requests(self.out), [
            "05 01 00 0f 00 05 00 00 00 00 00 00 00",
            "05 01 00 0f 01 00 00 00 00 01 00 00 00",
            "05 01 00 12 00 00 00 00 00",
            "05 01 00 02 01 00 00 00 00",
        ])

    def test_the_log_names_what_failed_and_the_entry_succeeds(self):
        serial = (self.out / "serial.log").read_text(errors="replace")
        for line in ("L1L2 Mbist Failed", "chip 1  Mbist Failed", "L3T[0x901A04F4]=0x3",
                     "chip 0  LLC bistFail"):
            self.assertIn(line, serial)
        self.assertEqual(image(self.out)["entryStatus"], "Success")


class WithoutSelfTestReport(unittest.TestCase):
    def test_without_oem_config_only_the_isolation_record_goes_and_the_entry_fails(self):
        out = run("first-boot", SCENARIOS / "first-boot.json", strict=False)
        self.assertEqual(records(out), ["boot 1 socket 0 core isolation 0x0000000000000010"])
        self.assertEqual(image(out)["entryStatus"], "Not Found")
        self.assertRegex((out / "serial.log").read_text(errors="replace"),
                         r"\[ReportDeviceStatusDxe\]\[\d+\]SysConfiguration is Closed Status = Not Found")

    def test_with_en_fdm_support_off_no_self_test_record_goes(self):
        config = bytearray(1023)
        config[EN_FDM_SUPPORT] = 0
        board = SCRATCH / "fdm-off.json"
        board.parent.mkdir(parents=True, exist_ok=True)
        board.write_text(json.dumps({
            "extends": str(SCENARIOS / "failures.json"), "name": "core-health-fdm-off",
            "variables": [{"name": "OemConfig", "guid": OEM_CONFIG_GUID, "attributes": 7,
                           "hex": config.hex()}]}))
        out = run("fdm-off", board, strict=False)
        self.assertEqual(records(out), [
            "boot 1 socket 0 core isolation 0x0000000000000005",
            "boot 1 socket 1 core isolation 0x0000000100000000",
        ])
        self.assertEqual(image(out)["entryStatus"], "Invalid Parameter")
        self.assertIn("SysConfiguration.EnFdmSupport = 0", (out / "serial.log").read_text(errors="replace"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
