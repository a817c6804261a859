#!/usr/bin/env python3
"""LabelRelayDxe over whole dxe-sim runs, checked from the messages the
management unit took (qmv.txt), the serial log and the report.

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

SILK_MESSAGE = re.compile(r"^#\d+ \+\d+ns channel [2-7] kind 0x0c length (\d+) offset (\d+) total (\d+) "
                          r"words (\d+) payload ([0-9a-f ]+)$", re.M)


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
    """The serial log with "\n" line ends."""
    return (out / "serial.log").read_bytes().decode(errors="replace").replace("\r\n", "\n")


def relay(out):
    report = json.loads((out / "report.json").read_text())
    return {i["name"]: i for i in report["boots"][0]["images"]}["LabelRelayDxe"]


def messages(out):
    """The kind 0x0C messages: (length, offset, total, words, payload bytes)."""
    return [(int(length), int(offset), int(total), int(words), [int(b, 16) for b in payload.split()])
            for length, offset, total, words, payload in SILK_MESSAGE.findall((out / "qmv.txt").read_text())]


class DefaultBoard(unittest.TestCase):
    """The two-socket machine's 32 DIMM records: 96 bytes in two messages."""

    def test_two_messages_that_join_into_the_triples_in_table_order(self):
        out = run("default", BOARDS / "default.json")
        self.assertEqual((relay(out)["entryStatus"], relay(out)["faults"]), ("Success", []))
        sent = messages(out)
        self.assertEqual([(m[0], m[1], m[2], m[3]) for m in sent], [(48, 0, 96, 16), (48, 48, 96, 16)])
        dimms = json.loads((BOARDS / "bmc" / "silk-labels.json").read_text())["MemSilk"]
        expected = [b for d in dimms for b in (d["SocketId"], d["LogicalChannelId"], d["PhysicalChannelId"])]
        self.assertEqual(sent[0][4] + sent[1][4], expected)
        self.assertIn("\n[ReportSilkDataToQmv] Send Silk data len: 96\n", serial(out))


class MailboxBusy(unittest.TestCase):
    def test_no_free_channel_is_logged_and_nothing_is_sent(self):
        out = run("mailbox-busy", SCENARIOS / "mailbox-busy.json")
        self.assertEqual(messages(out), [])
        self.assertIn("\n[ReportSilkDataToQmv] error : Not Ready\n", serial(out))
        self.assertEqual(relay(out)["entryStatus"], "Success")


class LabelServiceLater(unittest.TestCase):
    def test_the_relay_waits_for_the_label_service(self):
        out = run("label-service-later", SCENARIOS / "label-service-later.json")
        self.assertEqual(relay(out)["entryStatus"], "Success")
        log = serial(out)
        waits = log.index("[LabelRelayDxeEntryPoint] no label service yet: the channel map follows it\n")
        self.assertGreater(log.index("[ReportSilkDataToQmv] Send Silk data len: 96\n"), log.index("MemSilk ChildSize"))
        self.assertLess(waits, log.index("MemSilk ChildSize"))
        self.assertEqual([m[1] for m in messages(out)], [0, 48])


class NoLabelFile(unittest.TestCase):
    def test_the_tables_status_is_returned_and_nothing_is_sent(self):
        out = run("no-label-file", SCENARIOS / "no-label-file.json")
        self.assertEqual(messages(out), [])
        self.assertEqual(relay(out)["entryStatus"], "Unsupported")
        self.assertNotIn("Send Silk data", serial(out))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
