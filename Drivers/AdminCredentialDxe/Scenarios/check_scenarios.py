#!/usr/bin/env python3
"""AdminCredentialDxe over whole dxe-sim runs, checked from the BMC's
transcript and operation log, the serial log and the report.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>

The scenario boards live beside this script; the case that needs its own
Setup builds its board here, on top of one of them.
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

SETUP_GUID = "C3253C90-A24F-4588-A664-1F8813778FC9"
LINE = re.compile(r"^#\d+ boot (\d+) .*? NetFn 0x30 Cmd 0x92 \[([0-9a-f ]*)\] -> cc 0x([0-9a-f]{2}) \[([0-9a-f ]*)\]")


def run(out, board, *extra):
    if out.exists():
        shutil.rmtree(out)
    cmd = [str(DXE_SIM), "--board", str(board), "--out", str(out), "--images", str(IMAGES),
           "--boards", str(BOARDS), "--strict", *extra]
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
    return json.loads((out / "report.json").read_text())


def handover(out):
    """The password exchanges in order: ("query", boot, reply bytes after the
    enterprise number) and ("result", boot, result)."""
    seen = []
    for line in (out / "bmc/ipmi-transcript.txt").read_text().splitlines():
        m = LINE.match(line)
        if not m:
            continue
        request = [int(b, 16) for b in m.group(2).split()]
        if len(request) != 8 or request[3] != 0x47:
            continue
        boot = int(m.group(1))
        if request[5] == 0:
            seen.append(("query", boot, [int(b, 16) for b in m.group(4).split()][3:]))
        else:
            seen.append(("result", boot, request[7]))
    return seen


def driver(report, boot=0):
    return {i["name"]: i for i in report["boots"][boot]["images"]}["AdminCredentialDxe"]


def board_with(base, name, variables):
    path = SCRATCH / f"{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    doc = {"extends": str(base), "name": name,
           "variables": [{"name": n, "guid": g, "attributes": 7, "hex": data.hex()} for n, g, data in variables]}
    path.write_text(json.dumps(doc, indent=2))
    return path


class DefaultBoard(unittest.TestCase):
    def test_nothing_pending_no_result_sent(self):
        out = SCRATCH / "default"
        report = run(out, "default")
        self.assertEqual(driver(report)["entryStatus"], "Success")
        self.assertEqual(handover(out), [("query", 1, [0, 0])])
        self.assertFalse(report["boots"][0]["systemPassword"]["administratorSet"])


class PasswordChange(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "password-change"
        cls.report = run(cls.out, SCENARIOS / "password-change.json", "--boots", "2")

    def test_each_boot_takes_one_change_and_reports_0(self):
        exchanges = handover(self.out)
        self.assertEqual([e[0:2] for e in exchanges], [("query", 1), ("result", 1), ("query", 2), ("result", 2)])
        self.assertEqual([e[2] for e in exchanges if e[0] == "result"], [0, 0])

    def test_the_second_change_found_the_first_password_in_force(self):
        boots = self.report["boots"]
        self.assertEqual([b["end"]["kind"] for b in boots], ["ResetSystem", "ExitBootServices"])
        self.assertEqual([b["systemPassword"]["writes"] for b in boots],
                         [[{"type": "administrator", "status": "Success"}]] * 2)
        serial = (self.out / "serial.log").read_text(errors="replace")
        self.assertEqual(serial.count("PasswordType 0 password not exist"), 1, "only the first boot had none")
        self.assertNotIn("old password check fail", serial)
        for secret in ("Adm1n!Change", "Sec0nd!Change"):
            self.assertNotIn(secret, serial)
        self.assertEqual([driver(self.report, b)["faults"] for b in (0, 1)], [[], []])

    def test_the_history_holds_both_passwords(self):
        text = (self.out / "variables.txt").read_text()
        self.assertRegex(text, r"(?m)^SR\s+7D925A5D-90C2-4C85-906D-013F565E33EE\s+NV,BS,RT \(0x00000007\)\s+122 bytes$")
        self.assertRegex(text, r"(?m)^  0000: 02 00 ")


class Refused(unittest.TestCase):
    def test_result_1_and_an_operation_log_record(self):
        out = SCRATCH / "refused"
        report = run(out, SCENARIOS / "refused.json")
        self.assertEqual([e for e in handover(out) if e[0] == "result"], [("result", 1, 1)])
        log = (out / "bmc/operation-log.txt").read_text()
        self.assertRegex(log, r"BIOS,<Admin><Local><[-0-9 :]+><Error>FAIL: NewPassword is not valid\.\n, EvtCode:21700BE1\.")
        self.assertNotIn("NoSpecial1A", log)
        self.assertEqual(report["boots"][0]["systemPassword"]["writes"], [])


class BmcSwitchedOff(unittest.TestCase):
    def test_bmc_enable_0_returns_unsupported_without_asking(self):
        setup = bytearray(210)
        setup[85] = 1
        board = board_with(SCENARIOS / "password-change.json", "bmc-off", [("Setup", SETUP_GUID, bytes(setup))])
        out = SCRATCH / "bmc-off"
        report = run(out, board)
        self.assertEqual(driver(report)["entryStatus"], "Unsupported")
        self.assertEqual(handover(out), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
