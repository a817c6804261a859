// The controller's registers in the log, after a command failed or timed
// out: the global registers and one phy's.

#include <Library/IoLib.h>

#include "VerdoCommand.h"
#include "VerdoRegisters.h"

// Prints chosen controller registers to the debug log. Two offset tables, one relative to the
// card's register base and one to a phy's window, feed a shared printer that reads each register
// as it prints it. The two entry points check the card, and the phy number where there is one,
// before any register is touched.
#define VERDO_DUMP_PER_LINE 8

STATIC CONST UINT16 mGlobalDumpRegs[] = {
    0x0,   0x20,  0x24,  0x28,  0x30,  0x44,  0x58,  0x5C,  0x60,   0x64,   0x68,   0x84,   0x88,
    0x90,  0x94,  0x9C,  0xA0,  0xA4,  0xA8,  0xAC,  0xB0,  0xBC,   0xC0,   0xD4,   0xD8,   0x104,
    0x148, 0x154, 0x19C, 0x1A0, 0x1A4, 0x1A8, 0x1AC, 0x1B0, 0x1B4,  0x1B8,  0x1BC,  0x1C0,  0x1C4,
    0x1C8, 0x1CC, 0x1D0, 0x1D4, 0x1D8, 0x1E8, 0x1EC, 0x238, 0x248,  0x268,  0x26C,  0x270,  0xC80,
    0xC90, 0x4E8, 0x4EC, 0x4F0, 0xC84, 0xC88, 0xE04, 0x1000, 0x1004, 0x1040, 0x1070};
static_assert(sizeof(mGlobalDumpRegs) / sizeof(mGlobalDumpRegs[0]) == 63, "63 global registers");

// Offsets in the phy's window (0x2000 + 0x400 n).
STATIC CONST UINT16 mPhyDumpRegs[] = {
    0x0,   0x4,   0x8,   0x14,  0x84,  0x90,  0x94,  0x98,  0x9C,  0xA0,  0xA4,  0xA8,
    0xAC,  0xB0,  0xB4,  0xB8,  0xC4,  0xFC,  0x120, 0x124, 0x130, 0x134, 0x138, 0x13C,
    0x1B4, 0x1B8, 0x1BC, 0x1C0, 0x1C4, 0x1C8, 0x1CC, 0x1D0, 0x2A4, 0x2B0, 0x2B4, 0x2B8,
    0x2BC, 0x2C0, 0x2C4, 0x2D0, 0x2E8, 0x304, 0x380, 0x384, 0x390, 0x394, 0x398};
static_assert(sizeof(mPhyDumpRegs) / sizeof(mPhyDumpRegs[0]) == 47, "47 phy registers");

STATIC VOID VerdoDumpRegs(IN CONST CHAR8 *Title, IN UINT64 Base, IN CONST UINT16 *Offsets,
                          IN UINT32 Count) {
  DEBUG((DEBUG_ERROR, "%a", Title));
  for (UINT32 Index = 0; Index < Count; Index++) {
    // The read is an argument of DEBUG, so where debug printing is disabled the register is not
    // read either. The engine's own print level does not filter these lines.
    DEBUG((DEBUG_ERROR, "[%x]=%x ", Offsets[Index], MmioRead32(Base + Offsets[Index])));
    if ((Index + 1) % VERDO_DUMP_PER_LINE == 0) DEBUG((DEBUG_ERROR, "\n"));
  }
  // Ends a partly filled last line; a full one has already been ended in the loop. The 63 global
  // registers make seven full lines and one of seven.
  if (Count % VERDO_DUMP_PER_LINE != 0) DEBUG((DEBUG_ERROR, "\n"));
}

VOID EFIAPI DumpGlobalReg(IN VERDO_CARD *Card) {
  if (Card == NULL || Card->ulRegBase == 0) return;
  VerdoDumpRegs("DumpGlobalReg:\n", Card->ulRegBase, mGlobalDumpRegs,
                sizeof(mGlobalDumpRegs) / sizeof(mGlobalDumpRegs[0]));
}

// A phy number above 7 is refused, as its base would lie past the last phy's window. The largest
// offset in the table, 0x398, stays inside the 0x400 bytes of one window.
VOID EFIAPI DumpPhyReg(IN VERDO_CARD *Card, IN UINT32 PhyId) {
  if (Card == NULL || Card->ulRegBase == 0 || PhyId >= VERDO_MAX_PHY_NUM) return;
  VerdoDumpRegs("DumpPhyReg:\n", Card->ulRegBase + VERDO_PHY_REG(PhyId, VERDO_PHY_BASE), mPhyDumpRegs,
                sizeof(mPhyDumpRegs) / sizeof(mPhyDumpRegs[0]));
}
