// The two resets of a controller: the system controller's, before every
// probe, and the engine's own after a failed probe.

#include <Library/BoardAccessLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "VerdoEngine.h"
#include "VerdoRegisters.h"

//
// The system controller's reset sequence. Its base lies below the
// controller's reset register, by 0xA18 for an even controller and 0xA40
// for an odd one; the registers of the odd controller sit 0x20 (or 4) above
// the even one's.
//
#define SC_SAS_RESET_LINES 0x07FFFFFFU
#define SC_SAS_RESET_ASSERTED 0x0593FCFFU  // reset status with every line asserted
#define SC_SAS_CLOCK_OFF 0x08000000U       // clock status with the clock off
#define SC_SAS_CLOCK_RUNNING 0x0D93FCFFU   // clock status once running again
#define SC_SAS_OLD_VERSION_SETTING 0x00350500U
#define SC_SAS_RESET_STATUS_OFFSET 0x5000
#define SC_SAS_DEASSERT_OFFSET 4
#define SC_SAS_WAIT_US 1000
#define SC_SAS_POLLS 4999
#define SC_SAS_FINAL_POLLS 5000

typedef struct {
  UINT64 BaseOffset;  // ResetBase - system controller base
  UINT64 Setting;
  UINT64 ClockOff;
  UINT64 ClockOn;
  UINT64 ClockStatus;
} SC_SAS_LAYOUT;

STATIC CONST SC_SAS_LAYOUT mScSasLayout[2] = {
    {0xA18, 0x3010, 0x324, 0x320, 0x5320},  // even controllers
    {0xA40, 0x3014, 0x344, 0x340, 0x5340},  // odd controllers
};

// Polls Address every millisecond until it reads Value; FALSE after Polls
// reads without it.
STATIC BOOLEAN ScPollFor(IN UINT64 Address, IN UINT32 Value, IN UINT32 Polls) {
  for (UINT32 Poll = 0; Poll < Polls; Poll++) {
    if (MmioRead32(Address) == Value) return TRUE;
    MicroSecondDelay(SC_SAS_WAIT_US);
  }
  return FALSE;
}

VOID EFIAPI SasControllerReset(IN UINT64 ResetBase, IN UINT32 CtrlId) {
  CONST SC_SAS_LAYOUT *Layout = &mScSasLayout[CtrlId & 1];
  UINT64 Base = ResetBase - Layout->BaseOffset;
  UINT64 ResetStatus = ResetBase + SC_SAS_RESET_STATUS_OFFSET;

  if (GetSocketVersionBit((UINT32)(Base >> SOCKET_ADDRESS_SHIFT)) == 0) {
    MmioWrite32(Base + Layout->Setting, SC_SAS_OLD_VERSION_SETTING);
    MicroSecondDelay(SC_SAS_WAIT_US);
  }

  MmioWrite32(ResetBase, SC_SAS_RESET_LINES);
  MicroSecondDelay(SC_SAS_WAIT_US);
  if (!ScPollFor(ResetStatus, SC_SAS_RESET_ASSERTED, SC_SAS_POLLS)) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "step 3 SC_SAS_RESET_ST timeout\n"));
  }

  MmioWrite32(Base + Layout->ClockOff, SC_SAS_RESET_LINES);
  MicroSecondDelay(SC_SAS_WAIT_US);
  if (!ScPollFor(Base + Layout->ClockStatus, SC_SAS_CLOCK_OFF, SC_SAS_POLLS)) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "step 5 SC_SAS_ICG_ST timeout\n"));
  }

  MmioWrite32(ResetBase + SC_SAS_DEASSERT_OFFSET, SC_SAS_RESET_LINES);
  MicroSecondDelay(SC_SAS_WAIT_US);
  MmioWrite32(Base + Layout->ClockOn, SC_SAS_RESET_LINES);
  MicroSecondDelay(SC_SAS_WAIT_US);

  // Both must read their final values in the same poll.
  for (UINT32 Poll = 0; Poll < SC_SAS_FINAL_POLLS; Poll++) {
    UINT32 Reset = MmioRead32(ResetStatus);
    UINT32 Clock = MmioRead32(Base + Layout->ClockStatus);
    if (Reset == 0 && Clock == SC_SAS_CLOCK_RUNNING) return;
    MicroSecondDelay(SC_SAS_WAIT_US);
  }
  VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "step 8 timeout\n"));
}

//
// The engine's reset after a failed probe.
//
#define VERDO_RESET_SETTLE_US 50
#define VERDO_RESET_WAIT_US 1000
#define VERDO_IDLE_CHECK_PHYS 4

// Where a controller's engine reset lies, offsets from its ResetBase, and
// what its status must show after reset and after de-reset.
typedef struct {
  UINT64 ResetOffset;  // the de-reset register follows at + 4
  UINT64 StatusOffset;
  UINT32 Mask;
  UINT64 ClockEnableOffset;
  UINT32 ClockEnableValue;
  UINT64 ClockDisableOffset;
  UINT32 ClockDisableValue;
  UINT32 ResetCheckMask;  // status & mask must equal ResetExpect after reset
  UINT32 ResetExpect;
  UINT32 DeresetCheckMask;  // status & mask must be 0 after de-reset
} VERDO_RESET_RECORD;

STATIC CONST VERDO_RESET_RECORD mVerdoResetRecord[SAS_MAX_CTRL_ID + 1] = {
    {0xA60, 0x5A30, 0x7FFFF, 0x338, 0x7FFFF, 0x33C, 0x7FFFF, 0x7FFFF, 0x7FFFF, 0x7FFFF},
    {0xA18, 0x5A0C, 0x7FFFF, 0x318, 0x7FFFF, 0x31C, 0x7FFFF, 0x7FFFF, 0x7FFFF, 0x7FFFF},
    {0xAE0, 0x5A70, 0x1FFFFF, 0x3A8, 0x1FFFFF, 0x3AC, 0x1FFFFF, 0x1FFFFF, 0x7FFFF, 0x1FFFFF},
    // Controllers 3 to 5: zeros written at offset 0, and both checks pass.
    {},
    {},
    {},
};

INT32 EFIAPI Verdo_WaitDmaTxRxIdle(IN VERDO_CARD *Card) {
  for (UINT32 Phy = 0; Phy < VERDO_IDLE_CHECK_PHYS; Phy++) {
    UINT32 Tx = MmioRead32(Card->ulRegBase + VERDO_PHY_REG(Phy, VERDO_PHY_DMA_TX_STATUS_REG));
    UINT32 Rx = MmioRead32(Card->ulRegBase + VERDO_PHY_REG(Phy, VERDO_PHY_DMA_RX_STATUS_REG));
    if ((Tx & VERDO_PHY_DMA_TX_IDLE) == 0 ||
        (Rx & VERDO_PHY_DMA_RX_IDLE_MASK) != VERDO_PHY_DMA_RX_IDLE_MASK) {
      VERDO_PRINT(SAS_LEVEL_DEFAULT,
                  (DEBUG_ERROR, "[%a,%d]Card:%d phy %d DMA not idle, DmaTxSts(0x%x), DmaRxSts(0x%x)\n",
                   __func__, __LINE__, Card->uiCardId, Phy, Tx, Rx));
      return -1;
    }
  }
  UINT32 ulIombProc1Status = MmioRead32(Card->ulRegBase + VERDO_IOMB_PROC1_STATUS_REG);
  if ((ulIombProc1Status & VERDO_IOMB_PROC1_STATUS_MASK) == VERDO_IOMB_PROC1_BUSY) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d ulIombProc1Status =0x%x\n",
                                    __func__, __LINE__, Card->uiCardId, ulIombProc1Status));
    return -1;
  }
  return 0;
}

INT32 EFIAPI Verdo_WaitAxiBusIdle(IN VERDO_CARD *Card) {
  UINT32 Status = MmioRead32(Card->ulRegBase + VERDO_AXI_MASTER_STATUS_REG);
  if (Status == 0) {
    Status = MmioRead32(Card->ulRegBase + VERDO_AXI_STATUS_REG);
    if (Status == VERDO_AXI_STATUS_IDLE) return 0;
  }
  VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d axi master bus not idle 0x%x \n",
                                  __func__, __LINE__, Card->uiCardId, Status));
  return -1;
}

INT32 EFIAPI Verdo_PrepareResetHW(IN VERDO_CARD *Card) {
  if (Verdo_WaitDmaTxRxIdle(Card) != 0) return -1;
  return Verdo_WaitAxiBusIdle(Card);
}

INT32 EFIAPI Verdo_ExecuteResetHW(IN VERDO_CARD *Card) {
  CONST VERDO_RESET_RECORD *Record = &mVerdoResetRecord[Card->uiCardId <= SAS_MAX_CTRL_ID ? Card->uiCardId : SAS_MAX_CTRL_ID];
  UINT64 Base = Card->ulResetBase;

  MmioWrite32(Base + Record->ResetOffset, Record->Mask);
  MicroSecondDelay(VERDO_RESET_WAIT_US);
  MmioWrite32(Base + Record->ClockDisableOffset, Record->ClockDisableValue);
  MicroSecondDelay(VERDO_RESET_WAIT_US);
  UINT32 Status = MmioRead32(Base + Record->StatusOffset);
  if ((Status & Record->ResetCheckMask) != Record->ResetExpect) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d sas reset failed\n", __func__,
                                    __LINE__, Card->uiCardId));
    return -1;
  }

  MmioWrite32(Base + Record->ResetOffset + 4, Record->Mask);
  MicroSecondDelay(VERDO_RESET_WAIT_US);
  MmioWrite32(Base + Record->ClockEnableOffset, Record->ClockEnableValue);
  MicroSecondDelay(VERDO_RESET_WAIT_US);
  Status = MmioRead32(Base + Record->StatusOffset);
  if ((Status & Record->DeresetCheckMask) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d sas dereset failed\n", __func__,
                                    __LINE__, Card->uiCardId));
    return -1;
  }
  return 0;
}

VOID EFIAPI Verdo_ResetHW(IN VERDO_CARD *Card) {
  MicroSecondDelay(VERDO_RESET_SETTLE_US);
  if (Verdo_PrepareResetHW(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT,
                (DEBUG_ERROR, "[%a,%d]Card:%d prepare reset hw failed, but still reset hw!\n",
                 __func__, __LINE__, Card->uiCardId));
  }
  if (Verdo_ExecuteResetHW(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d execute reset hw failed!\n",
                                    __func__, __LINE__, Card->uiCardId));
  }
  Card->ulRegBase = 0;
}
