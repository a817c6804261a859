#!/usr/bin/env python3
"""TrustExpiryDxe over whole dxe-sim runs, checked from the serial log, the
PCDs the boot set and the variable store.

usage: check_scenarios.py <dxe-sim> <boards dir> <images dir> <scratch dir>

The scenario boards live beside this script; the cases that need a store or
an OemConfig1 of their own build their board here, on top of one of them.
"""

import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import unittest

DXE_SIM, BOARDS, IMAGES, SCRATCH = (pathlib.Path(a) for a in sys.argv[1:5])
SCENARIOS = pathlib.Path(__file__).resolve().parent

TLS_GUID = "FD2340D0-3DAB-4349-A6C7-3B4F12B48EAE"
OEM_CONFIG1_GUID = "65363759-86F3-48D2-A0B3-8A70292313B0"
# EFI_CERT_X509_GUID in its memory layout.
X509_TYPE = bytes.fromhex("a159c0a5e494a74a87b5ab155c2bf072")
ROOT_CA = (BOARDS / "tls/default-tls-ca.pem").read_bytes()


def run(out, board):
    if out.exists():
        shutil.rmtree(out)
    cmd = [str(DXE_SIM), "--board", str(board), "--out", str(out), "--images", str(IMAGES),
           "--boards", str(BOARDS), "--strict"]
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
    report = json.loads((out / "report.json").read_text())
    serial = (out / "serial.log").read_text(errors="replace").replace("\r\n", "\n")
    return report, serial


def signature_list(data, signature_size=None, list_size=None):
    signature_size = 16 + len(data) if signature_size is None else signature_size
    list_size = 28 + 16 + len(data) if list_size is None else list_size
    return X509_TYPE + struct.pack("<III", list_size, 0, signature_size) + bytes(16) + data


def board_with(base, name, variables):
    path = SCRATCH / f"{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    doc = {"extends": str(base), "name": name,
           "variables": [{"name": n, "guid": g, "attributes": a, "hex": data.hex()}
                         for n, g, a, data in variables]}
    path.write_text(json.dumps(doc, indent=2))
    return path


def stored(out, name):
    """The bytes of a variable in variables.txt."""
    data, current = bytearray(), False
    for line in (out / "variables.txt").read_text().splitlines():
        head = re.match(r"^(\S+)\s+[0-9A-F-]{36}\s", line)
        if head:
            current = head.group(1) == name
            continue
        row = re.match(r"^\s+[0-9A-Fa-f]{4,}: ((?:[0-9A-F]{2} ?)+)", line)
        if row and current:
            data.extend(int(b, 16) for b in row.group(1).split())
    return bytes(data)


def driver(report):
    return {i["name"]: i for i in report["boots"][0]["images"]}["TrustExpiryDxe"]


def flag_set(report):
    return [p for p in report["boots"][0]["pcdsSet"] if p["pcd"] == "CertWarningFlag"]


class DefaultBoard(unittest.TestCase):
    def test_the_root_ca_is_checked_and_not_warned_of(self):
        report, serial = run(SCRATCH / "default", "default")
        self.assertEqual(driver(report)["entryStatus"], "Success")
        self.assertIn("Board Maker TLS Root CA Certificate Info:\n", serial)
        self.assertIn("EndTime: 01/01/2036\n", serial)
        self.assertIn("TlsCaCertificate: 1 certificates checked, 0 warned of, 0 skipped", serial)
        self.assertEqual(flag_set(report), [])


class Expiring(unittest.TestCase):
    def test_a_warning_line_and_the_flag(self):
        report, serial = run(SCRATCH / "expiring", SCENARIOS / "expiring.json")
        self.assertIn("The Certificate will expire in 47 days.\n", serial)
        self.assertIn("Board Maker TLS Root CA will expire at 1/1/2036\n", serial)
        self.assertEqual(flag_set(report), [{"pcd": "CertWarningFlag", "token": 73, "value": True}])
        self.assertEqual(driver(report)["faults"], [])
        self.assertEqual(driver(report)["heldAtExitBootServices"]["bytes"], 0)


class Expired(unittest.TestCase):
    def test_a_warning_line_and_the_flag(self):
        report, serial = run(SCRATCH / "expired", SCENARIOS / "expired.json")
        self.assertIn("The Certificate has expired 31 days.\n", serial)
        self.assertIn("Board Maker TLS Root CA has expired at 1/1/2036\n", serial)
        self.assertEqual(len(flag_set(report)), 1)


class WindowRepair(unittest.TestCase):
    def test_an_out_of_range_window_is_90_days_and_rewritten(self):
        oem_config1 = bytearray(1024)
        oem_config1[218] = 200
        board = board_with(SCENARIOS / "expiring.json", "window-repair",
                           [("OemConfig1", OEM_CONFIG1_GUID, 7, bytes(oem_config1))])
        out = SCRATCH / "window-repair"
        report, serial = run(out, board)
        self.assertIn("will expire at 1/1/2036", serial)
        self.assertEqual(len(flag_set(report)), 1)
        after = stored(out, "OemConfig1")
        self.assertEqual((len(after), after[218]), (1024, 90))

    def test_a_window_of_30_days_is_taken(self):
        oem_config1 = bytearray(1024)
        oem_config1[218] = 30
        board = board_with(SCENARIOS / "expiring.json", "window-30",
                           [("OemConfig1", OEM_CONFIG1_GUID, 7, bytes(oem_config1))])
        report, serial = run(SCRATCH / "window-30", board)
        self.assertIn("The Certificate will expire in 47 days.\n", serial)
        self.assertNotIn("will expire at", serial)
        self.assertEqual(flag_set(report), [])


class DamagedStore(unittest.TestCase):
    def test_garbage_is_skipped_the_next_is_checked_and_a_cut_list_ends_the_walk(self):
        store = (signature_list(b"not a certificate") + signature_list(ROOT_CA)
                 + signature_list(ROOT_CA)[:40])
        board = board_with(SCENARIOS / "expired.json", "damaged-store",
                           [("TlsCaCertificate", TLS_GUID, 3, store)])
        report, serial = run(SCRATCH / "damaged-store", board)
        self.assertIn("The X509 object generation failed", serial)
        self.assertIn("Board Maker TLS Root CA has expired at 1/1/2036\n", serial)
        self.assertRegex(serial, r"TlsCaCertificate: the signature list at offset \d+ is inconsistent")
        self.assertIn("TlsCaCertificate: 1 certificates checked, 1 warned of, 1 skipped", serial)
        self.assertEqual(driver(report)["faults"], [])

    def test_a_list_of_size_0_ends_the_walk(self):
        store = signature_list(ROOT_CA, list_size=0) + signature_list(ROOT_CA)
        board = board_with(SCENARIOS / "expired.json", "size-0", [("TlsCaCertificate", TLS_GUID, 3, store)])
        report, serial = run(SCRATCH / "size-0", board)
        self.assertIn("the signature list at offset 0 is inconsistent", serial)
        self.assertNotIn("Certificate Info", serial)
        self.assertEqual(flag_set(report), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
