#!/usr/bin/env python3
"""The PCD generator's checks against declarations with one fault each.

Every case starts from the checked-in PlatformPcds.json, breaks one thing
and expects the fault to be reported; the unbroken declarations have none.
"""

import copy
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.dont_write_bytecode = True  # nothing is written into the source tree

import GeneratePlatformPcds  # noqa: E402

with open(os.path.join(HERE, "..", "..", "Include", "PlatformPcds.json"),
          encoding="utf-8") as data_file:
    DATA = json.load(data_file)


def pcd(data, name):
    for entry in data["pcds"]:
        if entry["name"] == name:
            return entry
    raise KeyError(name)


def drop(entry, key):
    del entry[key]


# (what, breaks the declarations, part of the expected fault message)
CASES = [
    ("duplicate name",
     lambda d: pcd(d, "WarmBoot").update(name="DpuPresent"),
     "name DpuPresent is also declared by pcds[7]"),
    ("duplicate token",
     lambda d: pcd(d, "WarmBoot").update(token=16), "token 16 is also declared"),
    ("token zero", lambda d: pcd(d, "WarmBoot").update(token=0), "positive number"),
    ("token as text", lambda d: pcd(d, "WarmBoot").update(token="23"), "positive number"),
    ("unknown type", lambda d: pcd(d, "NicPortBitmap").update(type="uint24"),
     "type 'uint24' is not one of"),
    ("number too wide for uint8", lambda d: pcd(d, "NicPortBitmap").update(default=256),
     "default 256 does not fit uint8"),
    ("negative number", lambda d: pcd(d, "SrIovSystemPageSize").update(default=-1),
     "does not fit uint32"),
    ("hex text too wide for uint32",
     lambda d: pcd(d, "Tpm2HashMask").update(default="0x100000000"), "does not fit uint32"),
    ("number that is no number", lambda d: pcd(d, "Tpm2HashMask").update(default="SHA256"),
     "'SHA256' is not a number"),
    ("bool given as a number", lambda d: pcd(d, "WarmBoot").update(default=0),
     "a bool default is true or false"),
    ("number given as a bool", lambda d: pcd(d, "NicPortBitmap").update(default=True),
     "is not a number"),
    ("number without a default", lambda d: drop(pcd(d, "NicPortBitmap"), "default"),
     "needs a default"),
    ("maxSize on a number", lambda d: pcd(d, "NicPortBitmap").update(maxSize=1),
     "only a pointer PCD has a maxSize"),
    ("pointer without a maxSize", lambda d: drop(pcd(d, "CustomBmcName"), "maxSize"),
     "needs a maxSize"),
    ("pointer with a zero maxSize", lambda d: pcd(d, "CustomBmcName").update(maxSize=0),
     "needs a maxSize"),
    ("pointer text longer than maxSize",
     lambda d: pcd(d, "CustomBmcName").update(maxSize=4, default="Board"),
     "default of 5 bytes is longer than maxSize 4"),
    ("pointer bytes longer than maxSize",
     lambda d: pcd(d, "CustomBmcName").update(maxSize=2, default=[0x41, 0x42, 0x00]),
     "default of 3 bytes is longer than maxSize 2"),
    ("pointer byte out of range",
     lambda d: pcd(d, "CustomBmcName").update(default=[0x41, 0x100]),
     "ASCII text or a list of byte values"),
    ("name in lower camel case", lambda d: pcd(d, "WarmBoot").update(name="warmBoot"),
     "is not CamelCase"),
    ("name with a run of capitals", lambda d: pcd(d, "CustomBmcName").update(name="CustomBMCName"),
     "is not CamelCase"),
    ("name in snake case", lambda d: pcd(d, "WarmBoot").update(name="Warm_Boot"),
     "is not CamelCase"),
    ("missing owner", lambda d: drop(pcd(d, "WarmBoot"), "owner"), "missing owner"),
    ("description over two lines",
     lambda d: pcd(d, "WarmBoot").update(description="A warm\nboot."),
     "description must be one line"),
    ("description that would continue its comment",
     lambda d: pcd(d, "WarmBoot").update(description="A warm boot \\"),
     "description must be one line"),
    ("misspelt key", lambda d: pcd(d, "WarmBoot").update(defualt=True), "unknown keys defualt"),
]


class GeneratorChecks(unittest.TestCase):
    def test_checked_in_declarations_have_no_faults(self):
        self.assertEqual(GeneratePlatformPcds.Declarations(copy.deepcopy(DATA)).faults.messages,
                         [])

    def test_each_fault_is_reported(self):
        for what, breaks, expected in CASES:
            with self.subTest(what):
                data = copy.deepcopy(DATA)
                breaks(data)
                messages = GeneratePlatformPcds.Declarations(data).faults.messages
                self.assertTrue(any(expected in message for message in messages),
                                "%r not in %r" % (expected, messages))

    def test_macro_names_split_at_each_capital(self):
        self.assertEqual(
            [GeneratePlatformPcds.upper_snake(name)
             for name in ("CustomBmcNameEnabled", "Tpm2HashMask", "M2PresentState",
                          "SrIovSystemPageSize")],
            ["CUSTOM_BMC_NAME_ENABLED", "TPM2_HASH_MASK", "M2_PRESENT_STATE",
             "SR_IOV_SYSTEM_PAGE_SIZE"])

    def test_pointer_default_lands_in_the_host_table(self):
        data = copy.deepcopy(DATA)
        pcd(data, "CustomBmcName").update(default="Bm")
        host = GeneratePlatformPcds.generate_host_header(GeneratePlatformPcds.Declarations(data))
        self.assertIn("inline constexpr uint8_t kCustomBmcNameDefault[] = {0x42, 0x6D};", host)
        self.assertIn('{"CustomBmcName", 8, PlatformPcdType::kPointer, 0x0ULL, '
                      'kCustomBmcNameDefault, 129, "platform build"},', host)


if __name__ == "__main__":
    unittest.main()
