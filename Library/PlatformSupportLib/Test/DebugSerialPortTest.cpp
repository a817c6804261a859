// The gated debug serial port on the PL011 model: the line set-up from the
// boot configuration block, the gate, and the debug library on top of it.

#include <Guid/HobList.h>
#include <Guid/MemoryMapHob.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/PlatformSupport/DebugSerialPort.h>

#include <gtest/gtest.h>

#include <string>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/DxeCore/Hob/HobListBuilder.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace {

using host::Pl011Uart;

// Sends bytes through the serial port code and the debug library into a modelled UART and compares
// what the transmitter received. RAM regions stand for the boot configuration block and the gate
// page, and a hand-built HOB list reaches HobLib through a configuration table. Each test starts
// from a list without the memory-map HOB, so one that expects output first opens the gate or sets
// the force word. HobLib works on the list in place, which lets a test corrupt a header after
// UseHobList and see the effect on the next write.
constexpr EFI_GUID kOtherHob = {0x3C1A7E22, 0x5B0D, 0x4F6A,
                                {0x8E, 0x21, 0x94, 0x0B, 0x6D, 0x73, 0x12, 0xC5}};

std::span<const uint8_t> Bytes(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text)};
}

class DebugSerialPortTest : public host::testing::MachineTest {
 protected:
  DebugSerialPortTest() {
    // Another GUID HOB first, so the walk has to go past it.
    with_memory_map.AddGuidHob(kOtherHob, Bytes("first")).AddGuidHob(gMemoryMapGuid, {});
    without_memory_map.AddGuidHob(kOtherHob, Bytes("only"));
    UseHobList(false);
  }

  // Hands the image's HobLib a HOB list with or without the memory-map HOB.
  void UseHobList(bool memory_map) {
    host::dxe::HobListBuilder& builder = memory_map ? with_memory_map : without_memory_map;
    list = reinterpret_cast<UINT8*>(builder.Build());
    // HobLib looks for the list by GUID in the configuration table, so the entry count must be 1
    // for it to be found.
    table = {gEfiHobListGuid, list};
    system_table.NumberOfTableEntries = 1;
    system_table.ConfigurationTable = &table;
    ASSERT_EQ(HobLibConstructor(nullptr, &system_table), EFI_SUCCESS);
  }
  void UseNoHobList() {
    system_table.NumberOfTableEntries = 0;
    ASSERT_EQ(HobLibConstructor(nullptr, &system_table), EFI_NOT_FOUND);
  }
  void SetGateWord(UINT32 value) { gate.Write(DEBUG_GATE_WORD, &value, sizeof(value)); }
  void SetForce(UINT32 value) { BootConfigWrite(BootConfigDebugForce, value); }
  void OpenGate() {
    UseHobList(true);
    SetGateWord(DEBUG_GATE_OPEN);
  }

  UINTN Write(const std::string& text) {
    return SerialPortWrite(reinterpret_cast<UINT8*>(const_cast<char*>(text.data())), text.size());
  }

  // Members initialise in this order before the constructor body runs, so the regions and builders
  // find the base class's machine ready, and what UseHobList stores in list and the tables is not
  // reset afterwards.
  Pl011Uart& uart = host::AddDebugUart(machine);
  host::RamRegion& block =
      machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE, "boot configuration block");
  host::RamRegion& gate = machine.bus().AddRam(DEBUG_GATE_WORD & ~0xFFFull, 0x1000, "debug gate page");
  host::dxe::HobListBuilder with_memory_map{machine};
  host::dxe::HobListBuilder without_memory_map{machine};
  UINT8* list = nullptr;
  EFI_CONFIGURATION_TABLE table = {};
  EFI_SYSTEM_TABLE system_table = {};
};

// Baud code 1 gives 57600, 2 gives 19200, and 0 or 3 falls back to 115200. Data bits of 5, 7 and 8
// are taken as they are; 4 and 9 become 8. A stop value of 2 is refused, except under marker 0xFF,
// where the fields are not used. 115200 reads back as 115207 because a PL011 rate comes from a
// clock divisor that moves in steps of 1/64.
TEST_F(DebugSerialPortTest, LineSettingsFromTheBlock) {
  struct Case {
    const char* what;
    UINT8 marker, baud_code, data_bits, parity, stop_bits;
    RETURN_STATUS status;
    uint32_t baud;
    unsigned bits;
  } const cases[] = {
      {"marker 0xFF: fixed 115200 8N1", 0xFF, 1, 5, 1, 2, RETURN_SUCCESS, 115207, 8},
      {"57600", 0, 1, 8, 0, 1, RETURN_SUCCESS, 57600, 8},
      {"19200, 7 bits, parity ignored", 0, 2, 7, 1, 1, RETURN_SUCCESS, 19200, 7},
      {"baud 0, 4 bits, parity 2", 0, 0, 4, 2, 1, RETURN_SUCCESS, 115207, 8},
      {"baud 3, 9 bits, stop 0", 0, 3, 9, 0, 0, RETURN_SUCCESS, 115207, 8},
      {"5 bits, stop 3", 0, 1, 5, 0, 3, RETURN_SUCCESS, 57600, 5},
      {"stop 2 is refused: the port keeps its settings", 0, 1, 6, 0, 2,
       RETURN_INVALID_PARAMETER, 115207, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, the refused row would read back the 57600 baud and 5 bits of the row
    // before it.
    machine.ResetDevices();  // the UART as the earlier stages left it: 115200 8N1
    BootConfigWrite(BootConfigUartSettings.Marker, c.marker);
    BootConfigWrite(BootConfigUartSettings.BaudCode, c.baud_code);
    BootConfigWrite(BootConfigUartSettings.DataBits, c.data_bits);
    BootConfigWrite(BootConfigUartSettings.Parity, c.parity);
    BootConfigWrite(BootConfigUartSettings.StopBits, c.stop_bits);
    EXPECT_EQ(SerialPortInitialize(), c.status);
    Pl011Uart::LineSettings s = uart.Settings();
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.data_bits, c.bits);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.stop_bits, 1u);
    EXPECT_TRUE(s.fifo_enabled);
    EXPECT_TRUE(s.enabled);
  }
}

// The rows share one port and run in order, so a gate kept from an earlier
// write would show as a wrong row.
TEST_F(DebugSerialPortTest, OutputOnlyWhileTheGateIsOpenOrForced) {
  struct Case {
    const char* what;
    bool memory_map_hob;
    UINT32 gate_word;
    UINT32 force;
    bool output;
  } const cases[] = {
      {"no HOB", false, 0x55, 0, false},
      {"HOB and 0x55", true, 0x55, 0, true},
      {"HOB and 0x54", true, 0x54, 0, false},
      {"HOB, 0x54, forced", true, 0x54, 1, true},
      {"HOB and 0x55 again", true, 0x55, 0, true},
      {"forced without HOB", false, 0, 0x80000000, true},
      {"HOB, word 0", true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseHobList(c.memory_map_hob);
    SetGateWord(c.gate_word);
    SetForce(c.force);
    // The force word opens the port but does not change this answer: with word 0x54 and force 1 it
    // is FALSE although the line goes out.
    EXPECT_EQ(IsSerialDebugEnabled(), (c.memory_map_hob && c.gate_word == 0x55) ? TRUE : FALSE);
    uart.ClearTransmitted();
    EXPECT_EQ(Write("gated line\n"), 11u) << "the full count, written or not";
    EXPECT_EQ(uart.Transmitted(), c.output ? "gated line\n" : "");
  }

  // A gate word that cannot be mapped keeps the gate shut.
  UseHobList(true);
  SetForce(0);
  machine.bus().Remove(DEBUG_GATE_WORD & ~0xFFFull);
  uart.ClearTransmitted();
  EXPECT_EQ(Write("x"), 1u);
  EXPECT_EQ(uart.Transmitted(), "");
  // The last row left the gate word at 0, so silence alone would not show that the mapping was
  // tried; the one recorded fault does.
  EXPECT_EQ(machine.faults().Take(host::FaultKind::kUnmappedFixedArea), 1u);
}

TEST_F(DebugSerialPortTest, DebugLevelsAndAssertionsThroughThePort) {
  OpenGate();
  SetForce(1);
  // The mask 0x80000046 is DEBUG_ERROR 0x80000000, DEBUG_INFO 0x40, DEBUG_LOAD 0x4 and DEBUG_WARN
  // 0x2 together; DEBUG_INIT 0x1 and DEBUG_VERBOSE 0x400000 are not in it.
  DEBUG((DEBUG_VERBOSE, "verbose %d\n", 1));
  DEBUG((DEBUG_INIT, "init\n"));
  EXPECT_EQ(uart.Transmitted(), "") << "levels outside 0x80000046 are dropped";
  DEBUG((DEBUG_ERROR, "error %d\n", 2));
  DEBUG((DEBUG_INFO, "info\n"));
  DEBUG((DEBUG_LOAD, "load\n"));
  DEBUG((DEBUG_WARN, "warn\n"));
  EXPECT_EQ(uart.Transmitted(), "error 2\r\ninfo\r\nload\r\nwarn\r\n");

  uart.ClearTransmitted();
  // The ASSERT has to stay on the very next line, as its text carries the line number. It fails
  // because OpenGate set list, and it must return for the test to go on.
  UINTN line = __LINE__ + 1;
  ASSERT(list == nullptr);
  EXPECT_EQ(uart.Transmitted(), "ASSERT [PlatformSerialPortLibTest] "
                                "Library/PlatformSupportLib/Test/DebugSerialPortTest.cpp(" +
                                    std::to_string(line) + "): list == nullptr\r\n");

  SetForce(0);
  SetGateWord(0);
  uart.ClearTransmitted();
  ASSERT(list == nullptr);
  DEBUG((DEBUG_ERROR, "error\n"));
  EXPECT_EQ(uart.Transmitted(), "") << "the gate is shut";
}

// The gate check walks the HOB list, and the walk can print: with no list an
// assertion, with a corrupt one a report of the bad HOB. Those writes come
// back into the port while the gate is being evaluated.
TEST_F(DebugSerialPortTest, WritesFromInsideTheGateCheckDoNotRecurse) {
  UseNoHobList();
  SetGateWord(DEBUG_GATE_OPEN);
  // The gate word is open here, so it is the missing list that keeps the port shut. The assertion
  // raised during the check is dropped too.
  EXPECT_EQ(Write("lost\n"), 5u);
  EXPECT_EQ(uart.Transmitted(), "");

  SetForce(1);
  EXPECT_EQ(Write("kept\n"), 5u);
  const std::string& out = uart.Transmitted();
  // Forcing does not skip the gate check: its assertion comes out first, followed by the five
  // bytes of the write.
  EXPECT_EQ(out.find("ASSERT [PlatformSerialPortLibTest] Uefi/Library/HobLib/HobLib.cpp("), 0u)
      << out;
  EXPECT_EQ(out.substr(out.size() - 5), "kept\n");

  // The first HOB after the hand-off table gets a length of 0.
  UseHobList(true);
  SetForce(0);
  auto* header = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(
      list + reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(list)->HobLength);
  // A walk that stepped by a length of 0 would stay on this HOB for good. The memory-map HOB lies
  // behind it, so stopping here leaves the gate shut.
  header->HobLength = 0;
  uart.ClearTransmitted();
  EXPECT_EQ(Write("lost\n"), 5u);
  EXPECT_EQ(uart.Transmitted(), "") << "corrupt list: no memory-map HOB found";
  SetForce(1);
  EXPECT_EQ(Write("kept\n"), 5u);
  EXPECT_NE(uart.Transmitted().find("has a bad length 0x0"), std::string::npos)
      << uart.Transmitted();
  EXPECT_EQ(uart.Transmitted().substr(uart.Transmitted().size() - 5), "kept\n");
}

// A UART whose transmit FIFO never drains.
class StuckTransmitter : public host::MmioDevice {
 public:
  // Only the flag register returns a set bit, transmit FIFO full, so a sender that polls for room
  // never finds it.
  uint64_t Read(uint64_t offset, unsigned) override {
    return offset == Pl011Uart::kFr ? Pl011Uart::kFrTxff : 0;
  }
  void Write(uint64_t, unsigned, uint64_t) override { ++writes; }
  std::string Name() const override { return "stuck UART"; }
  unsigned writes = 0;
};

TEST_F(DebugSerialPortTest, AStuckTransmitterCostsABoundedWait) {
  StuckTransmitter stuck;
  const host::memory_map::Window window = host::memory_map::kDebugUart;
  machine.bus().Remove(window.base);
  machine.bus().AddDevice(window.base, window.size, stuck);
  SetForce(1);
  uint64_t start = machine.clock().Now();
  EXPECT_EQ(Write("never sent\n"), 11u);
  uint64_t elapsed = machine.clock().Now() - start;
  EXPECT_EQ(stuck.writes, 0u);
  // A wait for each of the 11 bytes would take at least 110'000'000; the bounds leave room for a
  // single wait of 10'000'000.
  EXPECT_GE(elapsed, 10'000'000u);
  EXPECT_LT(elapsed, 12'000'000u) << "the wait ends with the first byte";
}

// The fixture's list has no memory-map HOB, so the gate is shut, yet input passes. A read into 8
// bytes returns the 2 that are waiting instead of blocking for the rest.
TEST_F(DebugSerialPortTest, ReadAndPollAreNotGated) {
  uart.Receive("hi");
  EXPECT_TRUE(SerialPortPoll());
  UINT8 buffer[8] = {};
  EXPECT_EQ(SerialPortRead(buffer, sizeof(buffer)), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "hi");
  EXPECT_FALSE(SerialPortPoll());
}

}  // namespace
