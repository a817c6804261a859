#!/usr/bin/env python3
"""LabelRelayDxe over whole dxe-sim runs, checked from the messages the
management unit took (qmv.txt), the serial log and the report.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import sys
import unittest

SCENARIOS = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(SCENARIOS.parents[2] / "tools"))
from ScenarioSupport import DxeSim, image, qmv_messages, serial  # noqa: E402

SIM = DxeSim(sys.argv)
QMV_KIND_SILK_DATA = 0x0C


def relay(out):
    return image(out, "LabelRelayDxe")


def headers(out):
    """(length, offset, total, words) of each kind 0x0C message."""
    return [(m["length"], m["offset"], m["total"], m["words"]) for m in qmv_messages(out, QMV_KIND_SILK_DATA)]


class DefaultBoard(unittest.TestCase):
    """The two-socket machine's 32 DIMM records: 96 bytes in two messages."""

    def test_two_messages_that_join_into_the_triples_in_table_order(self):
        out = SIM.strict_run("default", SIM.boards / "default.json")
        self.assertEqual((relay(out)["entryStatus"], relay(out)["faults"]), ("Success", []))
        self.assertEqual(headers(out), [(48, 0, 96, 16), (48, 48, 96, 16)])
        sent = qmv_messages(out, QMV_KIND_SILK_DATA)
        dimms = json.loads((SIM.boards / "bmc" / "silk-labels.json").read_text())["MemSilk"]
        expected = [b for d in dimms for b in (d["SocketId"], d["LogicalChannelId"], d["PhysicalChannelId"])]
        self.assertEqual(sent[0]["payload"] + sent[1]["payload"], expected)
        self.assertIn("\n[ReportSilkDataToQmv] Send Silk data len: 96\n", serial(out))


class MailboxBusy(unittest.TestCase):
    def test_no_free_channel_is_logged_and_nothing_is_sent(self):
        out = SIM.strict_run("mailbox-busy", SCENARIOS / "mailbox-busy.json")
        self.assertEqual(headers(out), [])
        self.assertIn("\n[ReportSilkDataToQmv] error : Not Ready\n", serial(out))
        self.assertEqual(relay(out)["entryStatus"], "Success")


class LabelServiceLater(unittest.TestCase):
    def test_the_relay_waits_for_the_label_service(self):
        out = SIM.strict_run("label-service-later", SCENARIOS / "label-service-later.json")
        self.assertEqual(relay(out)["entryStatus"], "Success")
        log = serial(out)
        waits = log.index("[LabelRelayDxeEntryPoint] no label service yet: the channel map follows it\n")
        parsed = log.index("MemSilk ChildSize")
        self.assertLess(waits, parsed)
        self.assertGreater(log.index("[ReportSilkDataToQmv] Send Silk data len: 96\n"), parsed)
        self.assertEqual([h[1] for h in headers(out)], [0, 48])


class NoLabelFile(unittest.TestCase):
    def test_the_tables_status_is_returned_and_nothing_is_sent(self):
        out = SIM.strict_run("no-label-file", SCENARIOS / "no-label-file.json")
        self.assertEqual(headers(out), [])
        self.assertEqual(relay(out)["entryStatus"], "Unsupported")
        self.assertNotIn("Send Silk data", serial(out))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
