"""What the build's code generators share: reading and checking the reviewed
data file with every fault reported, numbers in C notation and C string
literals.

A generator imports this module with sys.dont_write_bytecode set, so that
running it writes nothing into the source tree.
"""

import json
import os
import sys


class Faults:
    """Collects every fault, so that one run reports all of them."""

    def __init__(self):
        self.messages = []

    def add(self, where, message):
        self.messages.append("%s: %s" % (where, message))


def parse_number(value):
    """A JSON number or a string in C notation ("0x2"); ValueError otherwise."""
    if isinstance(value, bool):
        raise ValueError("not a number")
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        return int(value, 0)
    raise ValueError("not a number")


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def load_checked(path, model):
    """model(data, file name) for the JSON document at path, when it can be
    read and the model's checks find no fault; else None, after printing
    why (every fault, then their count)."""
    source = os.path.basename(path)
    try:
        with open(path, encoding="utf-8") as data_file:
            data = json.load(data_file)
    except (OSError, ValueError) as error:
        print("%s: %s" % (source, error), file=sys.stderr)
        return None
    checked = model(data, source)
    if checked.faults.messages:
        for message in checked.faults.messages:
            print("%s: %s" % (source, message), file=sys.stderr)
        print("%s: %d fault(s)" % (source, len(checked.faults.messages)), file=sys.stderr)
        return None
    return checked
