#!/usr/bin/env python3
"""Builds the platform's PCD headers from PlatformPcds.json.

The declaration file is the one reviewed list of the platform's dynamic
PCDs. Each entry has a CamelCase name, a token number, a type (uint8,
uint16, uint32, uint64, bool or pointer), a default, the owner (the driver
that sets the value, or "platform build") and a one-line description. A
pointer PCD has a maxSize in bytes instead of a width; its default, if any,
is ASCII text or a list of byte values and may not be longer than maxSize.

    GeneratePlatformPcds.py --data PlatformPcds.json --firmware-header FILE --host-header FILE
        checks the declarations and writes the firmware header (a
        PCD_TOKEN_<UPPER_SNAKE_NAME> macro per PCD) and the host table;
    GeneratePlatformPcds.py --data PlatformPcds.json --check
        checks the declarations only.

Either way every fault found is printed and the exit status is 1. A header
whose text did not change is not rewritten, so nothing rebuilds for it.
"""

import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
from GeneratorSupport import Faults, c_string, load_checked, parse_number  # noqa: E402

TOP_KEYS = {"comment", "pcds"}
REQUIRED_KEYS = {"name", "token", "type", "owner", "description"}
PCD_KEYS = REQUIRED_KEYS | {"default", "maxSize"}

# Type name, as board files spell it -> (C type of the value, width in bytes).
TYPES = {
    "uint8": ("UINT8", 1),
    "uint16": ("UINT16", 2),
    "uint32": ("UINT32", 4),
    "uint64": ("UINT64", 8),
    "bool": ("BOOLEAN", 1),
    "pointer": ("VOID *", None),
}
HOST_TYPES = {
    "uint8": "kUint8",
    "uint16": "kUint16",
    "uint32": "kUint32",
    "uint64": "kUint64",
    "bool": "kBool",
    "pointer": "kPointer",
}

# Words of one capital and at least one lower-case letter or digit: Tpm2Hash,
# M2Present. A run of capitals (BMCName) has no clear macro name.
CAMEL_CASE = re.compile(r"(?:[A-Z][a-z0-9]+)+")


def upper_snake(name):
    """CustomBmcNameEnabled -> CUSTOM_BMC_NAME_ENABLED."""
    return "_".join(re.findall(r"[A-Z][a-z0-9]+", name)).upper()


def printable(text):
    return isinstance(text, str) and bool(text) and all(" " <= ch <= "~" for ch in text)


class Declarations:
    """The declaration file, checked, as a list of PCDs in file order."""

    def __init__(self, data, source="PlatformPcds.json"):
        self.faults = Faults()
        self.pcds = []
        if not isinstance(data, dict):
            self.faults.add(source, "is not an object")
            return
        unknown = sorted(set(data) - TOP_KEYS)
        if unknown:
            self.faults.add(source, "unknown keys %s" % ", ".join(unknown))
        entries = data.get("pcds")
        if not isinstance(entries, list) or not entries:
            self.faults.add(source, "pcds must be a non-empty list")
            return
        for position, entry in enumerate(entries):
            pcd = self._load(entry, "pcds[%d]" % position)
            if pcd is not None:
                self.pcds.append(pcd)
        self._check_unique()

    def _load(self, entry, where):
        if not isinstance(entry, dict):
            self.faults.add(where, "is not an object")
            return None
        if isinstance(entry.get("name"), str):
            where = "%s (%s)" % (where, entry["name"])
        unknown = sorted(set(entry) - PCD_KEYS)
        if unknown:
            self.faults.add(where, "unknown keys %s" % ", ".join(unknown))
        missing = sorted(REQUIRED_KEYS - set(entry))
        if missing:
            self.faults.add(where, "missing %s" % ", ".join(missing))
            return None
        ok = True
        name = entry["name"]
        if not isinstance(name, str) or not CAMEL_CASE.fullmatch(name):
            self.faults.add(where, "name %r is not CamelCase (words of a capital and "
                            "lower-case letters or digits)" % (name,))
            ok = False
        token = entry["token"]
        if isinstance(token, bool) or not isinstance(token, int) or token < 1:
            self.faults.add(where, "token must be a positive number")
            ok = False
        kind = entry["type"]
        if kind not in TYPES:
            self.faults.add(where, "type %r is not one of %s" % (kind, ", ".join(TYPES)))
            return None
        for key in ("owner", "description"):
            # Both end up in a // comment, which a backslash would continue.
            if not printable(entry[key]) or "\\" in entry[key]:
                self.faults.add(where, "%s must be one line of printable ASCII" % key)
                ok = False
        if kind == "pointer":
            value, max_size = self._pointer_default(entry, where)
        else:
            value, max_size = self._number_default(entry, kind, where)
        if value is None or not ok:
            return None
        return {"name": name, "macro": "PCD_TOKEN_" + upper_snake(name), "token": token,
                "type": kind, "default": value, "maxSize": max_size, "owner": entry["owner"],
                "description": entry["description"], "where": where}

    def _number_default(self, entry, kind, where):
        if "maxSize" in entry:
            self.faults.add(where, "only a pointer PCD has a maxSize")
            return None, 0
        if "default" not in entry:
            self.faults.add(where, "a %s PCD needs a default" % kind)
            return None, 0
        default = entry["default"]
        if kind == "bool":
            if not isinstance(default, bool):
                self.faults.add(where, "a bool default is true or false, not %r" % (default,))
                return None, 0
            return int(default), 0
        try:
            value = parse_number(default)
        except ValueError:
            self.faults.add(where, "default %r is not a number" % (default,))
            return None, 0
        width = TYPES[kind][1]
        if not 0 <= value < 1 << (8 * width):
            self.faults.add(where, "default %r does not fit %s" % (default, kind))
            return None, 0
        return value, 0

    def _pointer_default(self, entry, where):
        max_size = entry.get("maxSize")
        if isinstance(max_size, bool) or not isinstance(max_size, int) or max_size < 1:
            self.faults.add(where, "a pointer PCD needs a maxSize of at least 1 byte")
            return None, 0
        default = entry.get("default", [])
        if isinstance(default, str):
            if default and not printable(default):
                self.faults.add(where, "a text default must be printable ASCII")
                return None, 0
            data = list(default.encode("ascii"))
        elif isinstance(default, list) and all(
                isinstance(byte, int) and not isinstance(byte, bool) and 0 <= byte <= 255
                for byte in default):
            data = default
        else:
            self.faults.add(where, "a pointer default is ASCII text or a list of byte values")
            return None, 0
        if len(data) > max_size:
            self.faults.add(where, "default of %d bytes is longer than maxSize %d"
                            % (len(data), max_size))
            return None, 0
        return data, max_size

    def _check_unique(self):
        # CamelCase names map one to one onto macro names, so names and
        # tokens are all there is to compare.
        for key, what in (("name", "name"), ("token", "token")):
            seen = {}
            for pcd in self.pcds:
                if pcd[key] in seen:
                    self.faults.add(pcd["where"], "%s %s is also declared by %s"
                                    % (what, pcd[key], seen[pcd[key]]))
                else:
                    seen[pcd[key]] = pcd["where"]


# --- code generation -------------------------------------------------------

def c_type_and_default(pcd):
    if pcd["type"] == "pointer":
        size = len(pcd["default"])
        return "pointer, at most %d bytes, %s" % (
            pcd["maxSize"], "default %d bytes" % size if size else "empty by default")
    if pcd["type"] == "bool":
        return "BOOLEAN, default %s" % ("TRUE" if pcd["default"] else "FALSE")
    return "%s, default %s" % (TYPES[pcd["type"]][0],
                               "0x%X" % pcd["default"] if pcd["default"] else "0")


def generate_firmware_header(declarations):
    out = ["""// Generated by GeneratePlatformPcds.py from PlatformPcds.json; do not edit.
// The platform's dynamic PCD tokens, for LibPcdGet*/LibPcdSet*. Each comment
// gives the value's type and default, its owner (the driver that sets it, or
// the platform build) and what it means.

#pragma once
"""]
    for pcd in declarations.pcds:
        out.append("// %s; owner: %s.\n// %s\n#define %s %d\n"
                   % (c_type_and_default(pcd), pcd["owner"], pcd["description"], pcd["macro"],
                      pcd["token"]))
    return "\n".join(out)


def generate_host_header(declarations):
    out = ["""// Generated by GeneratePlatformPcds.py from PlatformPcds.json; do not edit.
// The platform's dynamic PCDs for the board files and the host model: every
// declared PCD with its token, type and default, found by its name.

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace host::pcd {

enum class PlatformPcdType : uint8_t { kUint8, kUint16, kUint32, kUint64, kBool, kPointer };

struct PlatformPcd {
  std::string_view name;  // as board files name it
  uint64_t token;
  PlatformPcdType type;
  uint64_t default_value;                  // the numeric types; bool is 0 or 1
  std::span<const uint8_t> default_bytes;  // kPointer
  uint64_t max_size;                       // kPointer: the bytes it can hold; 0 otherwise
  std::string_view owner;                  // the driver that sets it, or "platform build"
};
"""]
    for pcd in declarations.pcds:
        if pcd["type"] == "pointer" and pcd["default"]:
            out.append("inline constexpr uint8_t k%sDefault[] = {%s};\n"
                       % (pcd["name"], ", ".join("0x%02X" % byte for byte in pcd["default"])))
    out.append("inline constexpr PlatformPcd kPlatformPcds[] = {")
    for pcd in declarations.pcds:
        pointer = pcd["type"] == "pointer"
        out.append("    {%s, %d, PlatformPcdType::%s, 0x%XULL, %s, %d, %s},"
                   % (c_string(pcd["name"]), pcd["token"], HOST_TYPES[pcd["type"]],
                      0 if pointer else pcd["default"],
                      "k%sDefault" % pcd["name"] if pointer and pcd["default"] else "{}",
                      pcd["maxSize"], c_string(pcd["owner"])))
    out.append("""};

// The declared PCD of that name or token; nullptr when there is none.
constexpr const PlatformPcd *FindPlatformPcdByName(std::string_view name) {
  for (const PlatformPcd &pcd : kPlatformPcds) {
    if (pcd.name == name) return &pcd;
  }
  return nullptr;
}

constexpr const PlatformPcd *FindPlatformPcdByToken(uint64_t token) {
  for (const PlatformPcd &pcd : kPlatformPcds) {
    if (pcd.token == token) return &pcd;
  }
  return nullptr;
}

}  // namespace host::pcd
""")
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, help="the declaration file")
    parser.add_argument("--firmware-header", help="where to write PlatformPcdTokens.h")
    parser.add_argument("--host-header", help="where to write PlatformPcdTable.h")
    parser.add_argument("--check", action="store_true", help="check the declarations only")
    args = parser.parse_args(argv)
    if not args.check and not (args.firmware_header and args.host_header):
        parser.error("give --firmware-header and --host-header, or --check")

    declarations = load_checked(args.data, Declarations)
    if declarations is None:
        return 1
    source = os.path.basename(args.data)
    if args.check:
        print("%s: %d PCDs: no faults" % (source, len(declarations.pcds)))
        return 0
    write_if_changed(args.firmware_header, generate_firmware_header(declarations))
    write_if_changed(args.host_header, generate_host_header(declarations))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
