// The newer generation's rate table and parameter sets (BrakTables.h).

#include "BrakTables.h"

#include "BrakSerdes.h"

namespace {

// Holds the PLL and lane field values for each rate, and the parameter sets that give a macro's
// PLLs and lanes their rates. The bring-up picks one set, through BrakModeSet for a mode other
// than 0 or BrakRateSet for Mode 0, and the rates in it later lead through BrakRateRow to the
// field values. Everything is built at compile time and handed out as pointers to constant data,
// with NULL for arguments out of range.
constexpr BRAK_RATE_ROW mRateTable[] = {
    // Rate P14 P65 T  P109 P1310 P1211 P84 P30 P9 P32 P10 U  Wd
    {9, 0, 0, 2, 1, 1, 1, 9, 8, 0, 1, 1, 2, 1},
    {10, 0, 0, 0, 1, 0, 1, 7, 6, 1, 0, 1, 0, 1},
    {11, 0, 0, 0, 1, 0, 1, 9, 8, 1, 0, 1, 0, 1},
    {12, 0, 0, 0, 1, 0, 2, 6, 5, 1, 0, 1, 0, 1},
    {13, 0, 0, 0, 0, 0, 1, 12, 11, 1, 0, 1, 0, 1},
    {14, 0, 0, 0, 0, 0, 1, 13, 12, 1, 0, 1, 0, 1},
    {15, 0, 0, 0, 0, 0, 1, 14, 13, 1, 0, 1, 0, 0},
    {16, 1, 0, 3, 1, 1, 1, 6, 2, 1, 0, 0, 2, 1},
    {17, 1, 0, 0, 1, 1, 1, 6, 3, 1, 0, 0, 0, 3},
    {18, 1, 2, 0, 0, 0, 2, 10, 9, 1, 0, 1, 0, 0},
};

// Evaluated by the compiler: BrakRateRow finds a row by subtraction alone, so a missing, extra or
// misplaced row has to stop the build.
constexpr bool RowsInRateOrder() {
  for (UINT32 Index = 0; Index < ARRAY_SIZE(mRateTable); Index++) {
    if (mRateTable[Index].Rate != BRAK_FIRST_RATE + Index) {
      return false;
    }
  }
  return ARRAY_SIZE(mRateTable) == BRAK_LAST_RATE - BRAK_FIRST_RATE + 1;
}
static_assert(RowsInRateOrder(), "row n of the rate table is rate 9 + n");

// A set whose lanes all run at one rate with one flag.
constexpr BRAK_PARAMETER_SET UniformSet(UINT32 Lanes, UINT32 Pll0, UINT32 Pll1, UINT32 LaneRate, UINT32 Extra) {
  // The empty braces zero every pair, so in a four-lane set the pairs of lanes 4 to 7 keep rate 0,
  // which BrakRateRow refuses.
  BRAK_PARAMETER_SET Set = {BRAK_SET_FIRST_LANE + Lanes, {}};
  Set.Pair[BRAK_SET_PLL0] = {Pll0, 0};
  Set.Pair[BRAK_SET_PLL1] = {Pll1, 0};
  for (UINT32 Lane = 0; Lane < Lanes; Lane++) {
    Set.Pair[BRAK_SET_FIRST_LANE + Lane] = {LaneRate, Extra};
  }
  return Set;
}

// Macro 2 has eight lanes, macro 3 four.
constexpr BRAK_PARAMETER_SET Macro2Fast = UniformSet(8, 17, 18, 18, 1);
constexpr BRAK_PARAMETER_SET Macro2Slow = UniformSet(8, 16, 17, 16, 0);
constexpr BRAK_PARAMETER_SET Macro3Fast = UniformSet(4, 17, 18, 18, 1);
constexpr BRAK_PARAMETER_SET Macro3Slow = UniformSet(4, 16, 17, 16, 0);

// By macro (2, 3), socket, and A then B.
constexpr BRAK_PARAMETER_SET mModeSets[2][4][2] = {
    {{Macro2Fast, Macro2Slow}, {Macro2Fast, Macro2Slow}, {Macro2Slow, Macro2Slow}, {Macro2Slow, Macro2Slow}},
    {{Macro3Fast, Macro3Slow}, {Macro3Fast, Macro3Slow}, {Macro3Slow, Macro3Slow}, {Macro3Slow, Macro3Slow}},
};
constexpr UINT32 mFirstModeSetMacro = 2;

// These sets fill eight lanes; the bring-up reads only the pairs of lanes in the macro's lane
// order.
constexpr BRAK_PARAMETER_SET mRateSets[] = {
    UniformSet(8, 9, 9, 9, 0),    UniformSet(8, 10, 10, 10, 0), UniformSet(8, 11, 11, 11, 0),
    UniformSet(8, 12, 12, 12, 0), UniformSet(8, 13, 13, 13, 0), UniformSet(8, 14, 14, 14, 0),
    UniformSet(8, 15, 15, 15, 0),
};
// Checks the number of sets, not their order, which must be kept by hand.
static_assert(ARRAY_SIZE(mRateSets) == BRAK_LAST_MODE0_RATE - BRAK_FIRST_MODE0_RATE + 1,
              "one set for each rate Mode 0 takes");

}  // namespace

CONST BRAK_RATE_ROW *BrakRateRow(IN UINT32 Rate) {
  if (Rate < BRAK_FIRST_RATE || Rate > BRAK_LAST_RATE) {
    return NULL;
  }
  return &mRateTable[Rate - BRAK_FIRST_RATE];
}

CONST BRAK_PARAMETER_SET *BrakModeSet(IN UINT32 Socket, IN UINT32 Macro, IN BOOLEAN SetA) {
  // Macro is unsigned, so without the lower bound macros 0 and 1 would wrap to a huge index below.
  if (Macro < mFirstModeSetMacro || Macro >= mFirstModeSetMacro + ARRAY_SIZE(mModeSets) ||
      Socket >= ARRAY_SIZE(mModeSets[0])) {
    return NULL;
  }
  // Macro 3 on socket 1 with SetA reads [1][1][0], Macro3Fast. On sockets 2 and 3 both choices
  // give the slow set.
  return &mModeSets[Macro - mFirstModeSetMacro][Socket][SetA ? 0 : 1];
}

CONST BRAK_PARAMETER_SET *BrakRateSet(IN UINT32 Rate) {
  if (Rate < BRAK_FIRST_MODE0_RATE || Rate > BRAK_LAST_MODE0_RATE) {
    return NULL;
  }
  // Rate 12 gives index 3, the set with both PLLs and all lanes at 12.
  return &mRateSets[Rate - BRAK_FIRST_MODE0_RATE];
}
