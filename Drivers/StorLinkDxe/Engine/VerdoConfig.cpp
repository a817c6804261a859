// The built-in controller table, the start template and the card
// configuration items.

#include "VerdoConfig.h"

#include <BootConfigBlock.h>
#include <PlatformBuildSettings.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/PlatformSupport/MemOps.h>

// Holds the constant defaults a controller starts from, and copies the controller table into a
// caller's buffer, where the bus of two rows may be changed to suit the board. The start template
// and the item table are plain data, filled by position, so their order must follow the structures
// that receive them. Of the controller rows only row 0 is enabled.
CONST SAS_CTRL_CFG gSasCtrlCfgBuiltIn[SAS_CTRL_CFG_ROWS] = {
    {0, 1, 0xA2000000, 0x140070A18ULL, 0, 0x74, 2, 0},
    {1, 0, 0xA2008000, 0x140070A40ULL, 0, 0x74, 4, 0},
    {2, 0, 0xA3000000, 0x200140070A18ULL, 0, 0xB4, 2, 0},
    {3, 0, 0xA3008000, 0x200140070A40ULL, 0, 0xB4, 4, 0},
    {4, 0, 0, 0, 0, 0, 0, 0},
    {5, 0, 0, 0, 0, 0, 0, 0},
};

VOID EFIAPI SasLoadBuiltInCtrlCfg(OUT SAS_CTRL_CFG Rows[SAS_CTRL_CFG_ROWS]) {
  // Taken from the table, since Rows is a pointer here and its sizeof would be 8. The caller's
  // buffer must hold 6 x 56 = 336 bytes.
  UINTN Bytes = sizeof(gSasCtrlCfgBuiltIn);
  EFI_STATUS Status = MemCpyS(Rows, Bytes, gSasCtrlCfgBuiltIn, Bytes);
  if (EFI_ERROR(Status)) REPORT_MEM_OP_FAILURE(Status);
  // The constant table stays as it is; only the caller's copy moves from bus 0xB4 to 0xD4.
  if (BootConfigRead(BootConfigAlternateLayout) == BOOT_CONFIG_ALTERNATE_LAYOUT) {
    Rows[2].Bus = SAS_ALTERNATE_LAYOUT_BUS;
    Rows[3].Bus = SAS_ALTERNATE_LAYOUT_BUS;
  }
}

// Every phy of every controller carries the maker's default address until
// the platform gives one: NAA 5 with the maker's OUI in the high word.
#define SAS_DEFAULT_ADDR_LOW 0x16000000U
#define SAS_DEFAULT_MAX_TARGETS 64
#define EIGHT(Value) {Value, Value, Value, Value, Value, Value, Value, Value}

CONST SAS_INIT_CONFIG gSasInitConfigTemplate = {
    0,
    0,
    0,
    0,
    SAS_DEFAULT_MAX_TARGETS,
    EIGHT(0),
    EIGHT(MAKER_SAS_ADDRESS_HIGH),
    EIGHT(SAS_DEFAULT_ADDR_LOW),
    {BIT0, BIT1, BIT2, BIT3, BIT4, BIT5, BIT6, BIT7},
};

// Joins literals into names: "phy_" "3" "_max_rate" gives phy_3_max_rate. ValueOf is a macro's
// bare name, called with the row number. Max is passed before ValueOf but stored last.
#define PHY_ROWS(Prefix, Suffix, Min, Max, ValueOf)                                          \
  {Prefix "0" Suffix, Min, ValueOf(0), Max}, {Prefix "1" Suffix, Min, ValueOf(1), Max},       \
      {Prefix "2" Suffix, Min, ValueOf(2), Max}, {Prefix "3" Suffix, Min, ValueOf(3), Max},   \
      {Prefix "4" Suffix, Min, ValueOf(4), Max}, {Prefix "5" Suffix, Min, ValueOf(5), Max},   \
      {Prefix "6" Suffix, Min, ValueOf(6), Max}, {Prefix "7" Suffix, Min, ValueOf(7), Max}
#define MAX_RATE(N) 4
// Phy 0 gets 0x01020301 and phy 7 gets 0x01020308, so the high words differ while the low word is
// shared.
#define ADDR_HIGH(N) (0x01020300U + (N) + 1)
#define ADDR_LOW(N) 0x05060708U
#define BIT_MAP(N) (1U << (N))

// Seven single rows and four groups of eight make 39. The SAS_CFG_ indexes and VERDO_CARD_CFG rely
// on this order: port_0_bit_map sits at 7 + 24 = 31.
CONST SAS_CARD_CFG_ITEM gSasCardCfgItems[SAS_CARD_CFG_ITEM_NUM] = {
    {"work_mode", 1, 2, 2},
    {"numinboundqueues", 1, 16, 16},
    {"numoutboundqueues", 1, 16, 16},
    {"ibqueue_num_elements", 1, 64, 4096},
    {"obqueue_num_elements", 1, 64, 4096},
    {"max_targets", 0, 64, 4096},
    {"max_active_io", 0, 64, 4096},
    PHY_ROWS("phy_", "_max_rate", 2, 4, MAX_RATE),
    PHY_ROWS("phy_", "_addr_high", 0, 0xFFFFFFFFU, ADDR_HIGH),
    PHY_ROWS("phy_", "_addr_low", 0, 0xFFFFFFFFU, ADDR_LOW),
    PHY_ROWS("port_", "_bit_map", 0, 0xFFFF, BIT_MAP),
};
