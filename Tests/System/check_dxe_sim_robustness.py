#!/usr/bin/env python3
"""dxe-sim as a user meets it: board mistakes, output folders, long runs.

usage: check_dxe_sim_robustness.py <dxe-sim> <boards dir> <images dir> <scratch dir>
"""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time
import unittest

DXE_SIM, BOARDS, IMAGES, SCRATCH = (pathlib.Path(a) for a in sys.argv[1:5])
GUID = "5D0E8C3A-41F2-4B7E-9A61-2C7B3E11D408"


def board(name, doc):
    path = SCRATCH / "boards" / f"{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(doc if isinstance(doc, str) else json.dumps(doc))
    return path


def dxe_sim(*args, timeout=600):
    cmd = [str(DXE_SIM), "--images", str(IMAGES), "--boards", str(BOARDS), *map(str, args)]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


def tree(path):
    return sorted(str(p.relative_to(path)) for p in path.rglob("*"))


class BadBoards(unittest.TestCase):
    """Each mistake: exit 1 before any boot, and a message naming the file
    and the key (and the index in a list)."""

    CASES = [
        ("pcd-key", {"pcds": [{"pcd": "WarmBoot", "vlaue": 1}]}, "pcds[0].vlaue: unknown key"),
        ("variable-key", {"variables": [{"name": "A", "guid": GUID, "atributes": 7, "u8": 1}]},
         "variables[0].atributes: unknown key"),
        ("block-key", {"bootConfigBlock": [{"ofset": 16, "u8": 1}]}, "bootConfigBlock[0].ofset: unknown key"),
        ("negative-text", {"debugGateWord": "-1"}, "debugGateWord: \"-1\" is not a number"),
        ("wide-attributes", {"variables": [{"name": "A", "guid": GUID, "attributes": 2**33 + 7, "u8": 1}]},
         "variables[0].attributes: is too large"),
        ("wide-register", {"cpld": {"registers": [{"register": "0x20", "u16": 1}]}},
         "cpld.registers[0]: 2 bytes are more than the 1 it fills"),
        ("pcd-too-big", {"pcds": [{"pcd": "NicPortBitmap", "value": 256}]}, "pcds[0].value: does not fit"),
        ("true-for-number", {"pcds": [{"pcd": "Tpm2HashMask", "value": True}]}, "pcds[0].value: must be a number"),
        ("overflowing-time", {"bmc": {"responseTimeUs": 2**63}}, "bmc.responseTimeUs: is too long a time"),
        ("empty-data", {"bootConfigBlock": [{"offset": 0, "hex": ""}]}, "bootConfigBlock[0]: gives no bytes"),
        ("empty-variable", {"variables": [{"name": "A", "guid": GUID, "ascii": ""}]}, "variables[0]: gives no bytes"),
        ("empty-name", {"variables": [{"name": "", "guid": GUID, "u8": 1}]},
         "variables[0].name: is empty: a variable needs a name"),
        ("nul-in-name", {"variables": [{"name": "A\u0000B", "guid": GUID, "u8": 1}]},
         "variables[0].name: holds a NUL character"),
        ("impossible-date", {"rtc": "2026-02-30T08:00:00"}, "rtc: \"2026-02-30T08:00:00\" is not a time"),
        ("page-zero", {"i2c": {"targets": [{"port": 4, "address": "0x50", "kind": "eeprom", "size": 256,
                                            "pageSize": 0}]}}, "i2c.targets[0].pageSize: must divide the size"),
        ("page-not-dividing", {"i2c": {"targets": [{"port": 4, "address": "0x50", "kind": "eeprom", "size": 256,
                                                   "pageSize": 48}]}}, "i2c.targets[0].pageSize: must divide"),
        ("past-the-block", {"bootConfigBlock": [{"offset": 0, "u8": 1}, {"offset": "0x7FFFE", "u32": 1}]},
         "bootConfigBlock[1]: data at offset 524286 runs past the block"),
        ("device-path", {"bootConfigBlock": [{"offset": 0, "path": "/dev/zero"}]},
         "bootConfigBlock[0].path: /dev/zero is not a file that can be read"),
        ("folder-path", {"hobs": [{"guid": GUID, "path": "."}]}, "hobs[0].path:"),
        ("misspelt-driver", {"drivers": ["ConfigMirrorDxe", "FabricStarDxe"]},
         "drivers[1]: \"FabricStarDxe\" is not a driver of this system"),
        ("driver-twice", {"drivers": ["ConfigMirrorDxe", "ConfigMirrorDxe"]},
         "drivers[1]: \"ConfigMirrorDxe\" is listed twice"),
        ("missing-base", {"extends": "no-such-board"}, "missing-base.json: extends: cannot read the board file"),
    ]

    def test_every_mistake_is_refused_with_its_file_and_key(self):
        for name, doc, expected in self.CASES:
            with self.subTest(name):
                done = dxe_sim("--board", board(name, doc), "--out", SCRATCH / "bad-out")
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(f"{name}.json", done.stderr)
                self.assertIn(expected, done.stderr)
                self.assertFalse((SCRATCH / "bad-out").exists(), "nothing is written")

    def test_a_too_big_path_file_is_refused_without_being_read(self):
        big = SCRATCH / "boards" / "big.bin"
        big.parent.mkdir(parents=True, exist_ok=True)
        big.write_bytes(b"\0" * (300 * 1024))
        done = dxe_sim("--board", board("big-variable", {
            "variables": [{"name": "Big", "guid": GUID, "path": "big.bin"}]}), "--out", SCRATCH / "bad-out")
        self.assertEqual(done.returncode, 1)
        self.assertIn("variables[0].path:", done.stderr)
        self.assertIn("holds more than the 262144 bytes it fills", done.stderr)

    def test_an_extends_loop_is_reported_with_its_chain(self):
        board("loop-a", {"extends": "loop-b"})
        board("loop-b", {"extends": "loop-a"})
        done = dxe_sim("--board", SCRATCH / "boards" / "loop-a.json", "--out", SCRATCH / "bad-out")
        self.assertEqual(done.returncode, 1)
        self.assertIn("extends: a loop: ", done.stderr)
        self.assertIn("loop-a.json -> ", done.stderr)

    def test_a_missing_images_folder_is_a_command_line_error(self):
        done = subprocess.run([str(DXE_SIM), "--images", str(SCRATCH / "no-images"), "--out",
                               str(SCRATCH / "bad-out")], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("no-images is not a folder", done.stderr)


class GoodBoards(unittest.TestCase):
    def run_board(self, name, doc, *extra):
        out = SCRATCH / f"good-{name}"
        shutil.rmtree(out, ignore_errors=True)
        done = dxe_sim("--board", board(name, doc), "--out", out, *extra)
        self.assertEqual(done.returncode, 0, done.stderr)
        return out, done

    def test_a_board_may_change_a_pcd_and_a_variable_of_its_base(self):
        board("base-values", {"extends": "default", "drivers": [],
                              "pcds": [{"pcd": "NicPortBitmap", "value": 3}],
                              "variables": [{"name": "Note", "guid": GUID, "ascii": "base"}]})
        out, done = self.run_board("child-values", {"extends": "base-values",
                                                    "pcds": [{"pcd": "NicPortBitmap", "value": 15}],
                                                    "variables": [{"name": "Note", "guid": GUID, "ascii": "child"}]})
        variables = (out / "variables.txt").read_text()
        self.assertIn("child", variables)
        self.assertNotIn("base", variables.replace("child-values", ""))
        self.assertIn("dxe-sim: board child-values (", done.stdout, "the board's own name, not its base's")

    def test_names_are_utf8_and_a_volatile_board_variable_is_there_for_the_first_boot(self):
        out, _ = self.run_board("names", {"extends": "first-boot", "drivers": [],
                                          "variables": [{"name": "Nämé", "guid": GUID, "u8": 1},
                                                        {"name": "Volatile", "guid": GUID, "attributes": 6,
                                                         "u8": 2}]})
        raw = (out / "variables.bin").read_bytes()
        self.assertIn("Nämé".encode("utf-16-le") + b"\0\0", raw)
        self.assertIn("Volatile".encode("utf-16-le"), raw)

    def test_every_data_form_works_for_hobs_and_pointer_pcds(self):
        (SCRATCH / "boards" / "hob.bin").write_bytes(b"\x01\x02")
        self.run_board("data-forms", {"extends": "first-boot", "drivers": [],
                                      "hobs": [{"guid": GUID, "path": "hob.bin"}, {"guid": GUID, "u32": 7}],
                                      "pcds": [{"pcd": "CustomBmcName", "u8": 65}]}, "--strict")


class OutputFolders(unittest.TestCase):
    SMALL = BOARDS / "first-boot.json"

    def test_a_folder_with_the_users_files_is_refused_and_left_intact(self):
        out = SCRATCH / "users-folder"
        shutil.rmtree(out, ignore_errors=True)
        (out / "acpi").mkdir(parents=True)
        (out / "acpi" / "MyTable.dsl").write_text("mine")
        done = dxe_sim("--board", self.SMALL, "--out", out)
        self.assertEqual(done.returncode, 1)
        self.assertIn("holds files that are not an earlier dxe-sim run", done.stderr)
        self.assertEqual(tree(out), ["acpi", "acpi/MyTable.dsl"])

    def test_a_second_run_replaces_the_first_whole(self):
        out = SCRATCH / "rerun"
        shutil.rmtree(out, ignore_errors=True)
        resetting = board("resetting-3", {"extends": "first-boot", "drivers": ["ResetOnceTestDxe"],
                                          "variables": [{"name": "ResetUntilBoot", "guid": GUID, "u32": 3}]})
        self.assertEqual(dxe_sim("--board", resetting, "--out", out, "--boots", "3").returncode, 0)
        self.assertTrue((out / "boot-3").is_dir())
        self.assertEqual(dxe_sim("--board", self.SMALL, "--out", out).returncode, 0)
        self.assertFalse([p for p in out.iterdir() if p.name.startswith("boot-")], "no stale boot folder")
        self.assertEqual(json.loads((out / "report.json").read_text())["board"]["name"], "first-boot")
        self.assertFalse([p for p in out.parent.iterdir() if ".dxe-sim-" in p.name], "no temporary folder")

    def test_an_unusable_out_is_refused_before_the_first_boot(self):
        a_file = SCRATCH / "a-file"
        a_file.write_text("x")
        for out, expected in [(a_file, "is not a folder"), ("", "names no folder"),
                              ("/proc/no/such/place", "cannot write /proc/no/such/place")]:
            with self.subTest(str(out)):
                done = dxe_sim("--board", self.SMALL, "--out", out)
                self.assertEqual(done.returncode, 1)
                self.assertIn(expected, done.stderr)
                self.assertNotIn("boot 1", done.stdout)

    def test_a_stopped_run_writes_nothing_and_leaves_no_temporary_folder(self):
        out = SCRATCH / "stopped"
        shutil.rmtree(out, ignore_errors=True)
        forever = board("resetting-forever", {"extends": "first-boot", "drivers": ["ResetOnceTestDxe"],
                                              "variables": [{"name": "ResetUntilBoot", "guid": GUID,
                                                             "u32": 100000}]})
        process = subprocess.Popen([str(DXE_SIM), "--images", str(IMAGES), "--board", str(forever), "--out",
                                    str(out), "--boots", "1000"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        time.sleep(2)
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 4, stderr)
        self.assertIn("nothing written to", stderr)
        self.assertFalse(out.exists())
        self.assertFalse([p for p in out.parent.iterdir() if ".dxe-sim-" in p.name])


class BoundedMemory(unittest.TestCase):
    """Per-boot state is what is written per boot: the peak does not grow
    with the number of boots."""

    def peak_kib(self, boots):
        out = SCRATCH / f"memory-{boots}"
        shutil.rmtree(out, ignore_errors=True)
        resetting = board("resetting-all", {"extends": "first-boot", "drivers": ["ResetOnceTestDxe"],
                                            "variables": [{"name": "ResetUntilBoot", "guid": GUID,
                                                           "u32": 100000}]})
        script = (f"import resource, subprocess, sys; "
                  f"subprocess.run(sys.argv[1:], check=True, capture_output=True); "
                  f"print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        # Under the sanitizers, freed memory waits in a quarantine of up to
        # 256 MiB before it is reused; a small one measures the simulator.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=8"]))
        done = subprocess.run([sys.executable, "-c", script, str(DXE_SIM), "--images", str(IMAGES), "--board",
                               str(resetting), "--out", str(out), "--boots", str(boots), "--quiet"],
                              capture_output=True, text=True, timeout=1200, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        report = json.loads((out / "report.json").read_text())
        self.assertEqual(len(report["boots"]), boots, "every boot reset")
        shutil.rmtree(out, ignore_errors=True)
        return int(done.stdout.strip())

    def test_two_hundred_resetting_boots_stay_within_three_times_one_boots_peak(self):
        one = self.peak_kib(1)
        many = self.peak_kib(200)
        self.assertLess(many, 3 * one, f"one boot {one} KiB, 200 boots {many} KiB")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
