#!/usr/bin/env python3
"""ConfigMirrorDxe over whole dxe-sim runs, checked from what the BMC received.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>

The scenario boards live beside this script; the cases that need stored
setup variables build their board here, on top of a scenario board.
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
OEM_CONFIG1_GUID = "65363759-86F3-48D2-A0B3-8A70292313B0"

EMPTY_CERT_REQUEST = ('{"SecureBoot":{"SecureBootDataBases":{"db":{"Certificates":[]},'
                      '"dbx":{"Certificates":[]}}},"Boot":{"Certificates":[],"Crl":[]}}')

# Request bytes after the enterprise number: sub-command, then for file
# transfers 0x00, the file and the step (0 prepare).
SUB_FILE_WRITE, SUB_FILE_READ, SUB_CHANGE_FINISHED = 0x09, 0x0A, 0x0B
SUB_REGISTRY_VERSION, SUB_FIELD_QUERY = 0x5C, 0x38

LINE = re.compile(r"^#(\d+) boot (\d+) .*? NetFn 0x([0-9a-f]{2}) Cmd 0x([0-9a-f]{2}) "
                  r"\[([0-9a-f ]*)\](.*)$")


def run(out, board, *extra):
    if out.exists():
        shutil.rmtree(out)
    cmd = [str(DXE_SIM), "--board", str(board), "--out", str(out), "--images", str(IMAGES),
           "--boards", str(BOARDS), *extra]
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if done.returncode not in (0, 3):
        raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
    return done


def events(out, boot=None):
    """What the BMC was asked, in order, each with whether it answered:
    ("write", file, answered) and ("read", file, answered) for the prepare
    step of a transfer, ("change-finished", answered), ("version", form,
    answered)."""
    seen = []
    for line in (out / "bmc/ipmi-transcript.txt").read_text().splitlines():
        m = LINE.match(line)
        if not m or (boot is not None and int(m.group(2)) != boot):
            continue
        netfn, cmd = int(m.group(3), 16), int(m.group(4), 16)
        data = [int(b, 16) for b in m.group(5).split()]
        if netfn != 0x30 or len(data) < 4:
            continue
        sub, rest = data[3], data[5:]
        answered = "-> no answer" not in m.group(6)
        if cmd == 0x92 and sub == SUB_FILE_WRITE and len(rest) >= 2 and rest[1] == 0:
            seen.append(("write", rest[0], answered))
        elif cmd == 0x92 and sub == SUB_FILE_READ and len(rest) >= 2 and rest[1] == 0:
            seen.append(("read", rest[0], answered))
        elif cmd == 0x92 and sub == SUB_CHANGE_FINISHED:
            seen.append(("change-finished", answered))
        elif cmd == 0x92 and sub == SUB_REGISTRY_VERSION:
            seen.append(("version", 1, answered))
        elif cmd == 0x93 and sub == SUB_FIELD_QUERY:
            seen.append(("version", 2, answered))
    return seen


def written(out, boot=None):
    """The files written, a file's repeated prepare attempts counted once."""
    files = []
    for e in events(out, boot):
        if e[0] == "write" and (not files or files[-1] != e[1]):
            files.append(e[1])
    return files


def variables(text):
    """name -> (guid, attributes, bytes) from a variables.txt dump."""
    found, current = {}, None
    for line in text.splitlines():
        head = re.match(r"^(\S+)\s+([0-9A-F-]{36})\s+\S+ \((0x[0-9A-F]+)\)\s+(\d+) bytes?$", line)
        if head:
            current = head.group(1)
            found[current] = (head.group(2), int(head.group(3), 16), bytearray())
            continue
        row = re.match(r"^\s+[0-9A-Fa-f]{4,}: ((?:[0-9A-F]{2} ?)+)", line)
        if row and current:
            found[current][2].extend(int(b, 16) for b in row.group(1).split())
    return found


def image(report, boot, name="ConfigMirrorDxe"):
    return {i["name"]: i for i in report["boots"][boot]["images"]}[name]


def board_with(base, name, variables=(), faults=(), bmc=None):
    """A board file in the scratch folder: base plus stored variables,
    variable faults and BMC settings."""
    path = SCRATCH / f"{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    doc = {"extends": str(base), "name": name,
           "variables": [{"name": n, "guid": g, "attributes": 7, "hex": data.hex()}
                         for n, g, data in variables],
           "variableFaults": list(faults)}
    if bmc:
        doc["bmc"] = bmc
    path.write_text(json.dumps(doc, indent=2))
    return path


class Steady(unittest.TestCase):
    """Unchanged setting file, the BMC's registry version, no custom name."""

    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "steady"
        cls.done = run(cls.out, SCENARIOS / "steady.json", "--boots", "2", "--strict")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_the_bmc_gets_44_change_finished_and_26_without_25(self):
        self.assertEqual(written(self.out), [44, 26])
        kinds = [e[0] for e in events(self.out)]
        self.assertLess(kinds.index("change-finished"), len(kinds) - 1 - kinds[::-1].index("write"))
        self.assertTrue(all(e[-1] for e in events(self.out)), "every request answered")

    def test_one_clean_boot_without_reset(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout)
        self.assertEqual(len(self.report["boots"]), 1)
        self.assertEqual(self.report["boots"][0]["end"]["kind"], "ExitBootServices")
        mirror = image(self.report, 0)
        self.assertEqual(mirror["entryStatus"], "Success")
        self.assertEqual(mirror["faults"], [])
        self.assertEqual(mirror["heldAtExitBootServices"]["bytes"], 0)
        self.assertLess(mirror["virtualTimeNs"], 60 * 10**9)

    def test_file_26_lists_the_current_values(self):
        values = json.loads((self.out / "bmc/files/26-1.bin").read_text())
        self.assertEqual(values["DDRDebugLevel"], "Minimum")
        self.assertIn("ConfigMirrorDxe End", (self.out / "serial.log").read_text(errors="replace"))


class SetupVariablesStoredOrNot(unittest.TestCase):
    """The default board holds the setup variables a first setup leaves; the
    first-boot board holds none, so the driver takes its defaults road."""

    def test_the_steady_board_reads_what_is_stored(self):
        out = SCRATCH / "stored-setup"
        run(out, SCENARIOS / "steady.json", "--strict")
        serial = (out / "serial.log").read_text(errors="replace")
        for name in ("OemConfig", "OemConfig1", "Setup"):
            self.assertNotIn(f"GetVariable {name} Failed", serial)

    def test_the_first_boot_falls_back_to_the_defaults(self):
        out = SCRATCH / "first-boot"
        run(out, SCENARIOS / "first-boot.json", "--strict")
        serial = (out / "serial.log").read_text(errors="replace")
        self.assertIn("GetVariable OemConfig Failed, Status = Not Found", serial)
        self.assertIn("CheckDefaultVariable(), Get Setup Variable :Not Found.", serial)
        self.assertEqual(written(out), [44, 26], "the BMC still gets the current values")
        values = json.loads((out / "bmc/files/26-1.bin").read_text())
        self.assertEqual(values["DDRDebugLevel"], "Minimum", "the defaults' value")


class RegistryVersionChanged(unittest.TestCase):
    def test_another_version_on_the_bmc_sends_25_before_26_and_no_reset(self):
        out = SCRATCH / "version-changed"
        board = board_with(SCENARIOS / "steady.json", "version-changed",
                           bmc={"registryVersion": "V4.67"})
        run(out, board, "--boots", "2", "--strict")
        self.assertEqual(written(out), [44, 25, 26])
        registry = json.loads((out / "bmc/files/25-1.bin").read_text())
        self.assertEqual(list(registry)[:2], ["Language", "RegistryVersion"])
        self.assertEqual(registry["RegistryVersion"], "V4.68")
        report = json.loads((out / "report.json").read_text())
        self.assertEqual(len(report["boots"]), 1)
        self.assertEqual(image(report, 0)["entryStatus"], "Success")


class SettingChangedOverTwoBoots(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "setting-changed"
        cls.done = run(cls.out, SCENARIOS / "setting-changed.json", "--boots", "3")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_the_first_boot_sends_28_44_change_finished_26_then_resets_cold(self):
        first = [e for e in events(self.out, 1) if e[0] in ("write", "change-finished")]
        self.assertEqual([e[:2] if e[0] == "write" else e[:1] for e in first],
                         [("write", 28), ("write", 44), ("change-finished",), ("write", 26)])
        end = self.report["boots"][0]["end"]
        self.assertEqual((end["kind"], end["resetType"], end["image"]),
                         ("ResetSystem", "EfiResetCold", "ConfigMirrorDxe"))
        values = json.loads((self.out / "bmc/files/26-1.bin").read_text())
        self.assertEqual(values["DDRDebugLevel"], "Maximum")

    def test_the_second_boot_sees_the_stored_byte_and_does_not_reset(self):
        self.assertEqual(len(self.report["boots"]), 2)
        self.assertEqual(self.report["boots"][1]["end"]["kind"], "ExitBootServices")
        self.assertNotIn(28, written(self.out, 2))
        stored = variables((self.out / "boot-2/variables.txt").read_text())
        guid, attributes, data = stored["OemConfig"]
        self.assertEqual((guid, attributes, len(data), data[0]), (OEM_CONFIG_GUID, 7, 1023, 3))
        self.assertEqual(json.loads((self.out / "bmc/files/26-2.bin").read_text())["DDRDebugLevel"],
                         "Maximum")


def oem_config1(**bytes_at):
    data = bytearray(1024)
    for offset, value in bytes_at.items():
        data[int(offset[1:])] = value
    return data


class CustomDefaultsSaveWithAChangedSetting(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "custom-defaults"
        board = board_with(SCENARIOS / "setting-changed.json", "custom-defaults",
                           variables=[("OemConfig1", OEM_CONFIG1_GUID, oem_config1(b211=1, b263=1))])
        cls.done = run(cls.out, board, "--boots", "3")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_both_are_carried_out_before_one_reset(self):
        boots = self.report["boots"]
        self.assertEqual([b["end"]["kind"] for b in boots], ["ResetSystem", "ExitBootServices"])
        stored = variables((self.out / "boot-1/variables.txt").read_text())
        self.assertEqual(stored["OemConfig"][2][0], 3, "the changed setting is stored")
        saved = stored["CustomConfig1"][2]
        self.assertEqual((saved[198], saved[263]), (1, 0))
        self.assertEqual((stored["OemConfig1"][2][198], stored["OemConfig1"][2][263]), (1, 0))
        self.assertEqual(stored["CustomConfig"][2][0], 3, "the saved copy holds the new setting")
        self.assertIn("Set Custom Defaults Success!",
                      (self.out / "bmc/operation-log.txt").read_text())


class CoreIsolateMenu(unittest.TestCase):
    """Step 2 writes OemConfig1 only when its byte 211 differs; a write that
    fails shows in the log, so a write-protected OemConfig1 tells."""

    def run_with(self, name, show):
        board = board_with(SCENARIOS / "steady.json", name,
                           variables=[("OemConfig1", OEM_CONFIG1_GUID, oem_config1(b211=show))],
                           faults=[{"name": "OemConfig1", "guid": OEM_CONFIG1_GUID,
                                    "status": "writeProtected"}])
        out = SCRATCH / name
        run(out, board)
        return (out / "serial.log").read_text(errors="replace")

    def test_byte_211_already_1_is_not_written(self):
        self.assertNotIn("SetCoreIsolateOnlineMenuShow", self.run_with("core-isolate-shown", 1))

    def test_byte_211_clear_is_set_and_written(self):
        serial = self.run_with("core-isolate-hidden", 0)
        self.assertRegex(serial, r"SetCoreIsolateOnlineMenuShow\(\d+\): Set variable Write Protected State=1")


class SilentBmc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "bmc-silent"
        cls.done = run(cls.out, SCENARIOS / "bmc-silent.json", "--boots", "2")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_nothing_applied_25_and_26_attempted_no_reset(self):
        boots = self.report["boots"]
        self.assertEqual(len(boots), 1)
        self.assertEqual(boots[0]["end"]["kind"], "ExitBootServices")
        self.assertEqual(written(self.out), [25, 26])
        self.assertFalse(any(e[-1] for e in events(self.out)), "nothing was answered")
        self.assertFalse((self.out / "bmc/files").exists() and any((self.out / "bmc/files").iterdir()))
        # The setting file asks DDRDebugLevel Maximum (3); OemConfig keeps the
        # default the board's first setup left (1, Minimum).
        self.assertEqual(variables((self.out / "variables.txt").read_text())["OemConfig"][2][0], 1)

    def test_the_entry_returns_the_failure_of_file_26(self):
        # Not the Setup read's status either (on a first boot, with no Setup
        # stored, the failed file-26 write replaces its Not Found).
        mirror = image(self.report, 0)
        self.assertNotIn(mirror["entryStatus"], ("Success", "Not Found"))
        serial = (self.out / "serial.log").read_text(errors="replace")
        self.assertIn("ConfigMirrorDxe End", serial)


class CertificateRequest(unittest.TestCase):
    def test_db_reset_to_the_flash_defaults_is_listed_in_44(self):
        out = SCRATCH / "cert-request"
        run(out, SCENARIOS / "cert-request.json")
        self.assertEqual(written(out), [44, 26])
        result = json.loads((out / "bmc/files/44-1.bin").read_text())
        db = result["SecureBoot"]["SecureBootDataBases"]["db"]["Certificates"]
        self.assertEqual(len(db), 3)
        self.assertTrue((out / "bmc/operation-log.txt").read_text().strip())
        stored = variables((out / "variables.txt").read_text())
        self.assertIn("db", stored)
        # The defaults came from the flash image the run writes out.
        first = (BOARDS / "flash/default-db-1.der").read_bytes()
        flash = (out / "flash.bin").read_bytes()
        self.assertEqual(flash[0x5D0000:0x5D0000 + len(first)], first)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
