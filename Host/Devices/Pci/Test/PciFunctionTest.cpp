// A function's BAR windows in the address space, its I/O BARs, and its
// bus mastering.

#include <IndustryStandard/Pci.h>
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Host/Devices/Pci/BarMemory.h"
#include "Host/Devices/Pci/PciFunction.h"
#include "Host/Machine/RegisterFile.h"
#include "Host/Testing/MachineTest.h"

namespace host::pci {
namespace {

constexpr uint64_t kOld = 0x50000000;
constexpr uint64_t kNew = 0x50100000;

// The function has a 4 KiB memory BAR 0 backed by a register file, a 1 MiB 64-bit BAR in slots 2
// and 3, and a 16-byte I/O BAR 4. One BarMemory stands behind the last two, with a region for each
// under its BAR index. BAR 2's region covers just the first 0x100 bytes, so tests must stay within
// those.
class PciFunctionTest : public testing::MachineTest {
 protected:
  PciFunctionTest() {
    function.AddBar(0, {BarKind::kMemory32, false, 0x1000});
    function.AddBar(2, {BarKind::kMemory64, true, 0x100000});
    function.AddBar(4, {BarKind::kIo, false, 16});
    registers.Define(0x10, 4, 0x12345678, "id");
    function.SetBarModel(0, registers, AccessRules::Only(4), 0);
    memory.AddRegion(2, 0x100);
    memory.AddRegion(4, 16);
    function.SetBarModel(2, memory);
    function.SetBarModel(4, memory);
  }

  // Removes the unmapped-access faults at this address and returns how many there were. A test
  // that provokes one has to take it, since a fault left over fails the test.
  size_t TakeUnmapped(uint64_t address) {
    return machine.faults().Take(FaultKind::kUnmappedAccess, address);
  }

  PciFunction function{machine, 0, {2, 0, 0}, HeaderKind::kEndpoint, {0x1F2E, 0x3001, 0x030000}};
  RegisterFile& registers = machine.Add<RegisterFile>(machine, "video registers");
  BarMemory& memory = machine.Add<BarMemory>(machine, "video memory");
};

TEST_F(PciFunctionTest, ARewrittenBarMovesItsWindow) {
  // The address is set while decoding is still off; the window appears once the command register
  // enables memory space.
  function.ConfigWrite(PCI_BAR_OFFSET(0), 4, kOld);
  function.ConfigWrite(PCI_COMMAND_OFFSET, 2, EFI_PCI_COMMAND_MEMORY_SPACE);
  EXPECT_EQ(MmioRead32(kOld + 0x10), 0x12345678u);

  // Decoding stays on here, so the BAR write alone has to move the window.
  function.ConfigWrite(PCI_BAR_OFFSET(0), 4, kNew);
  EXPECT_EQ(MmioRead32(kNew + 0x10), 0x12345678u);
  EXPECT_EQ(MmioRead32(kOld + 0x10), 0xFFFFFFFFu);
  EXPECT_EQ(TakeUnmapped(kOld + 0x10), 1u) << "nothing answers at the old address";
  EXPECT_EQ(function.WindowOf(0), kNew);
}

TEST_F(PciFunctionTest, DecodingOffUnmapsEveryMemoryWindow) {
  function.SetBarAddress(0, kOld);
  function.ConfigWrite(PCI_BAR_OFFSET(2), 4, 0);
  // The upper dword 1 with a lower dword of 0 makes the address 0x100000000.
  function.ConfigWrite(PCI_BAR_OFFSET(3), 4, 0x1);  // 64-bit BAR above 4 GiB
  function.ConfigWrite(PCI_COMMAND_OFFSET, 2, EFI_PCI_COMMAND_MEMORY_SPACE);
  MmioWrite64(0x100000000 + 8, 0x1122334455667788);
  EXPECT_EQ(MmioRead64(0x100000000 + 8), 0x1122334455667788u) << "64-bit BAR in region 2";

  function.ConfigWrite(PCI_COMMAND_OFFSET, 2, 0);
  EXPECT_EQ(MmioRead32(kOld), 0xFFFFFFFFu);
  // The write goes to a window that is gone, so it records a fault of its own just as the read
  // does.
  MmioWrite32(0x100000000, 1);
  EXPECT_EQ(TakeUnmapped(kOld), 1u);
  EXPECT_EQ(TakeUnmapped(0x100000000), 1u);
  EXPECT_EQ(function.WindowOf(0), std::nullopt);
}

TEST_F(PciFunctionTest, AWindowOverAnotherRegionIsAFaultNotAMapping) {
  // RAM takes the range first, so the BAR's window would overlap it when decoding is turned on.
  machine.bus().AddRam(kNew, 0x1000, "ram");
  function.SetBarAddress(0, kNew);
  function.SetCommand(EFI_PCI_COMMAND_MEMORY_SPACE);
  EXPECT_EQ(function.WindowOf(0), std::nullopt);
  EXPECT_EQ(machine.faults().Take([](const Fault& f) {
    return f.kind == FaultKind::kDevice && f.source == "pci 0000:02:00.0";
  }), 1u);
}

TEST_F(PciFunctionTest, IoBarsReachTheirModelWhileIoDecodingIsOn) {
  // The arguments are the BAR index, the offset in the BAR, the width and the value. With decoding
  // off the write and the read record one fault each, and the read gives all ones for its two
  // bytes.
  function.IoWrite(4, 2, 2, 0xBEEF);
  EXPECT_EQ(function.IoRead(4, 2, 2), 0xFFFFu);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 2u) << "I/O decoding is off";

  function.SetCommand(EFI_PCI_COMMAND_IO_SPACE);
  function.IoWrite(4, 2, 2, 0xBEEF);
  EXPECT_EQ(function.IoRead(4, 2, 2), 0xBEEFu);
  // The value is stored low byte first, so 0xEF sits at offset 2 and 0xBE at 3.
  EXPECT_EQ(memory.region(4)[2], 0xEF);
  // Offset 15 lies inside the BAR, but two bytes from there end at 17, past its 16 bytes.
  function.IoRead(4, 15, 2);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "beyond the 16-byte BAR";
}

TEST_F(PciFunctionTest, DmaNeedsBusMastering) {
  // The machine's memory hands out host pointers, and the pointer's value serves directly as the
  // DMA address below.
  auto* host = static_cast<uint8_t*>(machine.memory().Allocate(64, 8, ~uint64_t{0}, 0, "buffer"));
  std::memset(host, 0, 64);
  uint64_t address = reinterpret_cast<uint64_t>(host);
  const uint8_t data[4] = {1, 2, 3, 4};

  // A refused transfer returns false, leaves the buffer as it was and records one fault that names
  // the function.
  EXPECT_FALSE(function.DmaWrite(address, data, sizeof(data)));
  EXPECT_EQ(host[0], 0);
  EXPECT_EQ(machine.faults().Take([](const Fault& f) {
    return f.kind == FaultKind::kDevice && f.source == "pci 0000:02:00.0" &&
           f.detail.find("bus mastering is off") != std::string::npos;
  }), 1u);

  function.SetCommand(EFI_PCI_COMMAND_BUS_MASTER);
  EXPECT_TRUE(function.DmaWrite(address, data, sizeof(data)));
  uint8_t back[4] = {};
  EXPECT_TRUE(function.DmaRead(address, back, sizeof(back)));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(data, data + 4));
  machine.memory().Free(host, "test");
}

}  // namespace
}  // namespace host::pci
