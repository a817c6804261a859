"""What the drivers' scenario checkers share (fw_scenarios): the arguments
they are called with and one run of dxe-sim into a fresh output folder.

A checker imports this module with sys.dont_write_bytecode set, so that
running it writes nothing into the source tree.
"""

import pathlib
import shutil
import subprocess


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
