// The SerDes macros on the bus, and the bridge driven from the bus side of
// its I2C target: what it carries out, what it refuses, RemoteId 0.

#include <gtest/gtest.h>

#include <vector>

#include "Host/Devices/Serdes/SerdesBridge.h"
#include "Host/Devices/Serdes/SerdesMacros.h"
#include "Host/Machine/RegisterRules.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

namespace mm = memory_map;

// Fixture with macros on sockets 0 and 1 and a bridge on socket 1, so a test can tell whether a
// request landed on the bridge's own socket. Bytes travel through Send and Fetch; RemoteWrite and
// ReadThrough build whole register accesses on top of them.
class SerdesModelTest : public testing::MachineTest {
 protected:
  // One request as the bridge's bus sees it: START, the bytes, STOP.
  void Send(const std::vector<uint8_t>& bytes) {
    bridge.Start(false, 0);
    for (uint8_t byte : bytes) bridge.Write(byte, 0);
    bridge.Stop(0);
  }
  // A command byte, a repeated START for reading, count bytes read.
  std::vector<uint8_t> Fetch(uint8_t command, size_t count) {
    bridge.Start(false, 0);
    bridge.Write(command, 0);
    // The direction turns around with no STOP in between, so the command byte just written still
    // selects what is read.
    bridge.Start(true, 0);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(bridge.Read(0));
    bridge.Stop(0);
    return bytes;
  }
  // Lays out the 19 bytes of a write: command, low four address bytes, eight value bytes, byte
  // enables, high four address bytes, a closing 0. Numbers go least significant byte first. The
  // address is split around the value, unlike in ReadRequest.
  static std::vector<uint8_t> WriteRequest(uint64_t address, uint64_t value, uint8_t enables) {
    std::vector<uint8_t> bytes{SerdesBridge::kWriteRequest};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    bytes.push_back(enables);
    for (int i = 4; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.push_back(0);
    return bytes;
  }
  // Ten bytes: command, the eight address bytes in one run, a closing 0.
  static std::vector<uint8_t> ReadRequest(uint64_t address) {
    std::vector<uint8_t> bytes{SerdesBridge::kReadRequest};
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.push_back(0);
    return bytes;
  }
  // Writes one 32-bit register through a 64-bit request. An offset ending in 4 has address bit 2
  // set, so the value moves to the upper half and enables 0xF0 select bytes 4 to 7; an offset
  // ending in 0 or 8 uses the lower half and 0x0F.
  void RemoteWrite(uint64_t offset, uint32_t value) {
    uint64_t address = mm::kSerdesRemoteAccessController.base + offset;
    bool high = (address & 7) != 0;
    Send(WriteRequest(address, high ? uint64_t{value} << 32 : value, high ? 0xF0 : 0x0F));
    // The request alone changes no register; this second transaction performs the write.
    Send({SerdesBridge::kCarryOut, SerdesBridge::kCarryOutWrite});
  }
  // Returns the aligned 64 bits around address, not the word at address: for a register whose
  // offset ends in 4, the caller finds the value in bits 32 to 63.
  uint64_t ReadThrough(uint64_t address) {
    Send(ReadRequest(address));
    Send({SerdesBridge::kCarryOut, SerdesBridge::kCarryOutRead});
    uint64_t value = 0;
    std::vector<uint8_t> bytes = Fetch(SerdesBridge::kReadData, 8);
    for (int i = 0; i < 8; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return value;
  }

  SerdesMacros macros{machine, {0, 1}};
  SerdesBridge bridge{machine, 1};
};

// The bases are spelled out here as literals, so they do not follow a change in memory_map.
TEST_F(SerdesModelTest, MacrosLieAtTheMemoryMapsBasesAndKeepEveryWord) {
  // Socket 1, macro 4: the older generation's slice blocks lie apart.
  uint64_t slice = 0x200000000000 + 0x100200000 + 0x48000000 + 4 * 0x80000;
  uint64_t control = 0x200000000000 + 0x200200000 + 4 * 0x10000;
  // A slice index counts 16-bit units, so the byte offset is twice the index: 0x4200 lies at
  // 0x8400.
  machine.bus().Write(slice + 2 * 0x4200, 4, 0x1234);
  machine.bus().Write(control + 0x2A00, 4, 0x10C0C);
  // The low word, 2, goes to 0x2A08 and the high word, 1, to 0x2A0C.
  machine.bus().Write(control + 0x2A08, 8, 0x0000000100000002);
  SerdesMacro& macro = macros.At(1, 4);
  EXPECT_EQ(macro.SliceValue(0x4200), 0x1234);
  EXPECT_EQ(macro.control().Get(0x2A00), 0x10C0Cu);
  EXPECT_EQ(macro.control().Get(0x2A0C), 1u) << "a 64-bit access is a pair of words";
  EXPECT_EQ(machine.bus().Read(slice + 2 * 0x1FFFE, 4), 0u) << "never written";
  // The dump lists control before slice, by rising offset, and holds just the written words: the
  // read of index 0x1FFFE above added no line.
  EXPECT_EQ(macros.Dump(),
            "serdes 1.4 control 0x00002a00 0x00010c0c\n"
            "serdes 1.4 control 0x00002a08 0x00000002\n"
            "serdes 1.4 control 0x00002a0c 0x00000001\n"
            "serdes 1.4 slice 0x00004200 0x00001234\n");

  machine.bus().Read(slice + 2, 4);  // index 1: not a whole word
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice, slice + 2), 1u);
}

TEST_F(SerdesModelTest, ARuleGivesAMacroADoneBit) {
  SerdesMacro& macro = macros.At(0, 3);
  RegisterRules rules(machine.clock());
  // Once bit 0 of the first register is set, bit 15 of the second follows after one poll: the
  // first read below still gives 0, the second gives 1 << 15 = 0x8000.
  rules.After({&macro.slice(), SerdesMacro::SliceOffset(0x3FFF0), 0},
              {&macro.slice(), SerdesMacro::SliceOffset(0x1FFFE), 15}, RegisterRules::Delay::Polls(1));
  uint64_t slice = mm::SerdesSliceBlock(3).base;
  machine.bus().Write(slice + 2 * 0x3FFF0, 4, 1);
  EXPECT_EQ(machine.bus().Read(slice + 2 * 0x1FFFE, 4), 0u);
  EXPECT_EQ(machine.bus().Read(slice + 2 * 0x1FFFE, 4), 0x8000u);
}

TEST_F(SerdesModelTest, TheBridgeCarriesOutRequestsOnItsSocket) {
  uint64_t control = mm::SerdesControlBlock(2).base;
  // 0x2A04 is the upper word of the 64 bits at 0x2A00, hence the shift by 32 and enables 0xF0. The
  // address carries no socket number; the bridge applies it to its own socket 1.
  Send(WriteRequest(control + 0x2A04, uint64_t{0xC6} << 32, 0xF0));
  EXPECT_EQ(macros.At(1, 2).control().Get(0x2A04), 0u) << "nothing before the carry-out";
  Send({SerdesBridge::kCarryOut, SerdesBridge::kCarryOutWrite});
  EXPECT_EQ(macros.At(1, 2).control().Get(0x2A04), 0xC6u);
  EXPECT_EQ(macros.At(1, 2).control().Get(0x2A00), 0u) << "only the enabled half";
  EXPECT_EQ(macros.At(0, 2).control().Get(0x2A04), 0u) << "socket 0 untouched";
  EXPECT_EQ(Fetch(SerdesBridge::kStatus, 1), std::vector<uint8_t>{SerdesBridge::kStatusDone});

  // Filling the lower word makes both halves visible: asking for 0x2A04 also returns 0x11 from
  // 0x2A00 in the low 32 bits.
  macros.At(1, 2).control().Set(0x2A00, 0x11);
  EXPECT_EQ(ReadThrough(control + 0x2A04), 0x000000C600000011u) << "the aligned 64 bits";
}

TEST_F(SerdesModelTest, TheRemoteControllerMovesOneSliceRegisterOfANewerMacro) {
  RemoteWrite(SerdesBridge::kRemoteCommand, 0x2051FFFF);  // write, macro 1
  RemoteWrite(SerdesBridge::kRemoteIndex, 0x4002);
  RemoteWrite(SerdesBridge::kRemoteWriteValue, 0xBEEF);
  // Go comes last because it starts the access with the command, index and value already in place.
  // The register changes at once, while Go stays 1 until the virtual clock has moved on by
  // kRemoteAccessNs.
  RemoteWrite(SerdesBridge::kRemoteGo, 1);
  EXPECT_EQ(macros.At(1, 1).SliceValue(0x4002), 0xBEEF);
  EXPECT_EQ(bridge.remote_access().Get(SerdesBridge::kRemoteGo), 1u) << "busy for a moment";
  machine.clock().Advance(SerdesBridge::kRemoteAccessNs);
  // Go is taken from the upper word of the 64 bits read, while the status below is tested in the
  // lower word without a shift.
  EXPECT_EQ(ReadThrough(mm::kSerdesRemoteAccessController.base + SerdesBridge::kRemoteGo) >> 32, 0u);
  EXPECT_EQ(ReadThrough(mm::kSerdesRemoteAccessController.base + SerdesBridge::kRemoteStatus) &
                SerdesBridge::kRemoteDone,
            SerdesBridge::kRemoteDone);

  // RemoteId 0, what firmware sends for macros 4 to 10, reaches none.
  RemoteWrite(SerdesBridge::kRemoteCommand, 0x0000FFFF);
  // The index was not written again, so 0x4002 from the access above still applies and shows up in
  // the transcript. An access that reaches no macro leaves 0xFFFF as the read value.
  RemoteWrite(SerdesBridge::kRemoteGo, 1);
  EXPECT_EQ(bridge.remote_access().Get(SerdesBridge::kRemoteReadValue), 0xFFFFu);
  EXPECT_NE(bridge.Transcript().find("remote read with RemoteId 0x00 index 0x4002 reaches no macro"),
            std::string::npos)
      << bridge.Transcript();
}

TEST_F(SerdesModelTest, AStuckGoWordNeverClearsAndNothingIsCarriedOut) {
  bridge.SetGoStuck();
  RemoteWrite(SerdesBridge::kRemoteCommand, 0x2050FFFF);
  RemoteWrite(SerdesBridge::kRemoteWriteValue, 0x1);
  RemoteWrite(SerdesBridge::kRemoteGo, 1);
  // One millisecond of virtual time. The status must still be 0 and the slice must hold no written
  // word, so the stuck Go blocks the access itself and not just its completion.
  machine.clock().Advance(1'000'000);
  EXPECT_EQ(bridge.remote_access().Get(SerdesBridge::kRemoteGo), 1u);
  EXPECT_EQ(bridge.remote_access().Get(SerdesBridge::kRemoteStatus), 0u);
  EXPECT_TRUE(macros.At(1, 0).slice().words().empty());
}

TEST_F(SerdesModelTest, WhatTheBridgeCannotTakeIsAFaultAndNotCarriedOut) {
  // Each inner vector is one transaction, from START to STOP, sent in order.
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> requests;
  };
  uint64_t control = mm::SerdesControlBlock(0).base;
  // The bridge is shared by all cases without a reset. The carry-out without a request therefore
  // runs first, while the bridge has not yet been given one. The short request has 3 of its 10
  // bytes, and enables of 0x01 select neither 32-bit half, unlike 0x0F and 0xF0.
  const Case cases[] = {
      {"a carry-out without a request", {{SerdesBridge::kCarryOut, SerdesBridge::kCarryOutWrite}}},
      {"a read carried out as a write",
       {ReadRequest(control), {SerdesBridge::kCarryOut, SerdesBridge::kCarryOutWrite}}},
      {"a request cut short", {{SerdesBridge::kReadRequest, 0x00, 0x2A}}},
      {"byte enables of a single byte",
       {WriteRequest(control, 1, 0x01), {SerdesBridge::kCarryOut, SerdesBridge::kCarryOutWrite}}},
  };
  for (const Case& c : cases) {
    for (const auto& request : c.requests) Send(request);
    // Exactly one fault per case, even where two transactions were sent. Take also removes what it
    // counts, so the next case starts from zero.
    EXPECT_EQ(machine.faults().Take([](const Fault& f) { return f.source == "serdes bridge"; }), 1u)
        << c.what;
    EXPECT_EQ(Fetch(SerdesBridge::kStatus, 1), std::vector<uint8_t>{SerdesBridge::kStatusRefused})
        << c.what;
  }
  // Macro 0 on socket 1 is where these addresses would land, so an empty control block shows that
  // none of the refused requests wrote.
  EXPECT_TRUE(macros.At(1, 0).control().words().empty());
}

}  // namespace
}  // namespace host
