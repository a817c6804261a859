#!/usr/bin/env python3
"""The PCI test board booted in dxe-sim, its configuration space dump read
by the real lspci.

usage: check_pci_dump.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

DXE_SIM, BOARDS, IMAGES, SCRATCH = (pathlib.Path(a) for a in sys.argv[1:5])
OUT = SCRATCH / "pci"


def lspci(*args):
    done = subprocess.run(["lspci", "-F", str(OUT / "pci" / "0.txt"), *args],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"lspci exited {done.returncode}: {done.stderr}")
    return done.stdout


def functions(text):
    """The -vv text of each function, by its location."""
    blocks = {}
    for block in text.strip().split("\n\n"):
        blocks[block.split(" ", 1)[0]] = block
    return blocks


class PciDump(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("lspci") is None:
            raise AssertionError("lspci is missing: tools/setup-deps installs pciutils")
        if OUT.exists():
            shutil.rmtree(OUT)
        cmd = [str(DXE_SIM), "--board", str(BOARDS / "pci.json"), "--out", str(OUT),
               "--images", str(IMAGES), "--strict", "--quiet"]
        done = subprocess.run(cmd, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
        cls.verbose = functions(lspci("-vv"))

    def test_lspci_reads_every_function(self):
        self.assertEqual(sorted(self.verbose), ["00:01.0", "00:02.0", "01:00.0", "02:00.0"])

    def test_the_bridges_show_their_bus_numbers(self):
        for location, buses in [("00:01.0", "primary=00, secondary=01, subordinate=02"),
                                ("01:00.0", "primary=01, secondary=02, subordinate=02")]:
            block = self.verbose[location]
            self.assertIn(f"{location} PCI bridge", block)
            self.assertIn(f"Bus: {buses}", block)

    def test_the_bars_show_their_kind_and_address(self):
        self.assertIn("Region 5: Memory at 50000000 (32-bit, non-prefetchable)", self.verbose["02:00.0"])
        self.assertIn("Region 4: I/O ports at <unassigned>", self.verbose["02:00.0"])
        self.assertIn("Region 0: Memory at 4000010000 (64-bit, non-prefetchable)", self.verbose["00:02.0"])
        self.assertIn("Region 0: Memory at 50200000 (32-bit, non-prefetchable)", self.verbose["01:00.0"])

    def test_the_pci_express_capability_and_the_extended_ones(self):
        root = self.verbose["00:01.0"]
        self.assertIn("Express (v2) Root Port (Slot+)", root)
        self.assertRegex(root, r"LnkCap:\s+Port #1, Speed 16GT/s, Width x8")
        self.assertRegex(root, r"LnkSta:\s+Speed 8GT/s, Width x8")
        self.assertIn("DLActive+", root)
        self.assertIn("Slot #3", root)
        self.assertIn("Advanced Error Reporting", root)
        self.assertIn("Express (v2) Upstream Port", self.verbose["01:00.0"])
        disk = self.verbose["02:00.0"]
        self.assertIn("Express (v2) Endpoint", disk)
        self.assertIn("Alternative Routing-ID Interpretation (ARI)", disk)
        usb = self.verbose["00:02.0"]
        self.assertIn("Single Root I/O Virtualization (SR-IOV)", usb)
        self.assertIn("Total VFs: 4", usb)

    def test_a_driver_binds_to_the_endpoint_it_supports_and_reaches_its_bar(self):
        report = json.loads((OUT / "report.json").read_text())
        starts = [b for b in report["boots"][0]["driverBinding"] if b["call"] == "Start"]
        self.assertEqual([(b["driver"], b["controller"].get("devicePath"), b["status"]) for b in starts],
                         [("PciBindingTestDxe", "PcieRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)/Pci(0x0,0x0)",
                           "Success")])
        serial = (OUT / "serial.log").read_text(errors="replace")
        self.assertIn("PciBindingTestDxe: started on 0:2:0.0, BAR 5 word 0x5A5AA5A5 (Success)", serial)
        self.assertIn("Mem+", self.verbose["02:00.0"], "memory decoding enabled through PCI I/O")

    def test_lspci_gives_back_the_bytes_of_the_dump(self):
        def hex_lines(text):
            return [line for line in text.splitlines() if re.match(r"^[0-9a-f]{2,3}: ", line)]
        written = hex_lines((OUT / "pci" / "0.txt").read_text())
        self.assertEqual(len(written), 4 * 256)
        self.assertEqual(hex_lines(lspci("-xxxx")), written)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
