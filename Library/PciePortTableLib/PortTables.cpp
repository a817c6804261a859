// The built-in port tables and their choice by the Setup lane-split bytes.

#include <Uefi.h>

#include <Library/PciePortTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include <array>

namespace {

// One fixed size lets lists of different lengths share a type, so the group functions can return a
// reference to whichever table they choose.
typedef std::array<PCIE_PORT_TABLE_ENTRY, PCIE_PORT_TABLE_ENTRIES> PORT_TABLE;

constexpr UINT8 On = 1;
constexpr UINT8 Off = 0;

// The listed entries, then PCIE_PORT_TABLE_END up to the table's size.
template <UINTN Count>
constexpr PORT_TABLE MakeTable(const PCIE_PORT_TABLE_ENTRY (&Listed)[Count]) {
  // A list that outgrows the table stops the build instead of being cut short.
  static_assert(Count <= PCIE_PORT_TABLE_ENTRIES);
  PORT_TABLE Table{};
  for (UINTN Index = 0; Index < PCIE_PORT_TABLE_ENTRIES; Index++) {
    // The filler matters: a zeroed entry would name port 0, and Apply, where the last match wins,
    // would then overwrite port 0's result with zeros.
    Table[Index] = Index < Count ? Listed[Index]
                                 : PCIE_PORT_TABLE_ENTRY{PCIE_PORT_TABLE_END, Off, PCIE_WIDTH_NONE};
  }
  return Table;
}

// Group A: the ports of macros 5 and 6 and the x4 port on macro 9.
// Quilan6Config 1: two x4 links on macro 6.
constexpr PCIE_PORT_TABLE_ENTRY mQuilan6SplitListed[] = {
    {0, On, PCIE_WIDTH_X2},  {1, On, PCIE_WIDTH_X2},    {2, On, PCIE_WIDTH_X2},
    {3, On, PCIE_WIDTH_X2},  {4, On, PCIE_WIDTH_X4},    {6, On, PCIE_WIDTH_X4},
    {18, On, PCIE_WIDTH_X4}, {5, Off, PCIE_WIDTH_NONE}, {7, Off, PCIE_WIDTH_NONE},
    {19, Off, PCIE_WIDTH_NONE}};
// Any other value: one x8 link on macro 6.
constexpr PCIE_PORT_TABLE_ENTRY mQuilan6WholeListed[] = {
    {0, On, PCIE_WIDTH_X2},     {1, On, PCIE_WIDTH_X2},     {2, On, PCIE_WIDTH_X2},
    {3, On, PCIE_WIDTH_X2},     {4, On, PCIE_WIDTH_X8},     {18, On, PCIE_WIDTH_X4},
    {5, Off, PCIE_WIDTH_NONE},  {6, Off, PCIE_WIDTH_NONE},  {7, Off, PCIE_WIDTH_NONE},
    {19, Off, PCIE_WIDTH_NONE}};

// Group B: the ports of the x16 group on macros 8, 7 and 10.
// Quilan8Config 1: two x8 links.
constexpr PCIE_PORT_TABLE_ENTRY mQuilan8TwoByEightListed[] = {
    {0, On, PCIE_WIDTH_X2},     {1, On, PCIE_WIDTH_X2},     {2, On, PCIE_WIDTH_X2},
    {3, On, PCIE_WIDTH_X2},     {8, On, PCIE_WIDTH_X8},     {12, On, PCIE_WIDTH_X8},
    {18, On, PCIE_WIDTH_X4},    {9, Off, PCIE_WIDTH_NONE},  {10, Off, PCIE_WIDTH_NONE},
    {11, Off, PCIE_WIDTH_NONE}, {13, Off, PCIE_WIDTH_NONE}, {14, Off, PCIE_WIDTH_NONE},
    {15, Off, PCIE_WIDTH_NONE}, {19, Off, PCIE_WIDTH_NONE}};
// Quilan8Config 2: four x4 links.
constexpr PCIE_PORT_TABLE_ENTRY mQuilan8FourByFourListed[] = {
    {0, On, PCIE_WIDTH_X2},     {1, On, PCIE_WIDTH_X2},     {2, On, PCIE_WIDTH_X2},
    {3, On, PCIE_WIDTH_X2},     {8, On, PCIE_WIDTH_X4},     {10, On, PCIE_WIDTH_X4},
    {12, On, PCIE_WIDTH_X4},    {14, On, PCIE_WIDTH_X4},    {18, On, PCIE_WIDTH_X4},
    {9, Off, PCIE_WIDTH_NONE},  {11, Off, PCIE_WIDTH_NONE}, {13, Off, PCIE_WIDTH_NONE},
    {15, Off, PCIE_WIDTH_NONE}, {19, Off, PCIE_WIDTH_NONE}};
// Any other value: one x16 link.
constexpr PCIE_PORT_TABLE_ENTRY mQuilan8WholeListed[] = {
    {0, On, PCIE_WIDTH_X2},     {1, On, PCIE_WIDTH_X2},     {2, On, PCIE_WIDTH_X2},
    {3, On, PCIE_WIDTH_X2},     {8, On, PCIE_WIDTH_X16},    {18, On, PCIE_WIDTH_X4},
    {9, Off, PCIE_WIDTH_NONE},  {10, Off, PCIE_WIDTH_NONE}, {11, Off, PCIE_WIDTH_NONE},
    {12, Off, PCIE_WIDTH_NONE}, {13, Off, PCIE_WIDTH_NONE}, {14, Off, PCIE_WIDTH_NONE},
    {15, Off, PCIE_WIDTH_NONE}, {19, Off, PCIE_WIDTH_NONE}};

// Group A lists ten entries and group B fourteen; MakeTable brings them to the same length at
// compile time.
constexpr PORT_TABLE mQuilan6Split = MakeTable(mQuilan6SplitListed);
constexpr PORT_TABLE mQuilan6Whole = MakeTable(mQuilan6WholeListed);
constexpr PORT_TABLE mQuilan8TwoByEight = MakeTable(mQuilan8TwoByEightListed);
constexpr PORT_TABLE mQuilan8FourByFour = MakeTable(mQuilan8FourByFourListed);
constexpr PORT_TABLE mQuilan8Whole = MakeTable(mQuilan8WholeListed);

constexpr UINT8 mQuilan6SplitValue = 1;
constexpr UINT8 mQuilan8TwoByEightValue = 1;
constexpr UINT8 mQuilan8FourByFourValue = 2;

// Only the value 1 splits macro 6. Any other, such as 0 or 7, gives port 4 the x8 link and turns
// port 6 off.
CONST PORT_TABLE &GroupATable(UINT8 Quilan6Config) {
  return Quilan6Config == mQuilan6SplitValue ? mQuilan6Split : mQuilan6Whole;
}

// Values other than 1 and 2, such as 0 or 9, fall to the single x16 link on port 8.
CONST PORT_TABLE &GroupBTable(UINT8 Quilan8Config) {
  switch (Quilan8Config) {
    case mQuilan8TwoByEightValue:
      return mQuilan8TwoByEight;
    case mQuilan8FourByFourValue:
      return mQuilan8FourByFour;
    default:
      return mQuilan8Whole;
  }
}

// Walks the whole table without stopping at a match. A port that is not listed leaves both outputs
// as they were, which is what lets two tables be applied one after the other.
VOID Apply(CONST PORT_TABLE &Table, UINT32 Port, UINT8 *Enabled, UINT32 *WidthCode) {
  for (CONST PCIE_PORT_TABLE_ENTRY &Entry : Table) {
    if (Entry.Port != Port) {
      continue;
    }
    *Enabled = Entry.Enabled;
    if (WidthCode != NULL) {
      *WidthCode = Entry.WidthCode;
    }
  }
}

}  // namespace

// Success means that Setup was read, not that the port was found. The listed ports all lie below
// 20, so a port of socket 1 returns EFI_SUCCESS with the outputs untouched; callers must set them
// beforehand, as GetPortEnabled does with 0.
EFI_STATUS EFIAPI GetPciePortCfgFromSetup(IN UINT32 Port, OUT UINT8 *Enabled,
                                          OUT UINT32 *WidthCode OPTIONAL) {
  if (Enabled == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Zeroed first, so if the stored variable is shorter than the structure, the bytes it lacks read
  // as 0 and choose the unsplit tables.
  SETUP_VAR_DATA Setup = {};
  // Size goes in as the room available. A variable larger than the structure makes GetVariable
  // fail with EFI_BUFFER_TOO_SMALL.
  UINTN Size = sizeof(Setup);
  EFI_STATUS Status =
      gRT->GetVariable((CHAR16 *)SETUP_VARIABLE_NAME, &gSetupVariableGuid, NULL, &Size, &Setup);
  // Every read failure becomes EFI_NOT_FOUND before the outputs are touched. GetPortEnabled and
  // GetPortWidthCode turn to the lane records on an error.
  if (EFI_ERROR(Status)) {
    return EFI_NOT_FOUND;
  }
  // Ports 0 to 3, 18 and 19 stand in both groups with equal entries, so the second call does not
  // change what the first one found for them. If an entry is edited in one group alone, group B
  // wins. Port 4 is found in group A only, port 8 in group B only.
  Apply(GroupATable(Setup.Quilan6Config), Port, Enabled, WidthCode);
  Apply(GroupBTable(Setup.Quilan8Config), Port, Enabled, WidthCode);
  return EFI_SUCCESS;
}
