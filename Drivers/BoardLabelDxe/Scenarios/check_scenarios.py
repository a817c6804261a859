#!/usr/bin/env python3
"""BoardLabelDxe over whole dxe-sim runs, checked from the serial log, the
report's protocols and what the label relay sent the management unit.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import re
import sys
import unittest

SCENARIOS = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(SCENARIOS.parents[2] / "tools"))
from ScenarioSupport import DxeSim, image, qmv_messages, serial  # noqa: E402

SIM = DxeSim(sys.argv)
SILK_PROTOCOL = {"guid": "669D0123-9CD1-4217-93B0-0F709D0030EE", "name": "gSilkProtocolGuid"}
QMV_KIND_SILK_DATA = 0x0C


def triples(out):
    """The channel map the management unit received, joined by offset."""
    joined = {}
    for m in qmv_messages(out, QMV_KIND_SILK_DATA):
        for i, byte in enumerate(m["payload"][:m["length"]]):
            joined[m["offset"] + i] = byte
    data = [joined[i] for i in sorted(joined)]
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


class Installed:
    """The service is installed and its entry succeeds whatever became of
    the file."""

    def assert_installed(self, out):
        label = image(out, "BoardLabelDxe")
        self.assertEqual((label["entryStatus"], label["faults"]), ("Success", []))
        self.assertIn(SILK_PROTOCOL, label["protocols"])


class DefaultBoard(unittest.TestCase, Installed):
    """The whole driver set on the board's own label file."""

    @classmethod
    def setUpClass(cls):
        cls.out = SIM.strict_run("default", SIM.boards / "default.json")
        path = SIM.boards / "bmc" / "silk-labels.json"
        cls.file = json.loads(path.read_text())
        cls.size = path.stat().st_size

    def test_the_file_is_read_and_both_tables_are_built(self):
        self.assert_installed(self.out)
        log = serial(self.out)
        self.assertIn(f"\nGetSilkFileLength: {self.size + 1}\n", log)
        self.assertRegex(log, rf"\[ParseSilk\]\[\d+L\] PCIeSilk ChildSize:{len(self.file['PCIeSilk'])}\n")
        self.assertRegex(log, rf"\[ParseSilk\]\[\d+L\] MemSilk ChildSize:{len(self.file['MemSilk'])}\n")
        for refusal in ("is invalid!", "is necessary", "Parse Status", "Unknown device type", "Cannot convert"):
            self.assertNotIn(refusal, log)

    def test_the_serial_log_shows_every_label(self):
        log = serial(self.out)
        types = {"PCIe": 1, "NVMe": 2, "OCP": 3}
        for e in self.file["PCIeSilk"]:
            self.assertIn(f"Silk PCIe socket {e['SocketId']} root port {e['RootPortDeviceId']} "
                          f"type {types[e['DeviceType']]} slot {e['SlotId'] - 1}: {e['Silk']}\n", log)
        for d in self.file["MemSilk"]:
            self.assertIn(f"Silk DIMM socket {d['SocketId']} channel {d['LogicalChannelId']} "
                          f"(physical {d['PhysicalChannelId']}) DIMM {d['DimmId']}: {d['Silk']}\n", log)

    def test_the_relay_sends_every_dimm_of_the_file(self):
        expected = [(d["SocketId"], d["LogicalChannelId"], d["PhysicalChannelId"]) for d in self.file["MemSilk"]]
        self.assertEqual(triples(self.out), expected)


class NoLabelFile(unittest.TestCase, Installed):
    def test_three_reads_then_the_protocol_all_the_same(self):
        out = SIM.strict_run("no-label-file", SCENARIOS / "no-label-file.json")
        self.assert_installed(out)
        log = serial(out)
        self.assertEqual(log.count("File is not exit\n"), 3)
        self.assertRegex(log, r"\[BoardLabelDxeEntryPoint\]\[\d+L\]GetSilkInfoFromBmc:Not Found\n")
        self.assertEqual(image(out, "LabelRelayDxe")["entryStatus"], "Unsupported")
        self.assertEqual(triples(out), [])


class BmcRefusesRead(unittest.TestCase, Installed):
    def test_the_read_fails_for_good_and_the_relay_has_nothing(self):
        out = SIM.strict_run("bmc-refuses-read", SCENARIOS / "bmc-refuses-read.json")
        self.assert_installed(out)
        log = serial(out)
        self.assertEqual(log.count("IPMI(Read Prepare) Fail 3 Times"), 3)
        self.assertRegex(log, r"\[BoardLabelDxeEntryPoint\]\[\d+L\]GetSilkInfoFromBmc:Device Error\n")
        self.assertEqual(image(out, "LabelRelayDxe")["entryStatus"], "Unsupported")
        self.assertEqual(triples(out), [])


class OddLabels(unittest.TestCase, Installed):
    def test_refused_dropped_and_completed_elements(self):
        out = SIM.strict_run("odd-labels", SCENARIOS / "odd-labels.json")
        self.assert_installed(out)
        log = serial(out)
        for index in (0, 1, 5, 7):
            self.assertRegex(log, rf"\[ParseSilk\]\[\d+L\] PCIeSilk->ChildIdx:{index} is invalid!\n")
        self.assertRegex(log, r"\[GetChildcJSONByObjTypeName\]\[\d+L\] the type\[0x10\] of SlotId is invalid!\n")
        self.assertIn("[ParseMembFromRoot] PCIeSilk[2]->SlotId is necessary, failed to get it!\n", log)
        self.assertIn("[ParseMembFromRoot] PCIeSilk[3]->SlotId is necessary, failed to get it!\n", log)
        self.assertRegex(log, r"\[PcieDeviceTypeAssign\]\[\d+L\] Unknown device type:ocp\n")
        self.assertRegex(log, r"\[ParseSilk\]\[\d+L\] MemSilk->ChildIdx:3 is invalid!\n")
        self.assertEqual(re.findall(r"^Silk PCIe .*$", log, re.M), [
            "Silk PCIe socket 0 root port 4 type 1 slot 4: PCIe SLOT5",
            "Silk PCIe socket 0 root port 5 type 0 slot 1: PCIe SLOT2",
            "Silk PCIe socket 1 root port 0 type 2 slot 0: "
            "A label of eighty characters, longer than the sixty-three that ",
        ])
        self.assertIn("Silk DIMM socket 1 channel 2 (physical 0) DIMM 0: DIMM120\n", log)
        # Both DIMMs of socket 0's channel 1, and socket 1's unlabelled DIMM.
        self.assertEqual(triples(out), [(0, 1, 4), (0, 1, 4), (1, 2, 0)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
