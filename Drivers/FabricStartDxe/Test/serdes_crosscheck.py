#!/usr/bin/env python3
"""Recomputes the final SerDes registers of fixed scenarios from the tables
alone and compares them with the SerDes model's register dump.

    serdes_crosscheck.py <FabricStartSerdesTest>

runs the test binary's SerdesCrossCheck cases with SERDES_CROSSCHECK_DIR
set, reads each scenario's dump and checks every register bit the
transcription below sets. It is written from the register-level
description of the two bring-ups, apart from the C++ code, and models
only register writes: it starts from all zeros, as the model does, and
ignores what the status bits of the model add. The microcontroller RAM
(indices 0x10000 and up) is left out: the download overwrites it.
"""

import os
import re
import subprocess
import sys
import tempfile

LANE_ORDER = {8: [4, 5, 6, 7, 3, 2, 1, 0], 4: [0, 1, 2, 3]}


class Registers:
    """16-bit slice registers and 32-bit control words with the bits written."""

    def __init__(self):
        self.slice = {}
        self.control = {}

    def field(self, index, high, low, value):
        if low > high:
            high, low = low, high
        width = high - low + 1
        assert 0 <= value < (1 << width), (hex(index), high, low, value)
        old, known = self.slice.get(index, (0, 0))
        mask = ((1 << width) - 1) << low
        self.slice[index] = ((old & ~mask) | (value << low), known | mask)

    def bit(self, index, bit, value):
        self.field(index, bit, bit, 1 if value else 0)

    def bits(self, index, high, low, value):
        self.field(index, high, low, ((1 << (high - low + 1)) - 1) if value else 0)

    def whole(self, index, value):
        self.slice[index] = (value & 0xFFFF, 0xFFFF)

    def get(self, index, high=15, low=0):
        return (self.slice.get(index, (0, 0))[0] >> low) & ((1 << (high - low + 1)) - 1)

    def c(self, offset, value):
        self.control[offset] = value


def d(lane, reg):
    return 0x4000 + 0x200 * lane + reg


def pll_outputs(r, pll, on):
    first, second = (28, 30) if pll == 0 else (46, 48)
    r.bit(first, 13, on)
    r.bit(first, 5, on)
    r.bit(second, 5, on)


def pll_power_up(r, lanes, both, lane_on_bit, lane_both_bit):
    """Both generations' PLL power-up, from registers at 0 (nothing powered)."""
    pll_outputs(r, 0, 0)
    r.bit(16, 15, 1)
    if both == 1:
        pll_outputs(r, 1, 0)
        r.bit(34, 15, 1)
    pll_outputs(r, 0, 1)
    if both == 1:
        pll_outputs(r, 1, 1)
    for lane in LANE_ORDER[lanes]:
        r.bit(d(lane, 0x100), lane_on_bit, 1)
        r.bit(d(lane, 0x100), lane_both_bit, both)


# ---------------------------------------------------------------- older

TARN_MACROS = {  # macro: (PllSelect on socket 0, LaneCount)
    5: (1, 8), 8: (1, 8),
}

# Rate handler table: rate -> (A, B, P, Q, T, Sel); A and B of rate 5 are
# "macro is 4".
TARN_HANDLERS = {
    5: ("m4", "m4", 59, 2, 3, 2), 6: (0, 0, 59, 1, 3, 1), 7: (0, 0, 59, 0, 1, 0), 8: (1, 0, 59, 0, 1, 0),
    1: (0, 0, 79, 1, 3, 1), 2: (0, 0, 79, 0, 1, 0), 3: (1, 0, 79, 1, 0, 1), 4: (1, 0, 79, 0, 0, 0),
}


def tarn_pll0(r, rate, ref):
    rows = {(1, 2): (1, 1, 1, 9, 8, 1, 10, 3), (5, 6, 7): (1, 2, 0, 11, 10, 0, 15, 20)}
    v20, v22 = 15, 20
    for rates, (r2_65, r0_109, r0_1211, r0_84, r0_30, r2_1310, a, b) in rows.items():
        if rate in rates:
            r.bit(0, 14, ref)
            r.field(2, 6, 5, r2_65)
            r.field(0, 10, 9, r0_109)
            r.field(0, 12, 11, r0_1211)
            r.field(0, 8, 4, r0_84)
            r.field(0, 3, 0, r0_30)
            r.field(2, 13, 10, r2_1310)
            r.bit(2, 9, 0)
            r.field(2, 3, 2, 0)
            r.field(2, 1, 0, 0)
            v20, v22 = a, b
    r.bit(500, 9, 1)
    r.bit(498, 13, 0)
    r.field(22, 15, 11, v22)
    r.bit(500, 11, 0)
    r.bit(500, 12, 0)
    r.field(20, 7, 4, v20)
    r.field(20, 13, 11, 1)
    r.bit(504, 8, 0)


def tarn_pll1(r, rate, ref, pll_select):
    rows = {3: (0, 1, 15, 14, 2), 4: (0, 1, 15, 14, 2), 5: (2, 0, 11, 10, 0), 8: (0, 1, 11, 10, 0)}
    if rate in rows:
        f109, f1211, f84, f30, r8_32 = rows[rate]
        r.field(6, 10, 9, f109)
        r.field(6, 12, 11, f1211)
        r.field(6, 8, 4, f84)
        r.field(6, 3, 0, f30)
        r.field(8, 3, 2, r8_32)
        r.bit(6, 15, ref)
        r.field(6, 14, 13, 1)
        r.field(8, 13, 10, 0)
        r.bit(8, 9, 0)
        r.field(8, 1, 0, 0)
    r.bit(508, 9, 1)
    r.bit(506, 13, 0)
    r.field(40, 15, 11, 13 if pll_select == 1 else 20)
    r.bit(508, 11, 0)
    r.bit(508, 12, 0)
    r.field(38, 7, 4, 15)
    r.field(38, 13, 11, 1)
    r.bit(510, 8, 0)


def tarn_lane_before(r, macro, lane, rate):
    a, b, p, q, t, sel = TARN_HANDLERS[rate]
    m4 = 1 if macro == 4 else 0
    r.bit(d(lane, 0x100), 13, m4 if a == "m4" else a)
    r.bit(d(lane, 0x100), 12, m4 if b == "m4" else b)
    r.bit(d(lane, 0x100), 9, 0)
    r.field(d(lane, 0x126), 14, 8, p)
    r.bit(d(lane, 0x94), 9, 0)
    r.bit(d(lane, 0x94), 8, 0)
    r.field(d(lane, 0x94), 11, 10, q)
    r.field(d(lane, 0x94), 14, 12, t)
    r.field(d(lane, 0x98), 15, 8, 32 if sel == 0 else 0)
    r.field(d(lane, 0x80), 2, 0, 1)
    assert rate in (1, 2, 5, 6), "the scenarios use rates 1 and 5"
    r.whole(d(lane, 0x82), (r.get(d(lane, 0x82)) & 3) | 0x7AF8)
    r.whole(d(lane, 0x84), 0x3A98)
    r.whole(d(lane, 0x86), (r.get(d(lane, 0x86)) & 3) | 0x2A58)
    r.whole(d(lane, 0xD2), 0x7777 if rate in (5, 6) else 71)
    if rate in (5, 1):
        reg = d(lane, 0x04)
        r.bit(reg, 9, 0)
        r.bit(reg, 8, 0)
        r.field(reg, 11, 10, 2 if rate == 5 else 1)
        r.field(reg, 14, 12, 3)
        r.field(reg, 7, 6, 0)
        r.field(reg, 5, 4, 0)
        r.bit(reg, 3, 1)
        r.field(reg, 2, 0, 0)
    r.bit(d(lane, 0x42), 10, 0)
    r.field(d(lane, 0x44), 1, 0, 1 if macro == 6 else 2)  # socket 0
    r.field(d(lane, 0x00), 9, 5, 26 if sel == 1 else 0)
    r.field(d(lane, 0x00), 4, 0, 26 if sel == 0 else 0)
    r.field(d(lane, 0x02), 15, 10, 53)
    r.field(d(lane, 0x02), 9, 5, 0)
    r.field(d(lane, 0x02), 4, 0, 0)
    taps = r.get(d(lane, 0x00), 9, 5) or r.get(d(lane, 0x02), 4, 0)
    r.field(d(lane, 0x14), 7, 0, 255 if taps else 246)
    r.field(d(lane, 0x1E), 10, 6, 5)


def tarn_lane_after(r, lane, rate):
    """Lane completion after the calibration, no inversions, swing 7."""
    r.bit(d(lane, 0xD4), 13, 1 if 5 <= rate <= 8 else 0)
    r.field(d(lane, 0xF6), 15, 9, 27)
    r.field(d(lane, 0xF8), 14, 11, 5)
    r.field(d(lane, 0xFA), 10, 0, 32)
    r.field(d(lane, 0xB6), 11, 8, 5)
    r.field(d(lane, 0xF8), 10, 0, 32)
    r.bit(d(lane, 0xF8), 15, 1)
    r.field(d(lane, 0x14), 7, 0, 255)
    if rate in (1, 2):
        r.whole(d(lane, 0xD2), 0x3777)
        r.field(d(lane, 0x82), 15, 12, 7)
        r.field(d(lane, 0x84), 15, 12, 1)
        r.field(d(lane, 0x86), 15, 12, 0)
    if 1 <= rate <= 4:
        r.field(d(lane, 0x82), 15, 12, 7)
    r.bit(d(lane, 0xB4), 10, 0)
    r.bit(d(lane, 0xFA), 13, 1)
    r.bit(d(lane, 0x9E), 15, 1)
    r.field(d(lane, 0xEC), 15, 13, 0)
    r.field(d(lane, 0xEC), 11, 8, 9)
    r.field(d(lane, 0xEE), 15, 8, 10)
    r.field(d(lane, 0xEE), 7, 0, 0)
    r.field(d(lane, 0xF0), 15, 8, 10)
    r.field(d(lane, 0xF0), 7, 0, 20)
    r.bit(d(lane, 0x94), 6, 1)
    f = 1 if 5 <= rate <= 8 else (0 if 1 <= rate <= 4 else 2)
    r.field(d(lane, 0x60), 13, 12, f)
    r.bit(d(lane, 0x80), 13, 0)
    if f == 0:
        r.bit(d(lane, 0x90), 15, 0)
        r.bit(d(lane, 0x14), 9, 1)
        r.bit(d(lane, 0x48), 0, 1)
        r.whole(d(lane, 0x0A), 63)
        r.whole(d(lane, 0x0C), 0xF003)
        r.whole(d(lane, 0x0E), 0xFF00)
        r.whole(d(lane, 0x10), 0x3FF0)
        r.whole(d(lane, 0x12), 1023)
        r.field(d(lane, 0xFE), 15, 14, 3)
        r.field(d(lane, 0xFE), 6, 0, 32)
    else:
        r.bit(d(lane, 0xB6), 12, 0)
    if f != 2:
        r.bit(d(lane, 0x00), 11, 0)
    if f == 1:
        r.field(d(lane, 0xD8), 15, 14, 1)
        r.field(d(lane, 0xFE), 13, 10, 4)
        r.field(d(lane, 0xCA), 10, 0, 2)
        r.bit(d(lane, 0x102), 2, 1)
        r.bit(d(lane, 0xE4), 15, 1)
        r.bit(d(lane, 0x188), 9, 1)
    if f != 2:
        r.bit(d(lane, 0x44), 4, 0)
        r.bit(d(lane, 0x60), 14, 1)
        r.bit(d(lane, 0x60), 3, 1)


def tarn(macro, mode, ref):
    pll_select, lanes = TARN_MACROS[macro]
    pll0, pll1, lane_rate = (1, 3, 1) if mode == 1 else (5, 8, 5)
    r = Registers()
    r.c(0x504, 1)
    r.c(0x50C, 0xFFFFFFFF)
    r.c(0x2A14, 1)
    r.c(0x2A18, 3)
    pll_outputs(r, 0, 1)
    pll_outputs(r, 1, 1)
    for bit in (10, 9, 12, 11):
        r.bit(68, bit, 0)
    r.field(98, 14, 8, 16)
    pll_power_up(r, lanes, 1, 8, 7)
    tarn_pll0(r, pll0, ref)
    tarn_pll1(r, pll1, ref, pll_select)
    r.field(12, 3, 2, 0)
    for lane in range(lanes):
        r.field(d(lane, 0x126), 14, 8, 16)
    r.c(0x2A0C, 0)
    r.bit(12, 13, 1)
    r.bit(12, 15, 0)
    r.bit(12, 14, 1)
    r.field(12, 1, 0, 1)
    r.field(12, 3, 2, 0)
    r.bit(12, 12, 1)
    r.bit(494, 14, 1)
    r.bit(494, 11, 1)
    r.c(0x500, 1)
    r.c(0x508, 0xFFFFFFFF)
    for lane in range(lanes):
        tarn_lane_before(r, macro, lane, lane_rate)
    for lane in range(lanes):
        tarn_lane_after(r, lane, lane_rate)
    return r


# ---------------------------------------------------------------- newer

BRAK_MACROS = {  # macro: (PllSelect, LaneCount, LaneFlag)
    1: (0, 8, 1), 2: (3, 8, 0),
}

# rate: P14 P65 T P109 P1310 P1211 P84 P30 P9 P32 P10 U Wd
BRAK_RATES = {
    9: (0, 0, 2, 1, 1, 1, 9, 8, 0, 1, 1, 2, 1),
    10: (0, 0, 0, 1, 0, 1, 7, 6, 1, 0, 1, 0, 1),
    11: (0, 0, 0, 1, 0, 1, 9, 8, 1, 0, 1, 0, 1),
    12: (0, 0, 0, 1, 0, 2, 6, 5, 1, 0, 1, 0, 1),
    13: (0, 0, 0, 0, 0, 1, 12, 11, 1, 0, 1, 0, 1),
    14: (0, 0, 0, 0, 0, 1, 13, 12, 1, 0, 1, 0, 1),
    15: (0, 0, 0, 0, 0, 1, 14, 13, 1, 0, 1, 0, 0),
    16: (1, 0, 3, 1, 1, 1, 6, 2, 1, 0, 0, 2, 1),
    17: (1, 0, 0, 1, 1, 1, 6, 3, 1, 0, 0, 0, 3),
    18: (1, 2, 0, 0, 0, 2, 10, 9, 1, 0, 1, 0, 0),
}
BRAK_CODES = {9: 555, 16: 555, 17: 555, 10: 552, 11: 552, 12: 520, 18: 520, 13: 510, 14: 510, 15: 510}


def brak_pll(r, rate, main, second, p14_bit, p65_word, p65_high):
    p14, p65, _, p109, p1310, p1211, p84, p30, p9, p32, p10, _, _ = BRAK_RATES[rate]
    r.bit(main, p14_bit, p14)
    r.field(p65_word, p65_high, p65_high - 1, p65)
    r.field(main, 10, 9, p109)
    r.field(main, 12, 11, p1211)
    r.field(main, 8, 4, p84)
    r.field(main, 3, 0, p30)
    r.field(second, 13, 10, p1310)
    r.bit(second, 9, p9)
    r.field(second, 3, 2, p32)
    r.field(second, 1, 0, p10)


def brak_lane(r, macro, lane, rate, extra):
    pll_select, _, lane_flag = BRAK_MACROS[macro]
    _, _, t, _, _, _, _, _, _, _, _, u, wd = BRAK_RATES[rate]
    r.bit(d(lane, 0x100), 14, extra)
    r.bit(d(lane, 0x98), 9, pll_select == 0)
    r.bit(d(lane, 0x98), 8, 0)
    r.field(d(lane, 0x98), 12, 10, t)
    r.field(d(lane, 0x98), 14, 13, u)
    r.bit(d(lane, 0xC0), 12, lane_flag != 0)
    r.bit(d(lane, 0xEE), 14, 1)
    r.bit(d(lane, 0x80), 14, rate in (17, 18))
    r.field(d(lane, 0x80), 4, 3, wd if rate in (17, 18) else 0)
    r.bit(d(lane, 0x11A), 9, 0)
    r.field(d(lane, 0x11A), 15, 10, 11)
    code = BRAK_CODES[rate]
    for reg, fields in ((0x82, (0, 7, 2, 2, 5, 1, 3)), (0x84, (0, 1, 1, 1, code // 10 % 10, 1, 3)),
                        (0x86, (0, 0, 1, 1, code % 10, 0, 4))):
        for (high, low), value in zip(((15, 15), (14, 12), (11, 10), (9, 8), (7, 5), (4, 3), (2, 0)), fields):
            r.field(d(lane, reg), high, low, value)
    r.field(d(lane, 0xC8), 7, 5, 6)
    reg = d(lane, 0x04)
    r.bit(reg, 9, pll_select == 0)
    r.bit(reg, 8, 0)
    r.field(reg, 12, 10, t)
    r.field(reg, 14, 13, u)
    r.bit(reg, 3, rate >= 14)
    r.field(reg, 7, 6, 0)
    r.field(reg, 2, 0, 0)
    r.bit(d(lane, 0x06), 5, rate <= 13)
    if t != 0:
        pre, main, post = (-10 if t == 1 else 0), (53 if t == 1 else 63), 0
    else:
        main = 53  # board identity 0, a standard CPU kind
        pre, post = 0, main - 63
    r.field(d(lane, 0x1E), 5, 4, 2)
    r.field(d(lane, 0x00), 9, 5, (16 - pre) & 0xFF if pre else 0)
    r.field(d(lane, 0x00), 4, 0, (16 - post) & 0xFF if post else 0)
    r.field(d(lane, 0x02), 9, 5, 0)
    r.field(d(lane, 0x02), 4, 0, 0)
    r.field(d(lane, 0x16), 7, 0, 0xF0 | (2 if pre not in (0, 16) else 0) | (1 if post not in (0, 16) else 0))
    r.field(d(lane, 0x02), 15, 10, main)
    r.bit(d(lane, 0x1A), 7, 1)


def brak(macro, pll0, pll1, lane_rate, extra):
    pll_select, lanes, _ = BRAK_MACROS[macro]
    r = Registers()
    r.c(0x504, 1)
    r.c(0x50C, 0xFFFFFFFF)
    r.c(0x2A18, 1)
    r.c(0x2A1C, 3)
    pll_outputs(r, 0, 1)
    pll_outputs(r, 1, 1)
    for lane in LANE_ORDER[lanes]:
        r.bit(d(lane, 0x102), 5, 1)
        r.bit(d(lane, 0xEA), 13, 1)
        r.bit(d(lane, 0xEA), 5, 1)
        r.bit(d(lane, 0x18), 6, 1)
        r.bit(d(lane, 0x100), 15, 1)
    for bit in (10, 9, 12, 11):
        r.bit(68, bit, 0)
    if pll_select == 0:
        pll_power_up(r, lanes, 0, 3, 2)
        brak_pll(r, pll0, 0, 2, 14, 2, 6)
    else:
        pll_power_up(r, lanes, 1, 3, 2)
        brak_pll(r, pll0, 0, 2, 14, 2, 6)
        brak_pll(r, pll1, 6, 8, 15, 6, 14)
    r.c(0x500, 1)
    r.c(0x508, 0xFFFFFFFF)
    for lane in range(lanes):
        brak_lane(r, macro, lane, lane_rate, extra)
        r.bit(d(lane, 0x100), 13, 10 <= lane_rate <= 15)
    return r


SCENARIOS = {
    "tarn-macro5-mode1": lambda: tarn(5, 1, 1),
    "tarn-macro8-mode2": lambda: tarn(8, 2, 1),
    "brak-macro1-rate9": lambda: brak(1, 9, 9, 9, 0),
    "brak-macro2-seta": lambda: brak(2, 17, 18, 18, 1),
}

DUMP_LINE = re.compile(r"serdes \d+\.\d+ (control|slice) 0x([0-9a-f]+) 0x([0-9a-f]+)$")


def read_dump(path):
    words = {"control": {}, "slice": {}}
    with open(path, encoding="ascii") as dump:
        for line in dump:
            match = DUMP_LINE.match(line.strip())
            if not match:
                raise ValueError("%s: not a dump line: %r" % (path, line))
            words[match.group(1)][int(match.group(2), 16)] = int(match.group(3), 16)
    return words


def compare(name, expected, dump):
    faults = []
    checked = 0
    for offset, value in expected.control.items():
        got = dump["control"].get(offset, 0)
        checked += 1
        if got != value:
            faults.append("%s: control 0x%x is 0x%x, expected 0x%x" % (name, offset, got, value))
    for index, (value, known) in sorted(expected.slice.items()):
        if index >= 0x10000:
            continue
        got = dump["slice"].get(index, 0) & 0xFFFF
        checked += 1
        if got & known != value & known:
            faults.append("%s: R(0x%x) is 0x%04x, expected 0x%04x in the bits 0x%04x" %
                          (name, index, got, value, known))
    return checked, faults


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, SERDES_CROSSCHECK_DIR=out)
        run = subprocess.run([sys.argv[1], "--gtest_filter=SerdesCrossCheck.*"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
        if run.returncode != 0:
            print(run.stdout)
            print("the scenarios failed to run", file=sys.stderr)
            return 1
        faults = []
        for name, build in SCENARIOS.items():
            path = os.path.join(out, name + ".txt")
            if not os.path.exists(path):
                faults.append("%s: no dump" % name)
                continue
            checked, found = compare(name, build(), read_dump(path))
            print("%s: %d registers checked, %d differ" % (name, checked, len(found)))
            faults.extend(found)
    for fault in faults:
        print(fault)
    print("%d passed, %d failed" % (len(SCENARIOS) - len({f.split(":")[0] for f in faults}),
                                     len({f.split(":")[0] for f in faults})))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
