#!/usr/bin/env python3
"""The delivery queue entries and command frames that the engine must build,
encoded here on their own from the controller's tables, for the command
path test to compare with what the firmware wrote.

Prints a JSON list of cases: what the test puts into the message and the
device, and what the DQ entry (64 bytes, with the IPTT in dword 3 and the
bus addresses of dwords 8-15 left 0: the test checks those against the
request) and the frame in the command table must hold.
"""

import json
import struct

FRAME = 1104       # the frame header area: SMP request, H2D FIS
COMMAND_IU = 1128  # the SSP command or task IU

SAL_WRITE, SAL_READ, SAL_NONE = 1, 2, 4
KIND_SATA_EXPANDER, KIND_SAS, KIND_SATA_DIRECT = 0, 1, 2

READ10 = bytes([0x28, 0, 0, 0, 0x10, 0, 0, 0, 8, 0] + [0] * 6)
TEST_UNIT_READY = bytes(16)
LUN = bytes([0, 1, 0, 0, 0, 0, 0, 0])


def dq_direction(sal_direction):
    return {SAL_WRITE: 2, SAL_READ: 1}.get(sal_direction, 0)


def ata_protocol(command, with_data):
    if command in (0x08, 0xE5, 0xEF):
        return 1
    if command in (0x20, 0x24, 0x2F, 0x30, 0x34, 0xEC):
        return 2
    if command in (0x25, 0x35, 0xC8, 0xCA):
        return 4
    return 2 if with_data else 1


def pack_entry(dw):
    return struct.pack("<16I", *dw)


def common(dw, port, device_id):
    dw[0] |= port << 18
    dw[1] |= device_id << 16
    dw[2] |= 2 << 24


def data_fields(dw, case):
    """What the SGE step writes for a message with one data buffer."""
    if case["dataDir"] not in (SAL_WRITE, SAL_READ):
        return False
    dw[4] = case["bufferLength"]
    dw[6] |= case["bufferCount"] << 16
    return True


def ssp(case):
    dw = [0] * 16
    dw[0] = 0x300001A0
    common(dw, case["port"], case["devId"])
    dw[1] |= dq_direction(case["dataDir"]) << 5 | 1 << 11
    dw[2] |= 13 | 1 << 23
    dw[4] = case["dataLength"]
    sge = data_fields(dw, case)
    iu = LUN + b"\0" + bytes([case["taskAttr"]]) + b"\0" + bytes([case["addCdbLen"]]) + bytes.fromhex(case["cdb"])
    return dw, sge, COMMAND_IU, iu


def task_management(case):
    dw = [0] * 16
    dw[0] = 0x380001A0
    common(dw, case["port"], case["devId"])
    dw[1] |= 1 << 12
    dw[2] |= 13 | 1 << 23
    iu = bytearray(28)
    iu[0:8] = LUN
    iu[10] = case["tmFunc"]
    struct.pack_into(">H", iu, 12, 0xFFFF)
    return dw, False, COMMAND_IU, bytes(iu)


def smp(case):
    dw = [0] * 16
    dw[0] = 0x58000120
    common(dw, case["port"], case["devId"])
    dw[1] |= 1 << 10 | 1 << 11
    dw[2] |= (case["smpLength"] + 3) // 4 | 1 << 23
    request = bytes.fromhex(case["smpRequest"])[: case["smpLength"]]
    return dw, False, FRAME, request + bytes(120 - len(request))


def stp(case):
    dw = [0] * 16
    command_type = {KIND_SATA_EXPANDER: 3, KIND_SATA_DIRECT: 4}.get(case["devKind"], 6)
    dw[0] = command_type << 29 | 1 << 28
    common(dw, case["port"], case["devId"])
    with_data = case["dataDir"] in (SAL_WRITE, SAL_READ)
    dw[1] |= dq_direction(case["dataDir"]) << 5 | ata_protocol(case["fisCommand"], with_data) << 11 | 1 << 10
    if case["fisCommand"] == 0 and case["softReset"]:
        dw[1] |= 1 << 7
    dw[2] |= 12 | 1 << 15 | 1 << 16 | 1 << 17
    dw[4] = case["dataLength"]
    sge = data_fields(dw, case)
    fis = bytearray(48)
    fis[0:4] = bytes([0x27, case["fisPmPort"], case["fisCommand"], 0])
    fis[15] = case["fisControl"]
    return dw, sge, FRAME, bytes(fis)


def internal_abort(case):
    dw = [0] * 16
    dw[0] = 1 << 27 | 1 << 28 | 1 << 29 | 1 << 31 | case["abortFlag"]
    if case["devKind"] != KIND_SAS:
        dw[0] |= 1 << 2
    common(dw, case["port"], case["devId"])
    return dw, False, None, b""


ENCODERS = {"ssp": ssp, "tm": task_management, "smp": smp, "stp": stp, "abort": internal_abort}

BASE = {
    "devKind": KIND_SAS, "devId": 5, "port": 3, "dataDir": SAL_NONE, "dataLength": 0,
    "bufferLength": 0, "bufferCount": 0, "cdb": TEST_UNIT_READY.hex(), "taskAttr": 0, "addCdbLen": 0,
    "tmFunc": 0, "smpLength": 0, "smpRequest": "", "fisCommand": 0, "fisPmPort": 0x80,
    "fisControl": 0, "softReset": False, "abortFlag": 1,
}

SMP_REQUEST = "40100000" + "".join(f"{b:02x}" for b in range(4, 48))

CASES = [
    {"name": "SSP READ(10) of 4 KiB", "protocol": "ssp", "dataDir": SAL_READ, "dataLength": 4096,
     "bufferLength": 4096, "bufferCount": 1, "cdb": READ10.hex(), "taskAttr": 1},
    {"name": "SSP WRITE(10) of 512 bytes", "protocol": "ssp", "dataDir": SAL_WRITE, "dataLength": 512,
     "bufferLength": 512, "bufferCount": 1, "cdb": "2a000000001000000100" + "00" * 6, "port": 0,
     "devId": 0},
    {"name": "SSP TEST UNIT READY without data", "protocol": "ssp", "dataLength": 0, "addCdbLen": 0},
    {"name": "task management ABORT TASK SET", "protocol": "tm", "tmFunc": 2, "port": 7, "devId": 63},
    {"name": "SMP of 8 bytes", "protocol": "smp", "smpLength": 8, "smpRequest": SMP_REQUEST},
    {"name": "SMP of 9 bytes", "protocol": "smp", "smpLength": 9, "smpRequest": SMP_REQUEST},
    {"name": "STP READ DMA EXT via an expander", "protocol": "stp", "devKind": KIND_SATA_EXPANDER,
     "fisCommand": 0x25, "dataDir": SAL_READ, "dataLength": 4096, "bufferLength": 4096,
     "bufferCount": 1},
    {"name": "direct SATA IDENTIFY DEVICE", "protocol": "stp", "devKind": KIND_SATA_DIRECT,
     "fisCommand": 0xEC, "dataDir": SAL_READ, "dataLength": 512, "bufferLength": 512,
     "bufferCount": 1, "port": 1, "devId": 2},
    {"name": "direct SATA CHECK POWER MODE", "protocol": "stp", "devKind": KIND_SATA_DIRECT,
     "fisCommand": 0xE5, "port": 1, "devId": 2},
    {"name": "command 0 with the reset flag", "protocol": "stp", "devKind": KIND_SATA_DIRECT,
     "fisCommand": 0, "fisPmPort": 0x0F, "fisControl": 0x0C, "softReset": True, "port": 1,
     "devId": 2},
    {"name": "command 0 without the reset flag", "protocol": "stp", "devKind": KIND_SATA_EXPANDER,
     "fisCommand": 0, "fisPmPort": 0x0F, "fisControl": 0x08, "softReset": False},
    {"name": "internal abort of a SAS device", "protocol": "abort", "abortFlag": 1},
    {"name": "internal abort of a SATA device", "protocol": "abort", "abortFlag": 1,
     "devKind": KIND_SATA_DIRECT, "port": 1, "devId": 2},
]


def main():
    out = []
    for given in CASES:
        case = dict(BASE)
        case.update(given)
        dw, sge, frame_offset, frame = ENCODERS[case["protocol"]](case)
        case["entry"] = pack_entry(dw).hex()
        case["sge"] = sge
        case["frameOffset"] = frame_offset
        case["frame"] = frame.hex()
        out.append(case)
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
