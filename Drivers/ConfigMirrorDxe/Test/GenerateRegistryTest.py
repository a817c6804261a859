#!/usr/bin/env python3
"""The registry generator's checks against data with one fault each.

Every case starts from the checked-in AttributeRegistry.json, breaks one
thing and expects the fault to be reported; the unbroken data has none.
"""

import copy
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REGISTRY = os.path.join(HERE, "..", "Registry")
sys.path.insert(0, REGISTRY)
sys.dont_write_bytecode = True  # nothing is written into the source tree

import GenerateRegistry  # noqa: E402

with open(os.path.join(REGISTRY, "AttributeRegistry.json"), encoding="utf-8") as data_file:
    DATA = json.load(data_file)


def attribute(data, name):
    for entry in data["attributes"]:
        if entry["name"] == name:
            return entry
    raise KeyError(name)


def rule_to(data, target):
    for entry in data["dependencies"]:
        if entry["to"] == target:
            return entry
    raise KeyError(target)


def set_key(entry, key, value):
    entry[key] = value


# (what, breaks the data, part of the expected fault message)
CASES = [
    ("field past the end of its record",
     lambda d: attribute(d, "PcieResourceDsm5").update(offset=1022, width=2),
     "bytes 1022..1023 lie outside OemConfig (1023 bytes)"),
    ("array past the end of its record",
     lambda d: set_key(attribute(d, "Port{n1}BuffSize"), "offset", 1010), "lie outside OemConfig1"),
    ("two fields on one byte",
     lambda d: set_key(attribute(d, "OSWDTTimeout"), "offset", 25), "overlap"),
    ("a wide field over its neighbour",
     lambda d: set_key(attribute(d, "DdrRefreshRate"), "width", 2), "overlap"),
    ("one field at two places",
     lambda d: set_key(d["attributes"][d["attributes"].index(attribute(d, "SpecialBoot")) + 1],
                       "offset", 944), "mapped at two places"),
    ("value wider than the field",
     lambda d: attribute(d, "BMCWDTAction").update(values=[[0, "NoAction"], [256, "Later"]],
                                                     default="NoAction"), "does not fit 1 byte"),
    ("integer bound wider than the field",
     lambda d: set_key(attribute(d, "PxeRetry"), "range", [1, 300, 1]), "does not fit 1 byte"),
    ("enumeration default that is no value name",
     lambda d: set_key(attribute(d, "PXENetworkProtocol"), "default", "UEFIIPv4"),
     "'UEFIIPv4' is not one of its value names"),
    ("element default that is no value name",
     lambda d: attribute(d, "PcieLinkDeEmphasisPortDresk[{n}]")["elements"][1].update(
         default="Level-3.5"), "(PcieLinkDeEmphasisPortDresk[16]): default"),
    ("integer default below the range",
     lambda d: set_key(attribute(d, "ProcessorFlexibleRatio"), "default", 0), "outside 10..30"),
    ("integer default off the step",
     lambda d: set_key(attribute(d, "Port{n1}BdNumber"), "default", 1025), "not on a step of 8"),
    ("integer range with no step",
     lambda d: set_key(attribute(d, "OSWDTTimeout"), "range", [5, 8, 0]), "step of at least 1"),
    ("repeated value name",
     lambda d: set_key(attribute(d, "DDRDebugLevel"), "values",
                       [[0, "Disabled"], [1, "Minimum"], [2, "Minimum"]]), "value names repeat"),
    ("repeated value",
     lambda d: set_key(attribute(d, "DDRDebugLevel"), "values",
                       [[0, "Disabled"], [1, "Minimum"], [1, "Maximum"]]), "values repeat"),
    ("rule on an unknown attribute",
     lambda d: set_key(rule_to(d, "AdaptivePrefetch"), "terms", [["CPUPrefetch", "Enabled"]]),
     "term attribute CPUPrefetch does not exist"),
    ("rule on an unknown value",
     lambda d: set_key(rule_to(d, "PcieSlotPxeControl[{n}]"), "terms",
                       [["ExtrNicBoot", "Disabled"]]),
     "'Disabled' is not a value name of ExtrNicBoot"),
    ("rule on an unknown target",
     lambda d: set_key(rule_to(d, "PcieLinkDeEmphasisPortDresk[{n}]"), "to",
                       "PCIELinkDeEmphasisPort[{n}]"),
     "target attribute PCIELinkDeEmphasisPort[0] does not exist"),
    ("value rule setting an unknown value",
     lambda d: set_key(rule_to(d, "BbuHddNum"), "value", "3"),
     "'3' is not a value name of BbuHddNum"),
    ("interface rule setting no boolean",
     lambda d: set_key(rule_to(d, "AdaptivePrefetch"), "value", "Yes"), "set TRUE or FALSE"),
    ("unknown rule property",
     lambda d: set_key(rule_to(d, "AdaptivePrefetch"), "property", "Visible"),
     "property 'Visible'"),
    ("unknown condition",
     lambda d: set_key(attribute(d, "PXE9Setting"), "condition", "socketsDiffer"),
     "unknown condition socketsDiffer"),
    ("unknown menu",
     lambda d: set_key(attribute(d, "BaudRate"), "menu", "AdvancedMenu/SerialConsole"),
     "menu AdvancedMenu/SerialConsole does not exist"),
    ("menu without its parent",
     lambda d: d["menus"].append({"path": "AdvancedMenu/Missing/Child", "display": "Child"}),
     "parent menu AdvancedMenu/Missing does not exist"),
    ("unknown variable",
     lambda d: set_key(attribute(d, "BmcEnable"), "variable", "SetupVar"),
     "unknown variable SetupVar"),
    ("two variables under one GUID",
     lambda d: set_key(d["variables"][4], "guid", "gOemConfigGuid"), "serves two variables"),
    ("misspelt key",
     lambda d: attribute(d, "HotPlug").update(defualt="Enabled"), "unknown keys defualt"),
    ("array index beyond the count",
     lambda d: set_key(attribute(d, "PcieSlotPxeControl[{n}]"), "elements",
                       [{"indices": "0-8", "condition": "always"}]),
     "index 8 is beyond the 8 elements"),
    ("array index in two groups",
     lambda d: set_key(attribute(d, "PcieSlotPxeControl[{n}]"), "elements",
                       [{"indices": "0-2", "condition": "always"},
                        {"indices": "2-7", "condition": "never"}]),
     "index 2 is in two element groups"),
    ("array name without the index",
     lambda d: set_key(attribute(d, "PcieSlotPxeControl[{n}]"), "name", "PcieSlotPxeControl"),
     "must depend on the index"),
    ("template outside an array",
     lambda d: set_key(attribute(d, "HotPlug"), "display", "Hot Plug {n}"), "has no count"),
    ("attribute name too long to report",
     lambda d: set_key(attribute(d, "HotPlug"), "name", "H" * 68), "1 to 67 characters"),
    ("text that is not ASCII",
     lambda d: set_key(attribute(d, "HotPlug"), "help", "Hot plug \u2013 on"), "printable ASCII"),
]


class GeneratorChecks(unittest.TestCase):
    def test_checked_in_data_has_no_faults(self):
        registry = GenerateRegistry.Registry(copy.deepcopy(DATA))
        self.assertEqual(registry.faults.messages, [])

    def test_each_fault_is_reported(self):
        for what, breaks, expected in CASES:
            with self.subTest(what):
                data = copy.deepcopy(DATA)
                breaks(data)
                messages = GenerateRegistry.Registry(data).faults.messages
                self.assertTrue(any(expected in message for message in messages),
                                "%r not in %r" % (expected, messages))

    def test_array_elements_expand_by_element_width(self):
        registry = GenerateRegistry.Registry(copy.deepcopy(DATA))
        places = {record["name"]: (record["variable"], record["offset"], record["width"],
                                   record["field"], record["condition"])
                  for record in registry.attributes}
        self.assertEqual(places["Port3BdNumber"], ("OemConfig1", 165, 2, "BdNum[2]", (6, 0)))
        self.assertEqual(places["Port9BdNumber"], ("OemConfig1", 177, 2, "BdNum[8]", (2, 0)))
        self.assertEqual(places["PCIEPort[44]"], ("OemConfig", 333, 1, "PciePortDresk[44]", (0, 8)))
        self.assertEqual(places["BootTypeOrder3"],
                         ("BootTypeOrder", 6, 2, "BootTypeOrder[3]", (6, 0)))
        # Indices without a group have no attribute.
        self.assertNotIn("PCIEPort[41]", places)
        self.assertNotIn("PCIEPort[79]", places)

    def test_generated_source_carries_the_layout_checks(self):
        registry = GenerateRegistry.Registry(copy.deepcopy(DATA))
        source = GenerateRegistry.generate_source(registry)
        self.assertIn("static_assert(OFFSET_OF(OEM_CONFIG_DATA_1, BdNum) == 161 && "
                      "sizeof(OEM_CONFIG_DATA_1::BdNum[0]) == 2 && "
                      "sizeof(OEM_CONFIG_DATA_1::BdNum) == 18", source)
        self.assertIn("static_assert(OFFSET_OF(OEM_CONFIG_DATA, OSWdtEnable) == 25 && "
                      "sizeof(OEM_CONFIG_DATA::OSWdtEnable) == 1", source)


if __name__ == "__main__":
    unittest.main()
