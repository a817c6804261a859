#!/usr/bin/env python3
"""Whole runs of dxe-sim on the small test board and the driver-binding
board, checked from outside.

usage: check_dxe_sim.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import pathlib
import shutil
import subprocess
import sys
import unittest

DXE_SIM, BOARDS, BUILT_IMAGES, SCRATCH = (pathlib.Path(a) for a in sys.argv[1:5])

# The images the small board runs, without the deliverable it lists as not
# built: whatever the build has built by now, the run sees the same.
IMAGES = SCRATCH / "images"
shutil.rmtree(IMAGES, ignore_errors=True)
IMAGES.mkdir(parents=True)
for name in ["CounterATestDxe", "CounterBTestDxe", "ResetOnceTestDxe", "BoardChannelsTestDxe",
             "BindingATestDxe", "BindingBTestDxe"]:
    (IMAGES / f"{name}.so").symlink_to(BUILT_IMAGES / f"{name}.so")
NOT_BUILT = "ScreenKeepDxe"
BOARD = BOARDS / "small.json"
BINDING_BOARD = BOARDS / "binding.json"


def run(out, *extra, check=True, board=BOARD):
    if out.exists():
        shutil.rmtree(out)
    cmd = [str(DXE_SIM), "--board", str(board), "--out", str(out), "--images", str(IMAGES), *extra]
    done = subprocess.run(cmd, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{cmd} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
    return done


class TwoBoots(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SCRATCH / "two-boots"
        cls.done = run(cls.out, "--boots", "2", "--strict")
        cls.report = json.loads((cls.out / "report.json").read_text())

    def test_every_output_file_is_written(self):
        for name in ["serial.log", "report.json", "smbios.bin", "variables.txt", "variables.bin",
                     "console.txt", "boot-1/serial.log", "boot-2/serial.log", "boot-1/smbios.bin",
                     "boot-2/variables.txt"]:
            self.assertTrue((self.out / name).is_file(), name)
        self.assertTrue((self.out / "acpi").is_dir())

    def test_the_first_boot_ends_in_a_cold_reset_and_the_second_completes(self):
        boots = self.report["boots"]
        self.assertEqual(len(boots), 2)
        self.assertEqual(boots[0]["end"]["kind"], "ResetSystem")
        self.assertEqual(boots[0]["end"]["resetType"], "EfiResetCold")
        self.assertEqual(boots[0]["end"]["image"], "ResetOnceTestDxe")
        self.assertEqual(boots[1]["end"]["kind"], "ExitBootServices")

    def test_images_report_their_outcome(self):
        first = {i["name"]: i for i in self.report["boots"][0]["images"]}
        second = {i["name"]: i for i in self.report["boots"][1]["images"]}
        self.assertEqual(first["CounterATestDxe"]["entryStatus"], "Success")
        self.assertEqual(first["CounterBTestDxe"]["state"], "not dispatched")
        self.assertEqual(first["BoardChannelsTestDxe"]["entryStatus"], "Success")
        self.assertEqual(second["CounterBTestDxe"]["entryStatus"], "Success")
        self.assertFalse(second[NOT_BUILT]["present"])
        self.assertEqual(second[NOT_BUILT]["state"], "not built")
        self.assertEqual(second["CounterATestDxe"]["faults"], [])
        self.assertIn("heldAtExitBootServices", second["CounterATestDxe"])

    def test_globals_start_fresh_and_variables_persist(self):
        serial = (self.out / "serial.log").read_text(errors="replace")
        self.assertIn("boot 1, entry 1 of this image", serial)
        self.assertIn("boot 2, entry 1 of this image", serial)
        self.assertEqual(serial.count("CounterATestDxe: counter 1 "), 2)
        variables = (self.out / "variables.txt").read_text()
        self.assertIn("BootCount", variables)
        self.assertIn("BoardNote", variables)
        # The volatile counters of the last boot are in the store; the first
        # boot's went with its reset.
        self.assertIn("CounterB", (self.out / "boot-2/variables.txt").read_text())
        self.assertNotIn("CounterB", (self.out / "boot-1/variables.txt").read_text())

    def test_the_summary_names_drivers_faults_and_time(self):
        self.assertIn("4 of 5 drivers present (1 not built)", self.done.stdout)
        self.assertIn("faults: 0", self.done.stdout)
        self.assertIn("virtual time", self.done.stdout)

    def test_the_board_channels_reach_their_models(self):
        # BoardChannelsTestDxe runs in both boots, before the reset.
        files = sorted(p.name for p in (self.out / "bmc/files").iterdir())
        self.assertEqual(files, ["28-1.bin", "28-2.bin"])
        self.assertEqual((self.out / "bmc/files/28-2.bin").read_text(), '{"Attributes": {}}')
        self.assertEqual((self.out / "bmc/operation-log.txt").read_text().count(
            "Board channels checked, EvtCode:21700BE0."), 2)
        self.assertIn("SMC 0x83000101", (self.out / "boot-2/smc.txt").read_text())
        serial = (self.out / "boot-2/serial.log").read_text(errors="replace")
        self.assertIn("file 27 Success, 19 bytes", serial)
        self.assertIn("file 28 Success", serial)
        self.assertIn("random ready", serial)
        for boot in self.report["boots"]:
            self.assertGreater(boot["ipmiExchanges"], 5)
            self.assertEqual(boot["smcCalls"], 1)

    def test_i2c_and_the_cpld_mailbox_work_from_an_image(self):
        first = (self.out / "boot-1/serial.log").read_text(errors="replace")
        second = (self.out / "boot-2/serial.log").read_text(errors="replace")
        self.assertIn("NIC present Success, 1\n", first)
        self.assertIn("EEPROM read Success, count 7\n", first)
        self.assertIn("EEPROM write Success\n", first)
        # The EEPROM keeps what the first boot wrote.
        self.assertIn("EEPROM read Success, count 8\n", second)
        self.assertEqual((self.out / "i2c/0.4.0x52.bin").read_bytes()[0x10], 9)
        self.assertIn("0x00800305", (self.out / "boot-1/cpld.txt").read_text())

    def test_cpld_registers_survive_a_reset(self):
        first = (self.out / "boot-1/serial.log").read_text(errors="replace")
        second = (self.out / "boot-2/serial.log").read_text(errors="replace")
        self.assertIn("CPLD register 0xF0 reads 0x0\n", first)
        self.assertIn("CPLD register 0xF0 reads 0x5A\n", second)

    def test_dmidecode_reads_the_smbios_dump(self):
        done = subprocess.run(["dmidecode", "--from-dump", str(self.out / "smbios.bin")],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("SMBIOS 3.", done.stdout)


class Shuffle(unittest.TestCase):
    def order(self, seed):
        out = SCRATCH / f"shuffle-{seed}"
        run(out, "--shuffle", str(seed))
        return json.loads((out / "report.json").read_text())["boots"][0]["order"]

    def test_a_shuffled_run_reports_the_order_it_used(self):
        board_order = json.loads(BOARD.read_text())["drivers"]
        orders = [self.order(seed) for seed in range(1, 6)]
        for order in orders:
            self.assertEqual(sorted(order), sorted(board_order))
        self.assertTrue(any(order != board_order for order in orders))
        self.assertEqual(self.order(3), orders[2], "the same seed gives the same order")


class DriverBinding(unittest.TestCase):
    """The boot manager's connect step: BindingATestDxe makes a test
    controller and starts on it as a bus, BindingBTestDxe starts on the
    child."""

    CONTROLLER = "5D0E8C3A-41F2-4B7E-9A61-2C7B3E11D40B"
    CHILD = "5D0E8C3A-41F2-4B7E-9A61-2C7B3E11D40C"
    STARTED = "5D0E8C3A-41F2-4B7E-9A61-2C7B3E11D40D"

    @classmethod
    def setUpClass(cls):
        cls.done = run(SCRATCH / "binding", "--strict", board=BINDING_BOARD)
        cls.boot = json.loads((SCRATCH / "binding" / "report.json").read_text())["boots"][0]

    def test_the_report_lists_which_driver_started_on_which_controller(self):
        self.assertEqual(self.boot["driverBinding"], [
            {"call": "Start", "driver": "BindingATestDxe",
             "controller": {"devicePath": f"VenHw({self.CONTROLLER})"}, "status": "Success"},
            {"call": "Start", "driver": "BindingBTestDxe",
             "controller": {"protocols": [self.CHILD]}, "status": "Success"},
        ])
        self.assertIn("controllers connected: 2", self.done.stdout)

    def test_each_started_driver_keeps_its_record_and_protocols(self):
        images = {i["name"]: i for i in self.boot["images"]}
        for name, produced in [("BindingATestDxe", self.CHILD), ("BindingBTestDxe", self.STARTED)]:
            protocols = [p.get("name", p["guid"]) for p in images[name]["protocols"]]
            self.assertIn("gEfiDriverBindingProtocolGuid", protocols, name)
            self.assertIn(produced, protocols, name)
            held = images[name]["heldAtExitBootServices"]["allocations"]
            self.assertEqual([(h["size"], h["kind"]) for h in held], [(16, "pool")], name)
        serial = (SCRATCH / "binding" / "serial.log").read_text(errors="replace")
        self.assertIn("BindingATestDxe: started on", serial)
        self.assertIn("BindingBTestDxe: started on", serial)


class BadInput(unittest.TestCase):
    def test_a_broken_board_file_is_refused_with_its_key(self):
        bad = SCRATCH / "bad.json"
        bad.parent.mkdir(parents=True, exist_ok=True)
        bad.write_text('{"drivers": ["A"], "bootConfigBlock": [{"offset": "0x10", "u8": 300}]}')
        done = subprocess.run([str(DXE_SIM), "--board", str(bad), "--out", str(SCRATCH / "bad")],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("bootConfigBlock[0].u8", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
