#!/usr/bin/env python3
"""Builds BIOS images in the platform's format, for the default board and for tests.

A BIOS image is a whole-flash image: byte N belongs at flash offset N. It
carries a region table on a 16-byte boundary (signature "$BI$", a 0x38-byte
header, then 88-byte entries of type, base, size and a UTF-16 name) and, at
the start of its BIOS region (type 3), the BIOS ID: "$BIOSID$" followed by
one line of text. Regions of type 5 and 0x81 are never rewritten by an
update; an entry of size 0 is skipped.

usage:
  BuildBiosImage.py board-contents            the default board's flash.contents, as JSON
  BuildBiosImage.py check-board BOARD.json    exit 1 unless the board's flash.contents is that
  BuildBiosImage.py image [--layout L] [--variant V] --out FILE
  BuildBiosImage.py test-images --out-dir DIR every variant of the compact layout, as V.bin
  BuildBiosImage.py variants                  the variant names, one a line

Layouts: "board", the 16 MiB flash of the default board, which is erased
(0xFF) but for the region table, the BIOS ID and the default db
certificates of Boards/flash; "compact", a 1 MiB image for tests whose
regions are filled with distinct bytes per 64 KiB block.

Variants change a layout: "current" is the layout itself; "update" is the
next image of the same BIOS line (other bytes in some blocks of every
region, the same ID); the others each break or change one thing (a table
off the 16-byte grid, a short header, a huge entry count, a region past the
image, no ID, another ID, the marker at 0x3F0 or 0x400, ...).
"""

import argparse
import hashlib
import json
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BOARD_FILE = ROOT / "Boards" / "first-boot.json"

BLOCK = 0x10000
TABLE_SIGNATURE = b"$BI$"
HEADER_LENGTH = 0x38
ENTRY_SIZE = 88
NAME_CHARS = 32
ID_MARKER = b"$BIOSID$"

TYPE_BIOS_ID = 3
PRESERVED_TYPES = (5, 0x81)

# The BIOS line this build's images belong to.
BIOS_ID = b"VKT05.1.02.20261201\n"


class Region:
    def __init__(self, type_, base, size, name):
        self.type, self.base, self.size, self.name = type_, base, size, name


class Layout:
    def __init__(self, size, table_offset, bios_base, regions, filled, extra=()):
        self.size = size
        self.table_offset = table_offset
        self.bios_base = bios_base
        self.read_size = size
        self.regions = regions
        self.filled = filled  # regions hold distinct bytes (else erased)
        self.extra = list(extra)  # (offset, bytes, comment) placed after the regions


def board_layout():
    certs = [(0x5D0000, "flash/default-db-1.der"), (0x5D0800, "flash/default-db-2.der"),
             (0x5D1000, "flash/default-db-3.der")]
    extra = [(offset, ("path", path), "default db certificate") for offset, path in certs]
    return Layout(
        size=16 << 20, table_offset=0x1000, bios_base=0x090000, filled=False, extra=extra,
        regions=[
            Region(1, 0x000000, 0x090000, "Boot firmware"),
            Region(TYPE_BIOS_ID, 0x090000, 0x540000, "BIOS"),
            Region(0x81, 0x5D0000, 0x010000, "Default keys"),
            Region(2, 0x5E0000, 0x220000, "Device firmware"),
            Region(2, 0x800000, 0x080000, "Self-test"),
            Region(5, 0xDC0000, 0x010000, "Setup defaults"),
        ])


def compact_layout():
    return Layout(
        size=1 << 20, table_offset=0x400, bios_base=0x090000, filled=True,
        regions=[
            Region(1, 0x000000, 0x090000, "Boot firmware"),
            Region(TYPE_BIOS_ID, 0x090000, 0x040000, "BIOS"),
            Region(2, 0x0D0000, 0x018000, "Options"),  # a block and a half
            Region(5, 0x0E8000, 0x008000, "Setup defaults"),  # right after it
            Region(0x81, 0x0F0000, 0x008000, "Default keys"),
            Region(4, 0x0F8000, 0, "Spare"),  # skipped: the bytes it names may differ
        ])


LAYOUTS = {"board": board_layout, "compact": compact_layout}


def block_bytes(name, block, generation, length):
    """Distinct bytes for one block of a region."""
    out = bytearray()
    seed = f"{name}:{block}:{generation}".encode()
    counter = 0
    while len(out) < length:
        out += hashlib.sha256(seed + counter.to_bytes(4, "little")).digest()
        counter += 1
    return bytes(out[:length])


def entry_bytes(region):
    name = region.name.encode("utf-16-le")[: 2 * (NAME_CHARS - 1)]
    name = name + b"\0" * (2 * NAME_CHARS - len(name))
    return struct.pack("<IQQI", region.type, region.base, region.size, 0) + name


def table_bytes(layout, header_length=HEADER_LENGTH, count=None):
    entries = b"".join(entry_bytes(r) for r in layout.regions)
    count = len(layout.regions) if count is None else count
    header = TABLE_SIGNATURE + struct.pack("<I", header_length) + b"\0" * 12
    header += struct.pack("<QQI", layout.bios_base, layout.read_size, count) + b"\0" * 16
    assert len(header) == HEADER_LENGTH
    return header + entries


def id_bytes(text=BIOS_ID):
    return ID_MARKER + text


class Spec:
    """What a variant changes of its layout."""

    def __init__(self):
        self.generation = {}  # (region name, block) -> generation of its bytes
        self.table_shift = 0
        self.header_length = HEADER_LENGTH
        self.count = None
        self.region_changes = {}  # region name -> (base, size)
        self.drop_types = ()
        self.id_offset = 0  # within the BIOS region
        self.id_text = BIOS_ID
        self.after_id = b""
        self.no_id = False


def spec_for(variant):
    s = Spec()
    if variant == "current":
        pass
    elif variant == "update":
        for name, block in [("Boot firmware", 2), ("Boot firmware", 5), ("BIOS", 1), ("Options", 1),
                            ("Setup defaults", 0), ("Default keys", 0), ("Spare", 0)]:
            s.generation[(name, block)] = 1
    elif variant == "table-off-grid":
        s.table_shift = 8
    elif variant == "short-header":
        s.header_length = 0x30
    elif variant == "huge-count":
        s.count = 0xFFFFFFFF
    elif variant == "base-past-image":
        s.region_changes["Spare"] = ("past", 0)
    elif variant == "size-past-image":
        s.region_changes["Options"] = (None, 0x40000)
    elif variant == "size-wraps":
        s.region_changes["Options"] = (None, (1 << 64) - 0x10000)
    elif variant == "no-bios-region":
        s.drop_types = (TYPE_BIOS_ID,)
    elif variant == "no-id":
        s.no_id = True
    elif variant == "other-id":
        s.id_text = b"VKT07.1.02.20261201\n"
    elif variant == "id-longer":
        s.id_text = BIOS_ID[:-1] + b"X\n"
    elif variant == "id-shorter":
        s.id_text = BIOS_ID[:-3] + b"\n"
    elif variant == "id-text-after-line":
        s.after_id = b"text after the line feed"
    elif variant == "id-unterminated":
        s.id_text = BIOS_ID[:-1] + b"A" * 300
    elif variant == "id-at-3f0":
        s.id_offset = 0x3F0
    elif variant == "id-at-400":
        s.id_offset = 0x400
    else:
        raise KeyError(variant)
    return s


VARIANTS = ["current", "update", "table-off-grid", "short-header", "huge-count", "base-past-image",
            "size-past-image", "size-wraps", "no-bios-region", "no-id", "other-id", "id-longer",
            "id-shorter", "id-text-after-line", "id-unterminated", "id-at-3f0", "id-at-400"]


def apply_spec(layout, s):
    regions = []
    for r in layout.regions:
        if r.type in s.drop_types:
            continue
        base, size = s.region_changes.get(r.name, (None, None))
        base = layout.size + BLOCK if base == "past" else (r.base if base is None else base)
        size = r.size if size is None else size
        regions.append(Region(r.type, base, size, r.name))
    changed = Layout(layout.size, layout.table_offset + s.table_shift, layout.bios_base, regions,
                     layout.filled, layout.extra)
    return changed


def pieces(layout_name, variant):
    """The non-erased bytes of an image: (offset, ("hex", bytes) or ("path", file), comment)."""
    layout = LAYOUTS[layout_name]()
    s = spec_for(variant)
    table_layout = apply_spec(layout, s)
    out = []
    if layout.filled:
        for r in layout.regions:
            # "Spare" names bytes at its base although its size is 0.
            length = r.size if r.size else layout.size - r.base
            for block in range(0, (length + BLOCK - 1) // BLOCK):
                start = block * BLOCK
                n = min(BLOCK, length - start)
                gen = s.generation.get((r.name, block), 0)
                out.append((r.base + start, ("hex", block_bytes(r.name, block, gen, n)), None))
    table = table_bytes(table_layout, s.header_length, s.count)
    out.append((table_layout.table_offset, ("hex", table), "BIOS region table"))
    bios = next(r for r in layout.regions if r.type == TYPE_BIOS_ID)
    if not s.no_id:
        out.append((bios.base + s.id_offset, ("hex", id_bytes(s.id_text) + s.after_id), "BIOS ID"))
    out.extend(layout.extra)
    return layout, out


def image(layout_name, variant):
    layout, parts = pieces(layout_name, variant)
    data = bytearray(b"\xFF" * layout.size)
    for offset, (kind, value), _ in parts:
        payload = (BOARD_FILE.parent / value).read_bytes() if kind == "path" else value
        data[offset:offset + len(payload)] = payload
    check_markers(data, layout, variant)
    return bytes(data)


def check_markers(data, layout, variant):
    """The fill never forms a table signature or an ID marker on the grid by chance."""
    tables = [o for o in range(0, len(data), 16) if data[o:o + 4] == TABLE_SIGNATURE]
    expected = [] if variant == "table-off-grid" else [layout.table_offset]
    if tables != expected:
        raise SystemExit(f"{variant}: region table signatures at {[hex(t) for t in tables]}")


def split_table(layout, parts):
    """The table as its header and one piece per entry, each with what it says."""
    out = []
    for offset, data, comment in parts:
        if comment != "BIOS region table":
            out.append((offset, data, comment))
            continue
        table = data[1]
        out.append((offset, ("hex", table[:HEADER_LENGTH]),
                    f"BIOS region table: {len(layout.regions)} entries, BIOS base "
                    f"0x{layout.bios_base:X}, read size 0x{layout.read_size:X}"))
        for i, r in enumerate(layout.regions):
            at = HEADER_LENGTH + i * ENTRY_SIZE
            out.append((offset + at, ("hex", table[at:at + ENTRY_SIZE]),
                        f"region {i}: type 0x{r.type:X} at 0x{r.base:X}, 0x{r.size:X} bytes, \"{r.name}\""))
    return out


def board_contents():
    layout, parts = pieces("board", "current")
    contents = []
    for offset, (kind, value), comment in split_table(layout, parts):
        entry = {"offset": "0x%X" % offset}
        if kind == "path":
            entry["path"] = value
        elif value.startswith(ID_MARKER) and value.endswith(b"\n"):
            entry["ascii"] = value.decode("ascii")
        else:
            entry["hex"] = " ".join("%02X" % b for b in value)
        if comment:
            entry["comment"] = comment
        contents.append(entry)
    return contents


def without_comments(contents):
    return [{k: v for k, v in entry.items() if k != "comment"} for entry in contents]


def strip_json_comments(text):
    """The board files allow // and /* */ comments outside strings."""
    out, i, in_string = [], 0, False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
            continue
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def check_board(path):
    board = json.loads(strip_json_comments(pathlib.Path(path).read_text()))
    got = without_comments(board.get("flash", {}).get("contents", []))
    want = without_comments(board_contents())
    if got != want:
        print(f"{path}: flash.contents is not the layout of tools/BuildBiosImage.py; "
              "replace it with the output of 'BuildBiosImage.py board-contents'", file=sys.stderr)
        return 1
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("board-contents")
    check = sub.add_parser("check-board")
    check.add_argument("board")
    one = sub.add_parser("image")
    one.add_argument("--layout", choices=sorted(LAYOUTS), default="board")
    one.add_argument("--variant", choices=VARIANTS, default="current")
    one.add_argument("--out", required=True)
    many = sub.add_parser("test-images")
    many.add_argument("--out-dir", required=True)
    sub.add_parser("variants")
    args = parser.parse_args(argv)

    if args.command == "board-contents":
        print(json.dumps(board_contents(), indent=2))
    elif args.command == "check-board":
        return check_board(args.board)
    elif args.command == "image":
        pathlib.Path(args.out).write_bytes(image(args.layout, args.variant))
    elif args.command == "test-images":
        out = pathlib.Path(args.out_dir)
        out.mkdir(parents=True, exist_ok=True)
        for variant in VARIANTS:
            (out / f"{variant}.bin").write_bytes(image("compact", variant))
    elif args.command == "variants":
        print("\n".join(VARIANTS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
