// The older-generation SerDes macro initialisation (macros 4 to 10 of a
// socket): clock-slice and data-slice power, the microcontroller firmware
// download with its read-back check, the clock slice's PLLs and their
// calibration, each data slice's set-up for its line rate, the
// data-slice calibration and each lane's completion with the board's
// polarity inversions.
//
// Results are 0 for success and 2 for a failure; tarn_quilan_init sums
// 2 per failed stage and always runs to its end. Every message goes
// through the SerDes debug print. The PCIe root-port lane bring-up reuses
// the three lane routines tarn_serdes_ds_cfg_before_calib,
// SerdesLanePolarityInvert and tarn_serdes_ds_cfg_after_calib.

#pragma once

#include <Uefi.h>

// Rates of the older generation's PLLs and lanes.
#define TARN_RATE_MODE1_PLL0 1
#define TARN_RATE_MODE1_PLL1 3
#define TARN_RATE_MODE1_LANE 1
#define TARN_RATE_PLL0 5
#define TARN_RATE_PLL1 8
#define TARN_RATE_LANE 5

// Brings the macro up in Mode (1 or 2; the macro mode of its lane
// record). RefFlag goes to both PLLs; Ssc is always 0.
UINT32 EFIAPI tarn_quilan_init(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Mode, IN UINT32 RefFlag, IN UINT32 Ssc);

// Powers one data slice up. 0 when it is (or already was) on, 2 when it
// was not ready or did not come up.
UINT32 EFIAPI tarn_serdes_ds_power(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane);

// The clock slice: both PLLs powered, configured for their rates and
// calibrated by the firmware. 2 for a mode other than 1 or 2
// ("pll select fail!\n"), a PLL that did not lock or a calibration that
// did not finish.
UINT32 EFIAPI tarn_serdes_cs_init(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Mode, IN UINT32 Ssc,
                                  IN UINT32 Pll0Rate, IN UINT32 Pll1Rate, IN UINT32 RefFlag);

// Powers PLL0, and PLL1 too when Both is 1; 0 at once when they already
// are. 2 when the lock does not show.
UINT32 EFIAPI tarn_serdes_cs_pll_power_up(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Both);

// The PLL words for a rate: PLL0 takes rates 1, 2 and 5 to 7, PLL1 rates
// 3, 4, 5 and 8 ("type not support,type is %x\n" for another); the words
// that do not depend on the rate are written for every rate.
VOID EFIAPI tarn_serdes_cs_cfg_before_calib_pll0_ssc(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate,
                                                     IN UINT32 Ssc, IN UINT32 RefFlag);
VOID EFIAPI tarn_serdes_cs_cfg_before_calib_pll1_ssc(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate,
                                                     IN UINT32 Ssc, IN UINT32 RefFlag);

// A lane's set-up for Rate (1 to 8) before the calibration; another rate
// logs "tarn ds cfg before calib param error!\n" and writes nothing.
VOID EFIAPI tarn_serdes_ds_cfg_before_calib(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate);

// The firmware's data-slice calibration of the lanes in LaneMask (bit n:
// lane n, below the macro's lane count). 2 when it does not finish.
UINT32 EFIAPI tarn_serdes_ds_calib(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 LaneMask);

// A lane's completion after the calibration for Rate, with the TX and RX
// polarity inversions of the macro's lane record (bytes 4 and 3).
VOID EFIAPI SerdesLanePolarityInvert(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate);

// The calibration-API words of the lanes in LaneMask by each lane's
// class, then the run bit.
VOID EFIAPI tarn_serdes_ds_cfg_after_calib(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 LaneMask);
