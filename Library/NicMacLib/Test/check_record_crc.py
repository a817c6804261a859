#!/usr/bin/env python3
"""Checks the NIC MAC records the library wrote with Python's own CRC.

Runs the library's record test with NIC_MAC_RECORD_DUMP pointing into the
scratch folder, then reads the EEPROM image it left: each of ports 0..7 has
a 10-byte record at 0xC00 + 10 x port, a little-endian CRC-16 over the
8 bytes after it, which binascii.crc_hqx (CRC-16/XMODEM with initial value
0) must give. Usage: check_record_crc.py <NicMacLibTest> <scratch dir>
"""

import binascii
import os
import subprocess
import sys


def main():
    test, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    dump = os.path.join(scratch, "nic-mac-eeprom.bin")
    if os.path.exists(dump):
        os.remove(dump)
    env = dict(os.environ, NIC_MAC_RECORD_DUMP=dump)
    subprocess.run([test, "--gtest_filter=NicMacTest.WrittenRecordsForAnIndependentCrcCheck"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    with open(dump, "rb") as f:
        image = f.read()

    checks = [("the example record 06 00 00 11 22 33 44 55 gives 0xA34B",
               binascii.crc_hqx(bytes.fromhex("06 00 00 11 22 33 44 55"), 0) == 0xA34B),
              ("port 0's record holds 00-11-22-33-44-55",
               image[0xC00 + 4:0xC00 + 10] == bytes.fromhex("00 11 22 33 44 55"))]
    for port in range(8):
        record = image[0xC00 + 10 * port:0xC00 + 10 * port + 10]
        stored = int.from_bytes(record[0:2], "little")
        length = int.from_bytes(record[2:4], "little")
        computed = binascii.crc_hqx(record[2:10], 0)
        checks.append((f"port {port}: length {length}, stored CRC {stored:#06x}, computed {computed:#06x}",
                       length == 6 and stored == computed))
    failures = [what for what, ok in checks if not ok]
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(checks) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
