"""What the drivers' scenario checkers share (fw_scenarios): the arguments
they are called with, one run of dxe-sim into a fresh output folder, and
reading back what it wrote.

A checker (Drivers/<Deliverable>/Scenarios/check_scenarios.py) imports this
module with sys.dont_write_bytecode set, so that running it writes nothing
into the source tree, and makes a DxeSim from sys.argv.
"""

import json
import pathlib
import re
import shutil
import subprocess

QMV_MESSAGE = re.compile(r"^#\d+ \+\d+ns channel [2-7] kind 0x([0-9a-f]{2}) length (\d+) offset (\d+) "
                         r"total (\d+) words (\d+) payload ([0-9a-f ]+|-)$", re.M)


class DxeSim:
    """dxe-sim as a checker's arguments name it: <dxe-sim> <boards dir>
    <images dir> <scratch dir>."""

    def __init__(self, argv):
        self.program, self.boards, self.images, self.scratch = (pathlib.Path(a) for a in argv[1:5])

    def run(self, out, board, *extra):
        """One run of board (a name or a file) into out, which is emptied
        first; the finished process, whatever its exit status."""
        if out.exists():
            shutil.rmtree(out)
        cmd = [str(self.program), "--board", str(board), "--out", str(out), "--images", str(self.images),
               "--boards", str(self.boards), *extra]
        return subprocess.run(cmd, capture_output=True, text=True, timeout=600)

    def strict_run(self, name, board):
        """Boots board with --strict into the scratch folder's name; the
        output folder. A run that does not exit 0 fails the check."""
        out = self.scratch / name
        done = self.run(out, board, "--strict")
        if done.returncode != 0:
            raise AssertionError(f"{board} exited {done.returncode}\n{done.stdout}\n{done.stderr}")
        return out


def serial(out):
    """The serial log with "\n" line ends."""
    return (out / "serial.log").read_bytes().decode(errors="replace").replace("\r\n", "\n")


def image(out, name, boot=0):
    """The report's entry of the image name in boot (0: the first)."""
    report = json.loads((out / "report.json").read_text())
    return {i["name"]: i for i in report["boots"][boot]["images"]}[name]


def qmv_messages(out, kind):
    """The management unit's messages of kind, in order, as dicts of
    length, offset, total, words and payload (a list of byte values)."""
    found = []
    for k, length, offset, total, words, payload in QMV_MESSAGE.findall((out / "qmv.txt").read_text()):
        if int(k, 16) == kind:
            found.append({"length": int(length), "offset": int(offset), "total": int(total), "words": int(words),
                          "payload": [] if payload == "-" else [int(b, 16) for b in payload.split()]})
    return found
