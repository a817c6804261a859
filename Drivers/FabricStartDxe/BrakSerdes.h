// The newer-generation SerDes macro initialisation (macros 0 to 3 of a
// socket): clock-slice and data-slice power, the calibration firmware's
// download, PLL power and configuration from a parameter set, the
// firmware's service-slice, clock-slice and data-slice calibrations (with
// the recovery of a correctable SRAM error by a partial reload), each
// lane's set-up with its transmit equaliser, and at the end the
// adaptation firmware that stays in the macro.
//
// Results are 0 or 2. Every message goes through the SerDes debug print.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>

// The 16-bit word of each socket that picks a macro's A or B parameter set
// for a mode other than 0: the word of socket s lies 2 x s bytes after
// this one.
inline constexpr BOOT_CONFIG_FIELD<UINT16> BootConfigBrakParameterChoice{0x1164};

// The rates a parameter set may give, and those Mode 0 takes.
#define BRAK_FIRST_RATE 9
#define BRAK_LAST_RATE 18
#define BRAK_FIRST_MODE0_RATE 9
#define BRAK_LAST_MODE0_RATE 15

// Brings the macro up. Mode 0 runs every lane at Rate (9 to 15); another
// Mode, on macros 2 and 3 only, takes the macro's A or B set for the
// socket. 2, with nothing written, when refused; 0 after a full run,
// whatever failed on the way.
UINT32 EFIAPI brak_quilan_init(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Mode, IN UINT32 Rate);

// Downloads the adaptation image (Adapt) or the calibration image, all of
// it or (Partial) only the words below the calibration interface area,
// and starts the microcontroller again.
VOID EFIAPI brak_serdes_fw_download(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Partial, IN UINT32 Adapt);

// After a calibration time-out: 0 when the microcontroller shows no error
// or an SRAM error it could repair (with the calibration image reloaded
// and the run bit set again), 2 for a ROM parity error, an SRAM cell that
// does not keep what is written to it, or an error in the interface area.
UINT32 EFIAPI brak_serdes_rom_sram_check(IN UINT32 Socket, IN UINT32 Macro);

// Powers one data slice up; 0 or 2.
UINT32 EFIAPI brak_serdes_ds_power(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane);

// PLL0, and with Both PLL1, powered; PLL1 powered down (and PLL0 too
// unless KeepPll0). 0 or 2.
UINT32 EFIAPI brak_serdes_cs_pll_power_up(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Both);
UINT32 EFIAPI brak_serdes_cs_pll_power_down(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 KeepPll0);

// The PLL words for a rate of the rate table (9 to 18).
VOID EFIAPI brak_serdes_cs_cfg_pll0(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate);
VOID EFIAPI brak_serdes_cs_cfg_pll1(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate);

// A lane's set-up before the calibration for Rate, with its bit-14 flag
// Extra and the transmit equaliser; 2 for a rate outside 9..18 or a TX
// FFE set-up that does not finish.
UINT32 EFIAPI brak_serdes_get_zero_squelch(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate,
                                           IN UINT32 Extra);

// Bit 13 of the lane's D(L, 0x100): 1 for rates 10 to 15.
VOID EFIAPI brak_serdes_ds_rate_flag(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate);
