// The newer generation's data: the rate table that feeds the PLL words and
// the lane set-up, and the parameter sets that give each PLL and lane its
// rate. Private to the newer generation's sources.

#pragma once

#include <Uefi.h>

// One row of the rate table.
struct BRAK_RATE_ROW {
  UINT32 Rate;
  UINT32 P14;    // PLL0: R(0) bit 14; PLL1: R(6) bit 15
  UINT32 P65;    // PLL0: R(2) bits 6:5; PLL1: R(6) bits 14:13
  UINT32 T;      // lane set-up: D(L, 0x98) and D(L, 0x04) bits 12:10, and the equaliser
  UINT32 P109;   // R(0) / R(6) bits 10:9
  UINT32 P1310;  // R(2) / R(8) bits 13:10
  UINT32 P1211;  // R(0) / R(6) bits 12:11
  UINT32 P84;    // R(0) / R(6) bits 8:4
  UINT32 P30;    // R(0) / R(6) bits 3:0
  UINT32 P9;     // R(2) / R(8) bit 9
  UINT32 P32;    // R(2) / R(8) bits 3:2
  UINT32 P10;    // R(2) / R(8) bits 1:0
  UINT32 U;      // lane set-up: D(L, 0x98) and D(L, 0x04) bits 14:13
  UINT32 Wd;     // lane set-up: D(L, 0x80) bits 4:3 for rates 17 and 18
};

// The row of Rate; NULL for a rate outside 9..18.
CONST BRAK_RATE_ROW *BrakRateRow(IN UINT32 Rate);

// A rate and its bit-14 flag (the lanes' D(L, 0x100) bit 14).
struct BRAK_PAIR {
  UINT32 Rate;
  UINT32 Extra;
};

// Pair 0 is PLL0's rate, pair 1 PLL1's, pair 2 + n lane n's; a four-lane
// macro's set has six pairs.
#define BRAK_SET_PLL0 0
#define BRAK_SET_PLL1 1
#define BRAK_SET_FIRST_LANE 2
#define BRAK_SET_MAX_PAIRS 10

struct BRAK_PARAMETER_SET {
  UINT32 Pairs;
  BRAK_PAIR Pair[BRAK_SET_MAX_PAIRS];
};

// The set of macro 2 or 3 for a mode other than 0, A or B, for the socket;
// NULL for another macro or socket.
CONST BRAK_PARAMETER_SET *BrakModeSet(IN UINT32 Socket, IN UINT32 Macro, IN BOOLEAN SetA);

// The set for Mode 0 at Rate (9 to 15); NULL for another rate.
CONST BRAK_PARAMETER_SET *BrakRateSet(IN UINT32 Rate);
