#!/usr/bin/env python3
"""Builds the attribute registry tables of ConfigMirrorDxe from AttributeRegistry.json.

The data file is the one reviewed source of the registry: the setup
variables the attributes map onto, the record conditions, the menus, the
attributes and the dependency rules. An array field is written once with a
count and element groups; it expands to one attribute record per element in
index order, element n at offset + n * width. Texts of an array entry are
templates: {n} is the index, {n1} the index + 1, and with portsPerSocket
{socket} and {port} are the index divided by and modulo it.

    GenerateRegistry.py --data AttributeRegistry.json --out-dir DIR
        checks the data and writes DIR/AttributeRegistryData.h and .cpp;
    GenerateRegistry.py --data AttributeRegistry.json --check
        checks the data only.

Either way every fault found is printed and the exit status is 1.
"""

import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
from GeneratorSupport import Faults, c_string, load_checked, parse_number  # noqa: E402

MAX_VALUES = 30  # ATTRIBUTE_RECORD.Values
MAX_TERMS = 10  # DEPENDENCY_RECORD.MapFrom
# The setting result names a refused attribute as "#/Attribute/" + name in
# an 80-byte buffer; a longer name could not be reported.
MAX_ATTRIBUTE_NAME = 80 - len("#/Attribute/") - 1
UI_PROPERTIES = ("Hidden", "GrayOut", "ReadOnly")
CURRENT_VALUE = "CurrentValue"

CONDITION_MACROS = {
    0: "RECORD_CONDITION_CPU_NUMBER",
    1: "RECORD_CONDITION_CPU_KIND",
    2: "RECORD_CONDITION_SOCKET_MISMATCH",
    3: "RECORD_CONDITION_ALWAYS_FLAG",
    4: "RECORD_CONDITION_NEVER",
    5: "RECORD_CONDITION_NOT_VARIANT_C",
    6: "RECORD_CONDITION_ALWAYS",
}

TOP_KEYS = {"version", "includes", "conditions", "valueLists", "indexSets", "variables",
            "menus", "attributes", "dependencies"}
VARIABLE_KEYS = {"name", "nameMacro", "guid", "size", "record"}
ATTRIBUTE_KEYS = {"variable", "offset", "width", "field", "name", "values", "range", "default",
                  "display", "help", "menu", "condition", "count", "portsPerSocket", "elements",
                  "note"}
ATTRIBUTE_ELEMENT_KEYS = {"indices", "condition", "default", "display", "menu", "note"}
MENU_KEYS = {"path", "display", "condition", "count", "portsPerSocket", "elements", "note"}
RULE_KEYS = {"terms", "to", "property", "value", "for", "condition", "count", "portsPerSocket",
             "elements", "note"}
PLAIN_ELEMENT_KEYS = {"indices", "condition"}


def parse_indices(text, count):
    """'0-5,8' -> [0, 1, 2, 3, 4, 5, 8]."""
    indices = []
    for part in str(text).split(","):
        part = part.strip()
        match = re.fullmatch(r"(\d+)(?:-(\d+))?", part)
        if not match:
            raise ValueError("bad index list %r" % text)
        first = int(match.group(1))
        last = int(match.group(2)) if match.group(2) is not None else first
        if last < first:
            raise ValueError("bad index range %r" % part)
        indices.extend(range(first, last + 1))
    for index in indices:
        if index >= count:
            raise ValueError("index %d is beyond the %d elements" % (index, count))
    return indices


def check_keys(faults, where, entry, allowed):
    if not isinstance(entry, dict):
        faults.add(where, "is not an object")
        return False
    unknown = sorted(set(entry) - allowed)
    if unknown:
        faults.add(where, "unknown keys %s" % ", ".join(unknown))
    return True


def template(faults, where, text, context):
    if not isinstance(text, str):
        return text
    if context is None:
        if "{" in text or "}" in text:
            faults.add(where, "%r is a template but the entry has no count" % text)
        return text
    try:
        return text.format_map(context)
    except (KeyError, ValueError, IndexError) as error:
        faults.add(where, "cannot expand %r: %s" % (text, error))
        return text


class Registry:
    """The data file, checked and expanded into records in table order."""

    def __init__(self, data, source="AttributeRegistry.json"):
        self.source = source
        self.faults = Faults()
        self.data = data
        self.version = None
        self.includes = []
        self.conditions = {}
        self.value_lists = {}
        self.index_sets = {}
        self.variables = []
        self.menus = []
        self.attributes = []
        self.rules = []
        self.layout_checks = []
        self._load()
        if not self.faults.messages:
            self._check()

    # --- loading and expansion -------------------------------------------

    def _load(self):
        data = self.data
        if not check_keys(self.faults, self.source, data, TOP_KEYS):
            return
        self.version = data.get("version")
        if not isinstance(self.version, str) or not self.version:
            self.faults.add(self.source, "version must be a non-empty string")
        self.includes = data.get("includes", [])
        self._load_conditions()
        self._load_value_lists()
        self._load_index_sets()
        self._load_variables()
        for position, entry in enumerate(data.get("menus", [])):
            self._expand(entry, "menus[%d]" % position, MENU_KEYS, PLAIN_ELEMENT_KEYS,
                         self._menu_record)
        for position, entry in enumerate(data.get("attributes", [])):
            self._expand(entry, "attributes[%d]" % position, ATTRIBUTE_KEYS,
                         ATTRIBUTE_ELEMENT_KEYS, self._attribute_record)
            self._layout_check(entry)
        for position, entry in enumerate(data.get("dependencies", [])):
            self._expand(entry, "dependencies[%d]" % position, RULE_KEYS, PLAIN_ELEMENT_KEYS,
                         self._rule_record)

    def _load_conditions(self):
        for name, condition in self.data.get("conditions", {}).items():
            where = "conditions.%s" % name
            if not check_keys(self.faults, where, condition, {"type", "mask"}):
                continue
            try:
                kind = parse_number(condition.get("type"))
                mask = parse_number(condition.get("mask"))
            except (TypeError, ValueError):
                self.faults.add(where, "type and mask must be numbers")
                continue
            if not 0 <= kind <= 0xFFFFFFFF or not 0 <= mask <= 0xFFFFFFFFFFFFFFFF:
                self.faults.add(where, "type must fit 32 bits and mask 64 bits")
                continue
            self.conditions[name] = (kind, mask)

    def _load_value_lists(self):
        for name, values in self.data.get("valueLists", {}).items():
            self.value_lists[name] = values

    def _load_index_sets(self):
        for name, groups in self.data.get("indexSets", {}).items():
            for position, group in enumerate(groups):
                check_keys(self.faults, "indexSets.%s[%d]" % (name, position), group,
                           PLAIN_ELEMENT_KEYS)
            self.index_sets[name] = groups

    def _load_variables(self):
        names = set()
        guids = set()
        for position, variable in enumerate(self.data.get("variables", [])):
            where = "variables[%d]" % position
            if not check_keys(self.faults, where, variable, VARIABLE_KEYS):
                continue
            missing = sorted(VARIABLE_KEYS - set(variable))
            if missing:
                self.faults.add(where, "missing %s" % ", ".join(missing))
                continue
            if variable["name"] in names:
                self.faults.add(where, "variable %s is listed twice" % variable["name"])
            # The variable cache is searched by GUID alone.
            if variable["guid"] in guids:
                self.faults.add(where, "GUID %s serves two variables" % variable["guid"])
            if not isinstance(variable["size"], int) or variable["size"] <= 0:
                self.faults.add(where, "size must be a positive number")
            names.add(variable["name"])
            guids.add(variable["guid"])
            self.variables.append(variable)

    def variable(self, name):
        for variable in self.variables:
            if variable["name"] == name:
                return variable
        return None

    def _element_groups(self, where, entry, count):
        groups = entry.get("elements")
        if isinstance(groups, str):
            if groups not in self.index_sets:
                self.faults.add(where, "unknown index set %s" % groups)
                return {}
            groups = self.index_sets[groups]
        if not isinstance(groups, list) or not groups:
            self.faults.add(where, "an entry with a count needs element groups")
            return {}
        by_index = {}
        for group in groups:
            try:
                indices = parse_indices(group.get("indices", ""), count)
            except ValueError as error:
                self.faults.add(where, str(error))
                continue
            for index in indices:
                if index in by_index:
                    self.faults.add(where, "index %d is in two element groups" % index)
                by_index[index] = group
        return by_index

    def _expand(self, entry, where, keys, element_keys, make):
        """Calls make(fields, context, where) once, or once per element."""
        if not check_keys(self.faults, where, entry, keys):
            return
        if "count" not in entry:
            if "elements" in entry or "portsPerSocket" in entry:
                self.faults.add(where, "elements and portsPerSocket need a count")
            make(dict(entry), None, where)
            return
        count = entry["count"]
        if not isinstance(count, int) or count < 1:
            self.faults.add(where, "count must be a positive number")
            return
        groups = entry.get("elements")
        if isinstance(groups, list):
            for position, group in enumerate(groups):
                check_keys(self.faults, "%s.elements[%d]" % (where, position), group,
                           element_keys)
        ports_per_socket = entry.get("portsPerSocket")
        for index, group in sorted(self._element_groups(where, entry, count).items()):
            fields = {key: value for key, value in entry.items() if key != "elements"}
            fields.update({key: value for key, value in group.items() if key != "indices"})
            context = {"n": index, "n1": index + 1}
            if ports_per_socket:
                context["socket"] = index // ports_per_socket
                context["port"] = index % ports_per_socket
            make(fields, context, "%s[%d]" % (where, index))

    def _condition(self, where, name):
        name = name if name is not None else "always"
        if name not in self.conditions:
            self.faults.add(where, "unknown condition %s" % name)
            return (0, 0)
        return self.conditions[name]

    def _values(self, where, values):
        if isinstance(values, str):
            if values not in self.value_lists:
                self.faults.add(where, "unknown value list %s" % values)
                return []
            values = self.value_lists[values]
        result = []
        for value in values if isinstance(values, list) else []:
            if (not isinstance(value, list) or len(value) not in (2, 3)
                    or not isinstance(value[0], int) or isinstance(value[0], bool)
                    or not all(isinstance(text, str) for text in value[1:])):
                self.faults.add(where, "value %r is not [number, name] or [number, name, display]"
                                % (value,))
                continue
            result.append((value[1], value[2] if len(value) == 3 else value[1], value[0]))
        if not isinstance(values, list):
            self.faults.add(where, "values must be a list or the name of one")
        return result

    def _menu_record(self, fields, context, where):
        path = template(self.faults, where, fields.get("path"), context)
        if not isinstance(path, str) or not path:
            self.faults.add(where, "a menu needs a path")
            return
        self.menus.append({
            "where": where,
            "path": path,
            "name": path.split("/")[-1],
            "display": template(self.faults, where, fields.get("display"), context),
            "condition": self._condition(where, fields.get("condition")),
        })

    def _attribute_record(self, fields, context, where):
        for key in ("variable", "offset", "width", "field", "name", "default", "display", "help",
                    "menu"):
            if key not in fields:
                self.faults.add(where, "missing %s" % key)
                return
        name = template(self.faults, where, fields["name"], context)
        where = "%s (%s)" % (where, name)
        if context is not None and name == fields["name"]:
            self.faults.add(where, "an array's attribute name must depend on the index")
        offset, width = fields["offset"], fields["width"]
        if not isinstance(offset, int) or not isinstance(width, int):
            self.faults.add(where, "offset and width must be numbers")
            return
        record = {
            "where": where,
            "field": fields["field"] if context is None else "%s[%d]" % (fields["field"],
                                                                        context["n"]),
            "variable": fields["variable"],
            "offset": offset + (context["n"] * width if context is not None else 0),
            "width": width,
            "name": name,
            "display": template(self.faults, where, fields["display"], context),
            "help": template(self.faults, where, fields["help"], context),
            "menu": template(self.faults, where, fields["menu"], context),
            "default": fields["default"],
            "condition": self._condition(where, fields.get("condition")),
        }
        if ("values" in fields) == ("range" in fields):
            self.faults.add(where, "give either values or range")
            return
        if "values" in fields:
            record["type"] = "Enumeration"
            record["values"] = self._values(where, fields["values"])
            record["range"] = (0, 0, 0)
        else:
            record["type"] = "Integer"
            record["values"] = []
            bounds = fields["range"]
            if (not isinstance(bounds, list) or len(bounds) != 3
                    or not all(isinstance(item, int) for item in bounds)):
                self.faults.add(where, "range must be [lower, upper, step]")
                return
            record["range"] = tuple(bounds)
        self.attributes.append(record)

    def _layout_check(self, entry):
        """What the generated source asserts against the record type."""
        if not isinstance(entry, dict) or "field" not in entry:
            return
        variable = self.variable(entry.get("variable"))
        if variable is None:
            return
        check = (variable["record"], entry["field"], entry.get("offset"), entry.get("width"),
                 entry.get("count"))
        if check not in self.layout_checks:
            self.layout_checks.append(check)

    def _rule_record(self, fields, context, where):
        for key in ("terms", "to", "property", "value", "for"):
            if key not in fields:
                self.faults.add(where, "missing %s" % key)
                return
        terms = []
        for term in fields["terms"] if isinstance(fields["terms"], list) else []:
            if (not isinstance(term, list) or len(term) not in (2, 3)
                    or not all(isinstance(text, str) for text in term)):
                self.faults.add(where, "term %r is not [attribute, value] or "
                                "[attribute, value, AND|OR]" % (term,))
                continue
            terms.append((template(self.faults, where, term[0], context),
                          template(self.faults, where, term[1], context),
                          term[2] if len(term) == 3 else "AND"))
        target = template(self.faults, where, fields["to"], context)
        if context is not None and target == fields["to"]:
            self.faults.add(where, "a rule with a count must name its target by index")
        self.rules.append({
            "where": "%s (%s)" % (where, target),
            "terms": terms,
            "to": target,
            "property": fields["property"],
            "value": fields["value"],
            "for": template(self.faults, where, fields["for"], context),
            "condition": self._condition(where, fields.get("condition")),
        })

    # --- self-checks -------------------------------------------------------

    def _check(self):
        self._check_menus()
        self._check_attributes()
        self._check_overlaps()
        self._check_rules()
        self._check_texts()

    def _check_menus(self):
        paths = {}
        for menu in self.menus:
            if menu["path"] in paths:
                self.faults.add(menu["where"], "menu %s is listed twice" % menu["path"])
            paths[menu["path"]] = menu
        for menu in self.menus:
            parent = menu["path"].rpartition("/")[0]
            if parent and parent not in paths:
                self.faults.add(menu["where"], "parent menu %s does not exist" % parent)
            if not menu["display"]:
                self.faults.add(menu["where"], "a menu needs a display name")
        self.menu_paths = paths

    def _check_attributes(self):
        for record in self.attributes:
            where = record["where"]
            variable = self.variable(record["variable"])
            if variable is None:
                self.faults.add(where, "unknown variable %s" % record["variable"])
                continue
            width = record["width"]
            if width not in (1, 2, 4):
                self.faults.add(where, "width %d is not 1, 2 or 4" % width)
                continue
            end = record["offset"] + width
            if record["offset"] < 0 or end > variable["size"]:
                self.faults.add(where, "bytes %d..%d lie outside %s (%d bytes)"
                                % (record["offset"], end - 1, variable["name"], variable["size"]))
            if not record["name"] or len(record["name"]) > MAX_ATTRIBUTE_NAME:
                self.faults.add(where, "attribute name must have 1 to %d characters"
                                % MAX_ATTRIBUTE_NAME)
            if record["menu"] not in self.menu_paths:
                self.faults.add(where, "menu %s does not exist" % record["menu"])
            limit = 1 << (8 * width)
            if record["type"] == "Enumeration":
                self._check_enumeration(record, limit)
            else:
                self._check_integer(record, limit)

    def _check_enumeration(self, record, limit):
        where = record["where"]
        values = record["values"]
        if not values or len(values) > MAX_VALUES:
            self.faults.add(where, "an enumeration needs 1 to %d values" % MAX_VALUES)
        names = [name for name, _, _ in values]
        numbers = [number for _, _, number in values]
        for name, _, number in values:
            if not 0 <= number < limit:
                self.faults.add(where, "value %d (%s) does not fit %d byte(s)"
                                % (number, name, record["width"]))
            if not name:
                self.faults.add(where, "a value needs a name")
        if len(set(names)) != len(names):
            self.faults.add(where, "value names repeat")
        if len(set(numbers)) != len(numbers):
            self.faults.add(where, "values repeat")
        if record["default"] not in names:
            self.faults.add(where, "default %r is not one of its value names" % record["default"])

    def _check_integer(self, record, limit):
        where = record["where"]
        lower, upper, step = record["range"]
        if not 0 <= lower <= upper or step < 1:
            self.faults.add(where, "range %d..%d step %d is not ordered with a step of at least 1"
                            % (lower, upper, step))
            return
        # The record keeps the limits in UINT16 fields.
        if upper >= limit or upper > 0xFFFF:
            self.faults.add(where, "upper bound %d does not fit %d byte(s) and 16 bits"
                            % (upper, record["width"]))
        default = record["default"]
        if not isinstance(default, int) or isinstance(default, bool):
            self.faults.add(where, "an integer default must be a number")
        elif not lower <= default <= upper:
            self.faults.add(where, "default %d lies outside %d..%d" % (default, lower, upper))
        elif (default - lower) % step != 0:
            self.faults.add(where, "default %d is not on a step of %d from %d"
                            % (default, step, lower))

    def _check_overlaps(self):
        fields = {}
        owners = {}
        for record in self.attributes:
            if record["width"] not in (1, 2, 4):
                continue
            key = (record["variable"], record["field"])
            place = (record["offset"], record["width"])
            if key in fields and fields[key] != place:
                self.faults.add(record["where"],
                                "field %s is mapped at two places" % record["field"])
                continue
            fields[key] = place
            for byte in range(record["offset"], record["offset"] + record["width"]):
                owner = owners.setdefault((record["variable"], byte), record)
                if owner["field"] != record["field"]:
                    self.faults.add(record["where"], "bytes %d..%d of %s overlap %s"
                                    % (record["offset"], record["offset"] + record["width"] - 1,
                                       record["variable"], owner["where"]))
                    break

    def _records_named(self, name):
        return [record for record in self.attributes if record["name"] == name]

    def _check_rules(self):
        for rule in self.rules:
            where = rule["where"]
            if not 1 <= len(rule["terms"]) <= MAX_TERMS:
                self.faults.add(where, "a rule needs 1 to %d terms" % MAX_TERMS)
            for attribute, value, joint in rule["terms"]:
                if joint not in ("AND", "OR"):
                    self.faults.add(where, "term joint %r is not AND or OR" % joint)
                records = self._records_named(attribute)
                if not records:
                    self.faults.add(where, "term attribute %s does not exist" % attribute)
                # A term is read through the first record of its name.
                elif value not in [name for name, _, _ in records[0]["values"]]:
                    self.faults.add(where, "term value %r is not a value name of %s"
                                    % (value, attribute))
            targets = self._records_named(rule["to"])
            if not targets:
                self.faults.add(where, "target attribute %s does not exist" % rule["to"])
            if not self._records_named(rule["for"]):
                self.faults.add(where, "attribute %s named in 'for' does not exist" % rule["for"])
            if rule["property"] == CURRENT_VALUE:
                # Any record of the target's name may be the active one.
                for target in targets:
                    if rule["value"] not in [name for name, _, _ in target["values"]]:
                        self.faults.add(where, "value %r is not a value name of %s"
                                        % (rule["value"], rule["to"]))
                        break
            elif rule["property"] in UI_PROPERTIES:
                if rule["value"] not in ("TRUE", "FALSE"):
                    self.faults.add(where, "%s rules set TRUE or FALSE" % rule["property"])
            else:
                self.faults.add(where, "property %r is not CurrentValue, %s"
                                % (rule["property"], ", ".join(UI_PROPERTIES)))

    def _check_texts(self):
        def printable(text):
            return isinstance(text, str) and all(" " <= ch <= "~" for ch in text)

        for record in self.attributes:
            texts = [record["name"], record["field"], record["display"], record["help"],
                     record["menu"], str(record["default"])]
            texts += [text for value in record["values"] for text in value[:2]]
            if not all(printable(text) for text in texts):
                self.faults.add(record["where"], "texts must be printable ASCII")
        for menu in self.menus:
            if not printable(menu["path"]) or not printable(menu["display"]):
                self.faults.add(menu["where"], "texts must be printable ASCII")
        for rule in self.rules:
            texts = [rule["to"], rule["value"], rule["for"]]
            texts += [text for term in rule["terms"] for text in term]
            if not all(printable(text) for text in texts):
                self.faults.add(rule["where"], "texts must be printable ASCII")


# --- code generation -------------------------------------------------------

def c_condition(condition):
    kind, mask = condition
    return "%s, 0x%XULL" % (CONDITION_MACROS.get(kind, "%du" % kind), mask)


def generate_header(registry):
    return """// Generated by GenerateRegistry.py from AttributeRegistry.json; do not edit.
// The attribute registry tables and the setup variable cache. Each table
// ends with an all-NULL record after the COUNT records.

#pragma once

#include "AttributeRecord.h"

#define ATTRIBUTE_REGISTRY_VERSION %s

#define ATTRIBUTE_RECORD_COUNT %d
#define MENU_RECORD_COUNT %d
#define DEPENDENCY_RECORD_COUNT %d
#define SETUP_VARIABLE_COUNT %d

extern CONST ATTRIBUTE_RECORD gAttributeRecord[ATTRIBUTE_RECORD_COUNT + 1];
extern CONST MENU_RECORD gMenuRecord[MENU_RECORD_COUNT + 1];
extern CONST DEPENDENCY_RECORD gDependencyRecord[DEPENDENCY_RECORD_COUNT + 1];
extern SETUP_VARIABLE_ENTRY gSetupVariableTable[SETUP_VARIABLE_COUNT];
""" % (c_string(registry.version), len(registry.attributes), len(registry.menus),
       len(registry.rules), len(registry.variables))


def generate_source(registry):
    out = ["// Generated by GenerateRegistry.py from AttributeRegistry.json; do not edit.\n",
           '#include "AttributeRegistryData.h"\n']
    for include in registry.includes:
        out.append("#include <%s>" % include)
    out.append("\n// Each mapped field lies where the record type has it.")
    for record_type, field, offset, width, count in registry.layout_checks:
        member = "%s::%s" % (record_type, field)
        if count:
            out.append("static_assert(OFFSET_OF(%s, %s) == %d && sizeof(%s[0]) == %d && "
                       "sizeof(%s) == %d,\n              %s);"
                       % (record_type, field, offset, member, width, member, width * count,
                          c_string("%s.%s" % (record_type, field))))
        else:
            out.append("static_assert(OFFSET_OF(%s, %s) == %d && sizeof(%s) == %d, %s);"
                       % (record_type, field, offset, member, width,
                          c_string("%s.%s" % (record_type, field))))

    out.append("\nnamespace {\n")
    for variable in registry.variables:
        out.append("%s m%sBuffer;" % (variable["record"], variable["name"]))
    out.append("\n}  // namespace\n")
    for variable in registry.variables:
        out.append("static_assert(sizeof(%s) == %d);" % (variable["record"], variable["size"]))
    out.append("\nSETUP_VARIABLE_ENTRY gSetupVariableTable[SETUP_VARIABLE_COUNT] = {")
    for variable in registry.variables:
        out.append("    {%s, &%s, 0, %d, &m%sBuffer, FALSE},"
                   % (variable["nameMacro"], variable["guid"], variable["size"], variable["name"]))
    out.append("};\n")

    guids = {variable["name"]: variable["guid"] for variable in registry.variables}
    display_order = {}
    out.append("CONST ATTRIBUTE_RECORD gAttributeRecord[ATTRIBUTE_RECORD_COUNT + 1] = {")
    for index, record in enumerate(registry.attributes):
        display_order[record["menu"]] = display_order.get(record["menu"], 0) + 1
        lower, upper, step = record["range"]
        values = ", ".join("{%s, %s, %d}" % (c_string(name), c_string(display), number)
                           for name, display, number in record["values"])
        type_macro = ("ATTRIBUTE_TYPE_ENUMERATION" if record["type"] == "Enumeration"
                      else "ATTRIBUTE_TYPE_INTEGER")
        out.append("    // %d\n    {%s, &%s, %d, %d, %s, %s,\n     {%s},\n     %s,\n     %s,\n"
                   "     %s, %d, %s,\n     0, 0, 0, 0, 0, 0, 0, 0, %d, %d, %d, %s},"
                   % (index, c_string(record["field"]), guids[record["variable"]],
                      record["offset"], record["width"], c_string(record["name"]), type_macro,
                      values, c_string(record["display"]), c_string(record["help"]),
                      c_string(str(record["default"])), display_order[record["menu"]],
                      c_string("./" + record["menu"]), step, upper, lower,
                      c_condition(record["condition"])))
    out.append("    {}};\n")

    out.append("CONST MENU_RECORD gMenuRecord[MENU_RECORD_COUNT + 1] = {")
    for menu in registry.menus:
        out.append("    {%s, %s, 0, 0, 0, %s, %s},"
                   % (c_string(menu["name"]), c_string(menu["display"]),
                      c_string("./" + menu["path"]), c_condition(menu["condition"])))
    out.append("    {}};\n")

    out.append("CONST DEPENDENCY_RECORD gDependencyRecord[DEPENDENCY_RECORD_COUNT + 1] = {")
    for rule in registry.rules:
        terms = ",\n      ".join(
            "{%s, DEPENDENCY_PROPERTY_CURRENT_VALUE, DEPENDENCY_CONDITION_EQU, %s, %s}"
            % (c_string(attribute), c_string(value), c_string(joint))
            for attribute, value, joint in rule["terms"])
        out.append("    {{%s},\n     %s, %s, %s, %s, DEPENDENCY_TYPE_MAP, %s},"
                   % (terms, c_string(rule["to"]), c_string(rule["property"]),
                      c_string(rule["value"]), c_string(rule["for"]),
                      c_condition(rule["condition"])))
    out.append("    {}};\n")
    return "\n".join(out)


def write(path, text):
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, help="the registry data file")
    parser.add_argument("--out-dir", help="where to write AttributeRegistryData.h and .cpp")
    parser.add_argument("--check", action="store_true", help="check the data only")
    args = parser.parse_args(argv)
    if not args.check and not args.out_dir:
        parser.error("give --out-dir or --check")

    registry = load_checked(args.data, Registry)
    if registry is None:
        return 1
    source = os.path.basename(args.data)
    if args.check:
        print("%s: %d attributes, %d menus, %d rules, %d variables: no faults"
              % (source, len(registry.attributes), len(registry.menus), len(registry.rules),
                 len(registry.variables)))
        return 0
    os.makedirs(args.out_dir, exist_ok=True)
    write(os.path.join(args.out_dir, "AttributeRegistryData.h"),
                     generate_header(registry))
    write(os.path.join(args.out_dir, "AttributeRegistryData.cpp"),
                     generate_source(registry))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
