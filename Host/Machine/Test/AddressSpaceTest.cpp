/*
 * Exercises the machine's bus: how it routes an address to RAM, a device, an alias or a live
 * allocation, and what happens when it cannot. Each test maps regions, issues accesses, then looks
 * at what reached a RecordingDevice or RegisterFile, at the stored bytes, or at the fault log.
 * Reads that cannot be served give all ones and leave a fault, so the failure tests check the log
 * as well as the value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Host/Machine/Device.h"
#include "Host/Machine/RegisterFile.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using ::testing::ElementsAre;

// A device that remembers every access it is handed, with the offset in
// the access's address field, and the region it came through.
class RecordingDevice : public Device {
 public:
  explicit RecordingDevice(Machine& machine) : Device(machine, "recorder") {}

  // Notes the region, then defers to the base, which passes region 0 on to Read. For region 1 the
  // base raises a device fault instead, so regions can grow while log does not.
  uint64_t ReadRegion(unsigned region, uint64_t offset, unsigned width) override {
    regions.push_back(region);
    return MmioDevice::ReadRegion(region, offset, width);
  }
  void WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value) override {
    regions.push_back(region);
    MmioDevice::WriteRegion(region, offset, width, value);
  }
  uint64_t Read(uint64_t offset, unsigned width) override {
    log.push_back({offset, static_cast<uint8_t>(width), AccessKind::kRead, 0, 0});
    // Eight full bytes whatever the width, so a caller that sees a narrow value proves the bus cut
    // it down.
    return 0x1122334455667788ull;
  }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    log.push_back({offset, static_cast<uint8_t>(width), AccessKind::kWrite, value, 0});
  }
  std::vector<BusAccess> log;
  std::vector<unsigned> regions;
};

class AddressSpaceTest : public testing::MachineTest {
 protected:
  AddressSpace& bus = machine.bus();
};

TEST_F(AddressSpaceTest, RamKeepsEveryWidthLittleEndian) {
  RamRegion& ram = bus.AddRam(0x700A0F80000, 0x80000, "block");
  for (unsigned width : {1u, 2u, 4u, 8u}) {
    // Spacing by width * 16 keeps the four values apart: they start at 0x110, 0x120, 0x140 and
    // 0x180 within the page.
    uint64_t address = 0x700A0F80100 + width * 16;
    uint64_t value = 0xF1E2D3C4B5A69788ull & WidthMask(width);
    bus.Write(address, width, value);
    EXPECT_EQ(bus.Read(address, width), value) << "width " << width;
    // Each masked value ends in 0x88, so that byte must sit at the lowest address for every width.
    EXPECT_EQ(*ram.HostPointer(address), value & 0xFF) << "low byte first";
  }
  // A narrow read inside a wider value, and an unaligned wide access.
  bus.Write(0x700A0F80200, 4, 0xAABBCCDD);
  // The bytes from 0x200 up are DD CC BB AA; the two at 0x201 are CC BB, which read as 0xBBCC.
  EXPECT_EQ(bus.Read(0x700A0F80201, 2), 0xBBCCu);
  bus.Write(0x700A0F80303, 8, 0x0102030405060708ull);
  EXPECT_EQ(bus.Read(0x700A0F80303, 8), 0x0102030405060708ull);
}

// The device must see offsets from the start of its mapping, not bus addresses: 0x94080018 arrives
// as 0x18. Masking works in both directions, on the value a read returns and on the value a write
// delivers.
TEST_F(AddressSpaceTest, DeviceGetsOffsetAndWidthAndCostsTime) {
  RecordingDevice device(machine);
  bus.AddDevice(0x94080000, 0x1000, device);
  uint64_t before = machine.clock().Now();
  EXPECT_EQ(bus.Read(0x94080018, 4), 0x55667788u) << "read masked to its width";
  bus.Write(0x94080000, 1, 0x141);
  ASSERT_EQ(device.log.size(), 2u);
  EXPECT_EQ(device.log[0].address, 0x18u);
  EXPECT_EQ(device.log[0].width, 4);
  EXPECT_EQ(device.log[1].value, 0x41u) << "write masked to its width";
  // Two accesses at 20 ns each. Time moves on bus traffic alone here, as nothing calls Advance.
  EXPECT_EQ(machine.clock().Now() - before, 40u);
}

// Each case breaks one rule and keeps the other, so a check of width or alignment that went
// missing would show. Time, fault contents and the returned value are all checked, and both
// devices' logs must still be empty after the loop.
TEST_F(AddressSpaceTest, AccessRulesRefuseMisuseBeforeTheDeviceSeesIt) {
  RecordingDevice device(machine);
  // The alignment of 4 holds for narrow accesses too: a byte at 0x1C is allowed, a byte at 0x19 is
  // not. The misuse text becomes the detail of the fault.
  bus.AddDevice(0x94080000, 0x1000, device,
                AccessRules{.widths = 1 | 2 | 4, .alignment = 4, .misuse = "word registers"});
  RecordingDevice words(machine);
  // Only(4) brings its own detail text. At 0xF4 a 2-byte read is aligned but too narrow; at 0xF2 a
  // 4-byte write has the right width but is off by two.
  bus.AddDevice(0x2010C00F0, 16, words, AccessRules::Only(4));
  struct Case {
    const char* what;
    uint64_t address;
    unsigned width;
    AccessKind kind;
    const char* detail;
  } const cases[] = {
      {"too wide a read", 0x94080018, 8, AccessKind::kRead, "word registers"},
      {"a write off a word", 0x94080019, 1, AccessKind::kWrite, "word registers"},
      {"narrower than allowed", 0x2010C00F4, 2, AccessKind::kRead,
       "accesses are 4 bytes wide, aligned to their width"},
      {"unaligned at the allowed width", 0x2010C00F2, 4, AccessKind::kWrite,
       "accesses are 4 bytes wide, aligned to their width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t before = machine.clock().Now();
    if (c.kind == AccessKind::kRead) {
      // The ones fill just the access width: 0xFFFF for the 2-byte read, all 64 bits for the
      // 8-byte one.
      EXPECT_EQ(bus.Read(c.address, c.width), WidthMask(c.width)) << "a refused read is all ones";
    } else {
      bus.Write(c.address, c.width, 0x5A);
    }
    EXPECT_EQ(machine.clock().Now() - before, 20u) << "the access still costs its time";
    ASSERT_EQ(machine.faults().All().size(), 1u);
    const Fault& fault = machine.faults().All()[0];
    EXPECT_EQ(fault.kind, FaultKind::kDevice);
    EXPECT_EQ(fault.source, "recorder");
    EXPECT_EQ(fault.access.address, c.address);
    EXPECT_EQ(fault.access.width, c.width);
    EXPECT_EQ(fault.access.kind, c.kind);
    // A refused write keeps the value it tried to store; a refused read records 0, not the all
    // ones the caller got.
    EXPECT_EQ(fault.access.value, c.kind == AccessKind::kWrite ? 0x5Au : 0u);
    EXPECT_EQ(fault.detail, c.detail);
    // Emptied for the next case, which again expects exactly one fault at index 0.
    machine.faults().Clear();
  }
  EXPECT_TRUE(device.log.empty()) << "the device never saw a refused access";
  EXPECT_TRUE(words.log.empty());
  // What the rules allow goes through.
  bus.Read(0x9408001C, 1);
  bus.Write(0x2010C00F8, 4, 1);
  EXPECT_EQ(device.log.size(), 1u);
  EXPECT_EQ(words.log.size(), 1u);
}

// The offset a device sees is the window's own offset plus the distance into the mapping:
// 0x94110004 gives 0x110000 + 4 = 0x110004. This lets one device be mapped in pieces and still use
// a single offset space.
TEST_F(AddressSpaceTest, WindowsGiveTheirRegionAndDeviceOffset) {
  RecordingDevice device(machine);
  // Two registers of one offset space, mapped apart, and a second region.
  bus.AddDevice(0x94190088, 4, device, {}, DeviceWindow{0, 0x190088});
  bus.AddDevice(0x94110000, 8, device, {}, DeviceWindow{0, 0x110000});
  bus.AddDevice(0x30000000000, 0x1000, device, {}, DeviceWindow{1, 0});
  bus.Write(0x94190088, 4, 1);
  bus.Read(0x94110004, 4);
  bus.Read(0x30000000010, 4);
  ASSERT_EQ(device.log.size(), 2u) << "region 1 does not reach Read";
  EXPECT_EQ(device.log[0].address, 0x190088u);
  EXPECT_EQ(device.log[1].address, 0x110004u);
  // All three accesses came through the region calls, though just two went on to Read or Write.
  EXPECT_THAT(device.regions, ElementsAre(0u, 0u, 1u));
  // The device has no region 1 of its own: the fault is its, at the
  // absolute address.
  ASSERT_EQ(machine.faults().All().size(), 1u);
  EXPECT_EQ(machine.faults().All()[0].source, "recorder");
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice, 0x30000000010), 1u);
}

// A device knows its offsets, while the fault log wants bus addresses. During a bus access the
// address is the one accessed; outside one, the offset is looked up in the device's windows.
TEST_F(AddressSpaceTest, DeviceMisuseCarriesTheAbsoluteAddress) {
  RegisterFile regs(machine, "regs");
  regs.Define(0x0, 4);
  bus.AddDevice(0x94110000, 4, regs, {}, DeviceWindow{0, 0x0});
  bus.AddDevice(0x94190088, 4, regs, {}, DeviceWindow{0, 0x190088});
  // In a bus access: where the access reached the device.
  bus.Read(0x9419008A, 2);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice, 0x9419008A), 1u);
  // On the model's own time: where a window shows the offset; outside any
  // window, the offset.
  regs.Misuse(0x190088, 4, true, 0, "late");
  // Offset 0x190088 is the start of the second window, hence its base address 0x94190088.
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice, 0x94190088), 1u);
  regs.Misuse(0x500, 4, true, 0, "nowhere");
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice, 0x500), 1u);
}

TEST_F(AddressSpaceTest, UnmappedAccessIsAFaultAndReadsAllOnes) {
  EXPECT_EQ(bus.Read(0x80000000, 4), 0xFFFFFFFFu);
  bus.Write(0x80000010, 1, 0x5A);
  ASSERT_EQ(machine.faults().All().size(), 2u);
  const Fault& read = machine.faults().All()[0];
  EXPECT_EQ(read.kind, FaultKind::kUnmappedAccess);
  EXPECT_EQ(read.access.address, 0x80000000u);
  EXPECT_EQ(read.access.width, 4);
  EXPECT_EQ(read.access.kind, AccessKind::kRead);
  const Fault& write = machine.faults().All()[1];
  EXPECT_EQ(write.access.kind, AccessKind::kWrite);
  EXPECT_EQ(write.access.value, 0x5Au);
  EXPECT_EQ(machine.faults().Take(FaultKind::kUnmappedAccess), 2u);
}

// The access covers 0x44000FFE to 0x44001001, two bytes past the region. It is refused whole, with
// no partial read, and the fault carries the address where it starts.
TEST_F(AddressSpaceTest, AccessRunningOverARegionEndIsAFault) {
  bus.AddRam(0x44000000, 0x1000, "pcc");
  EXPECT_EQ(bus.Read(0x44000FFE, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine.faults().Take(FaultKind::kCrossingAccess, 0x44000FFE), 1u);
}

// An alias swaps its own base for the target's and the lookup begins again, so 0x90000C28 becomes
// 0x91000C28 and then 0x4F000C28. The device behind the first alias still sees a plain offset,
// 0x40.
TEST_F(AddressSpaceTest, AliasesReachTheirTarget) {
  RecordingDevice device(machine);
  bus.AddDevice(0x201000000, 0x10000, device);
  bus.AddRam(0x4F000000, 0x1000, "gate");
  // A socket-relative window onto the device, and a chain of two aliases
  // onto RAM.
  bus.AddAlias(0x200201000000, 0x10000, 0x201000000, "socket 1 view");
  // Its target is not mapped until the next line, so aliases may be added before what they point
  // to.
  bus.AddAlias(0x90000000, 0x1000, 0x91000000, "outer");
  bus.AddAlias(0x91000000, 0x1000, 0x4F000000, "inner");

  bus.Write(0x200201000040, 4, 7);
  ASSERT_EQ(device.log.size(), 1u);
  EXPECT_EQ(device.log[0].address, 0x40u);

  bus.Write(0x90000C28, 4, 0x55);
  EXPECT_EQ(bus.Read(0x4F000C28, 4), 0x55u);
  EXPECT_EQ(bus.RamPointer(0x90000C28, 4), bus.RamPointer(0x4F000C28, 4));
}

// Each alias leads to the other, so no lookup ever ends at real memory. The bus has to give up and
// treat the address as unmapped, with one fault for the one read.
TEST_F(AddressSpaceTest, AliasLoopFaultsInsteadOfHanging) {
  bus.AddAlias(0xA0000000, 0x1000, 0xA1000000, "a");
  bus.AddAlias(0xA1000000, 0x1000, 0xA0000000, "b");
  EXPECT_EQ(bus.Read(0xA0000000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine.faults().Take(FaultKind::kUnmappedAccess), 1u);
}

TEST_F(AddressSpaceTest, OverlappingOrLowArenaRegionsAreRejected) {
  bus.AddRam(0x44000000, 0x10000, "pcc");
  // The new region would start in the last page of the first, which runs to 0x44010000.
  EXPECT_THROW(bus.AddRam(0x4400F000, 0x2000, "overlap"), std::logic_error);
  // The low arena belongs to the memory registry, which hands out blocks there; a fixed region
  // could collide with them.
  EXPECT_THROW(bus.AddRam(MemoryRegistry::LowArenaBase(), 0x1000, "arena"), std::logic_error);
  bus.Remove(0x44000000);
  EXPECT_NO_THROW(bus.AddRam(0x4400F000, 0x2000, "now free"));
}

// No region is added: the bus finds the buffer through the memory registry, using the host
// pointer's own value as the address. Both sides then share the same bytes.
TEST_F(AddressSpaceTest, AllocatedMemoryIsReachableAtItsHostAddress) {
  auto* buffer = static_cast<uint32_t*>(machine.memory().Allocate(64, 8, ~0ull, 1, "pool"));
  ASSERT_NE(buffer, nullptr);
  uint64_t address = reinterpret_cast<uint64_t>(buffer);
  bus.Write(address + 4, 4, 0xCAFEF00D);
  EXPECT_EQ(buffer[1], 0xCAFEF00Du);
  EXPECT_EQ(bus.Read(address + 4, 4), 0xCAFEF00Du);
  // The last bytes are inside; one byte more runs off the allocation.
  bus.Read(address + 60, 4);
  EXPECT_TRUE(machine.faults().Empty());
  bus.Read(address + 62, 4);
  EXPECT_EQ(machine.faults().Take(FaultKind::kCrossingAccess), 1u);
  machine.memory().Free(buffer, "test");
}

TEST_F(AddressSpaceTest, DmaReachesRamAndAllocationsOnly) {
  bus.AddRam(0x4EF00000, 0x10000, "rank margin");
  const char text[] = "margins";
  // sizeof counts the terminating zero, so 8 bytes travel and the copy read back is a complete
  // string.
  EXPECT_TRUE(bus.DmaWrite(0x4EF00010, text, sizeof(text), "mu"));
  char back[sizeof(text)] = {};
  EXPECT_TRUE(bus.DmaRead(0x4EF00010, back, sizeof(back), "mu"));
  EXPECT_STREQ(back, "margins");

  uint8_t bytes[4];
  EXPECT_FALSE(bus.DmaRead(0x12345000000, bytes, sizeof(bytes), "sas"));
  // A failed DMA read overwrites the caller's buffer with ones, so stale or uninitialised bytes
  // are not mistaken for data.
  EXPECT_EQ(bytes[0], 0xFF);
  ASSERT_EQ(machine.faults().All().size(), 1u);
  EXPECT_EQ(machine.faults().All()[0].source, "sas");
  EXPECT_EQ(machine.faults().Take(FaultKind::kBadDma), 1u);
}

TEST_F(AddressSpaceTest, TraceRecordsFilteredAccessesInOrder) {
  RegisterFile regs(machine, "regs");
  // The accesses below need registers behind them, or the register file would log device faults.
  regs.Define(0x0, 1);
  regs.Define(0x1, 1);
  regs.Define(0x3, 1);
  bus.AddDevice(0x80000000, 0x100, regs);
  // Takes the first and last address and the kind to keep. It stays active for as long as the
  // returned object lives.
  auto writes = machine.trace().Start({0x80000000, 0x800000FF, AccessKind::kWrite});
  {
    // A second, unfiltered trace runs beside the first. Leaving the block ends it and must not
    // disturb the writes trace, which still picks up the write that follows.
    auto everything = machine.trace().Start();
    bus.Write(0x80000003, 1, 0x2);
    bus.Read(0x80000001, 1);
    bus.Write(0x80000000, 1, 0x1);
    EXPECT_EQ(everything->Accesses().size(), 3u);
  }
  bus.Write(0x80000001, 1, 0x9);
  std::vector<uint64_t> addresses;
  for (const auto& a : writes->Accesses()) addresses.push_back(a.address);
  EXPECT_THAT(addresses, ElementsAre(0x80000003u, 0x80000000u, 0x80000001u));
  EXPECT_EQ(writes->Reads().size(), 0u);
}

}  // namespace
}  // namespace host
