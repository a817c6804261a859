/*
 * Checks through firmware's own MMIO calls that words set in a socket's register file appear at
 * their bus addresses and reject writes.
 */
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include "Host/Devices/L3TagBist/L3TagBist.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class L3TagBistTest : public testing::MachineTest {};

TEST_F(L3TagBistTest, EachClusterWordSitsAtItsDieAndSocketAndIsReadOnly) {
  RegisterFile& socket1 = AddL3TagBist(machine, 1);
  socket1.Set(L3TagBist::Offset(3, 2, 1), 0x00FF0001);
  socket1.Set(L3TagBist::Offset(1, 7, 0), 0x7FFF);

  // (1 << 45) + die base + cluster offset + 0x4F0 / 0x4F4.
  EXPECT_EQ(MmioRead32(0x2000901A04F4), 0x00FF0001u);
  // 0x200000000000 + 0x98000000 for die 1 + 0x1F0000 for cluster 7 + 0x4F0 for word 0.
  EXPECT_EQ(MmioRead32(0x2000981F04F0), 0x7FFFu);
  EXPECT_EQ(MmioRead32(0x2000981F04F4), 0u);
  EXPECT_EQ(memory_map::L3TagBistWords(1, 3, 2).base, 0x2000901A04F0u);

  MmioWrite32(0x2000901A04F4, 0);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice, 0x2000901A04F4), 1u);
  EXPECT_EQ(MmioRead32(0x2000901A04F4), 0x00FF0001u);
  EXPECT_EQ(MmioRead16(0x2000901A04F4), 0xFFFFu) << "refused by the window's rules";
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u);
  // The same die and cluster without the 1 << 45 of socket 1, so it falls in socket 0's range.
  MmioRead32(0x901A04F0);
  EXPECT_EQ(machine.faults().Take(FaultKind::kUnmappedAccess), 1u) << "socket 0 was not added";
}

}  // namespace
}  // namespace host
