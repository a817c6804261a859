// The topology answers of the board access library for the block contents
// the earlier stages can leave, and the block accessors under them.

#include <Library/BoardAccessLib.h>

#include <gtest/gtest.h>

#include <cstring>

#include "Host/Machine/MemoryMap.h"
#include "Host/Machine/RegisterFile.h"
#include "Host/Testing/MachineTest.h"

namespace {

// Places chosen values in a modelled boot configuration block and checks what the library
// concludes about sockets, nodes, CPU kind and address bases. Setup goes straight to the modelled
// memory, so the library's own accessors are tested against it and not against themselves. Fields
// that a test leaves alone keep their earlier contents, which is why the topology table rewrites
// all four of its fields per row. The last tests cover the accessors' limits and a block that is
// not mapped at all.
class BoardAccessTest : public host::testing::MachineTest {
 protected:
  void PutBlock(UINT32 Offset, const void* Bytes, size_t Length) {
    block.Write(BOOT_CONFIG_BLOCK_BASE + Offset, Bytes, Length);
  }
  // Type is deduced from the field and the value alike, so both must have the same type; a bare
  // 'Z' for a UINT8 field would not compile.
  template <typename Type>
  void Put(BOOT_CONFIG_FIELD<Type> Field, Type Value) {
    PutBlock(Field.Offset, &Value, sizeof(Value));
  }
  // Reads the modelled memory directly, to check what the library's write functions stored.
  template <typename Type>
  Type Raw(UINT32 Offset) {
    Type Value;
    block.Read(BOOT_CONFIG_BLOCK_BASE + Offset, &Value, sizeof(Value));
    return Value;
  }

  host::RamRegion& block =
      machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE, "boot configuration block");
};

// Sockets 0..7 for which Query answers TRUE, as a bit mask.
template <typename Query>
unsigned Mask(Query query) {
  unsigned mask = 0;
  for (UINT64 socket = 0; socket < 8; ++socket) mask |= query(socket) ? 1u << socket : 0u;
  return mask;
}

// A count word of 1, or 0 with marker 0x55, means a single socket, and letter and node map are
// then ignored. Otherwise 'U' gives 3 and 'Z' gives 4 ahead of the word's low byte, and a count of
// 0 falls back to 2. Labels ignore the letter and use the whole word, hence 0x102. Node presence
// follows the map, except that socket 0 is reported even when its bit is clear: map 0x04 gives
// 0x05.
TEST_F(BoardAccessTest, SocketTopologyFromTheBlock) {
  struct Case {
    const char* what;
    UINT32 count_word;
    UINT8 single_marker;
    UINT8 letter;
    UINT8 node_map;
    bool multi;
    UINT32 sockets;
    UINT32 label_sockets;
    unsigned present;       // IsSocketPresent, sockets 0..7
    unsigned node_present;  // IsSocketNodePresent, sockets 0..7
  } const cases[] = {
      {"word 0, single marker", 0, 0x55, 0, 0xFF, false, 1, 1, 0x01, 0x01},
      {"word 0, other marker, Z", 0, 0xAA, 'Z', 0x0E, true, 4, 2, 0x0F, 0x0F},
      {"letter wins over the word", 2, 0, 'U', 0x07, true, 3, 2, 0x07, 0x07},
      {"low byte of the word", 0x102, 0, 0, 0x03, true, 2, 0x102, 0x03, 0x03},
      {"word 1 ignores the marker", 1, 0xAA, 'Z', 0xFF, false, 1, 1, 0x01, 0x01},
      {"node map 0x04", 2, 0, 0, 0x04, true, 2, 2, 0x03, 0x05},
      {"node map bit 7", 4, 0, 0, 0x80, true, 4, 4, 0x0F, 0x81},
      {"multi-socket with no count", 0, 0, 0, 0x00, true, 2, 2, 0x03, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(BootConfigSocketCount, c.count_word);
    Put(BootConfigSingleSocketMarker, c.single_marker);
    Put(BootConfigSocketCountLetter, c.letter);
    Put(BootConfigSocketNodeMap, c.node_map);
    EXPECT_EQ(IsMultiSocket(), c.multi ? TRUE : FALSE);
    EXPECT_EQ(GetSocketNum(), c.sockets);
    EXPECT_EQ(GetSocketNumForLabels(), c.label_sockets);
    EXPECT_EQ(Mask(IsSocketPresent), c.present);
    EXPECT_EQ(Mask(IsSocketNodePresent), c.node_present);
    // Socket numbers past the 8-bit map must be refused before they serve as a shift count, since
    // shifting a 64-bit value by 64 or more is undefined.
    for (UINT64 socket : {UINT64{8}, UINT64{63}, UINT64{64}, MAX_UINT64}) {
      EXPECT_FALSE(IsSocketNodePresent(socket)) << socket;
      EXPECT_FALSE(IsSocketPresent(socket)) << socket;
    }
  }
}

// The whole word is compared: 0x104 is not type 4 although its low byte is 4. Kinds 1 and 4 are
// the ones here that are not standard.
TEST_F(BoardAccessTest, CpuKind) {
  struct Case {
    UINT32 kind;
    bool type4;
    bool standard;
  } const cases[] = {
      {0, false, true}, {1, false, false}, {2, false, true},
      {3, false, true}, {4, true, false},  {0x104, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Put(BootConfigCpuKind, c.kind);
    EXPECT_EQ(IsCpuType4(), c.type4 ? TRUE : FALSE);
    EXPECT_EQ(IsCpuTypeStandard(), c.standard ? TRUE : FALSE);
  }
}

// The low two bits of a die ID are the die and the next two the socket, so 0xC is die 0 of socket
// 3. Only die 0 has a system base; 0x7, die 3 of socket 1, has none.
TEST_F(BoardAccessTest, SocketAndDieBases) {
  EXPECT_EQ(GetSocketBase(0), 0u);
  EXPECT_EQ(GetSocketBase(1), 0x200000000000u);
  EXPECT_EQ(GetSocketBase(3), 0x600000000000u);
  struct Case {
    UINT32 die_id;
    UINT64 base;
  } const cases[] = {
      {0x0, 0x201000000},
      {0x4, 0x201000000 + 0x200000000000},
      {0xC, 0x201000000 + 0x600000000000},
      {0x1, DIE_SYSTEM_BASE_NONE},
      {0x2, DIE_SYSTEM_BASE_NONE},
      {0x7, DIE_SYSTEM_BASE_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDieSysBase(c.die_id), c.base) << "die id " << c.die_id;
  }
}

// Dies 0, 1 and 3 have a base and die 2 has none on any socket tried. 0xB is die 3 of socket 2, so
// it adds 0x400000000000.
TEST_F(BoardAccessTest, DieBasesOfTheClusterRegisters) {
  struct Case {
    UINT32 die_id;
    UINT64 base;
  } const cases[] = {
      {0x0, 0x200000000},
      {0x1, 0x98000000},
      {0x2, DIE_BASE_NONE},
      {0x3, 0x90000000},
      {0x5, 0x98000000 + 0x200000000000},
      {0xB, 0x90000000 + 0x400000000000},
      {0xC, 0x200000000 + 0x600000000000},
      {0x6, DIE_BASE_NONE},
      {0xE, DIE_BASE_NONE},
      {0x13, 0x90000000},  // bits above the socket's are not looked at
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDieBase(c.die_id), c.base) << "die id " << c.die_id;
  }
}

TEST_F(BoardAccessTest, SocketVersionBitIsBit23OfEachSocketsRegister) {
  // One register file, each socket's register a window of its own.
  host::RegisterFile regs(machine, "socket version");
  // Socket 0 has bit 23 alone and socket 2 every bit but that one, so reading a neighbouring bit
  // gives a wrong answer. The result must be 0 or 1, not the bit in its place.
  const uint64_t values[4] = {1u << 23, 0, 0xFF7FFFFF, 0xFFFFFFFF};
  for (UINT32 socket = 0; socket < 4; ++socket) {
    host::memory_map::Window window =
        host::memory_map::InSocket(host::memory_map::kSocketVersionRegister, socket);
    regs.Define(socket * 4, 4, values[socket]);
    machine.bus().AddDevice(window.base, window.size, regs, {},
                            host::DeviceWindow{0, socket * 4});
  }
  EXPECT_EQ(GetSocketVersionBit(0), 1u);
  EXPECT_EQ(GetSocketVersionBit(1), 0u);
  EXPECT_EQ(GetSocketVersionBit(2), 0u);
  EXPECT_EQ(GetSocketVersionBit(3), 1u);
}

TEST_F(BoardAccessTest, FieldsAreReadAfreshAtTheirWidth) {
  const UINT8 count[4] = {0x02, 0x01, 0x00, 0x00};
  PutBlock(BootConfigSocketCount.Offset, count, sizeof(count));
  EXPECT_EQ(BootConfigRead(BootConfigSocketCount), 0x102u) << "little-endian";
  EXPECT_EQ(GetSocketNum(), 2u);
  Put(BootConfigSocketCountLetter, UINT8{'Z'});
  EXPECT_EQ(GetSocketNum(), 4u) << "a later write is seen at once";

  BootConfigWrite(BootConfigNicDisable, UINT8{0x05});
  EXPECT_EQ(Raw<UINT8>(BootConfigNicDisable.Offset), 0x05);
  EXPECT_EQ(Raw<UINT8>(BootConfigNicDisable.Offset + 1), 0x00) << "one byte written";
  BootConfigWrite(BootConfigDebugForce, UINT32{0xA1B2C3D4});
  EXPECT_EQ(Raw<UINT32>(BootConfigDebugForce.Offset), 0xA1B2C3D4u);

  // Run-time offsets that are misaligned or leave the block do nothing.
  Put(BootConfigSocketCount, UINT32{0x11223344});
  EXPECT_EQ(BootConfigReadAt<UINT32>(BootConfigSocketCount.Offset + 1), 0u);
  EXPECT_EQ(BootConfigReadAt<UINT16>(BOOT_CONFIG_BLOCK_SIZE - 1), 0u);
  EXPECT_EQ(BootConfigReadAt<UINT8>(BOOT_CONFIG_BLOCK_SIZE - 1), 0u);
  BootConfigWriteAt<UINT8>(BOOT_CONFIG_BLOCK_SIZE, 0xAA);
  // Adding the width of 4 to this offset wraps to 0, so a range check made by plain addition would
  // let the write through.
  BootConfigWriteAt<UINT32>(MAX_UINTN - 3, 0xAAAAAAAA);
  // An aligned offset inside a field is allowed. This reads the upper half of the little-endian
  // count word 0x11223344, which also shows that the refused writes left it alone.
  EXPECT_EQ(BootConfigReadAt<UINT16>(0x1172), 0x1122u);
}

TEST_F(BoardAccessTest, AnUnmappedBlockReadsAsZero) {
  machine.bus().Remove(BOOT_CONFIG_BLOCK_BASE);
  EXPECT_EQ(BootConfigRead(BootConfigSocketCount), 0u);
  BootConfigWrite(BootConfigNicDisable, UINT8{1});
  EXPECT_EQ(IsMultiSocket(), TRUE) << "count 0 and no single-socket marker";
  // One fault each for the read and the write, and at least one more from IsMultiSocket, which may
  // read several fields.
  EXPECT_GE(machine.faults().Take(host::FaultKind::kUnmappedFixedArea), 3u);
}

}  // namespace
