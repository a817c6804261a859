// The start of one controller: its start parameters, the system
// controller's reset, the checks of sas_init and the probe.

#include <Library/PlatformSupport/MemOps.h>

#include "VerdoEngine.h"

// Brings up one controller. SasInitConfigFromRow builds the start parameters from a template and a
// table row, SasStartController resets the controller before anything else touches it, and
// sas_init checks the parameters and probes. None of these steps returns a status; a failure shows
// only in the log.
VERDO_GLOBAL gVerdoGlobal = {SAS_PRINT_LEVEL_AT_START, 0, {}, FALSE};

VOID EFIAPI SasInitConfigFromRow(OUT SAS_INIT_CONFIG *Config, IN CONST SAS_CTRL_CFG *Row) {
  EFI_STATUS Status =
      MemCpyS(Config, sizeof(*Config), &gSasInitConfigTemplate, sizeof(gSasInitConfigTemplate));
  if (EFI_ERROR(Status)) REPORT_MEM_OP_FAILURE(Status);
  // The template supplies all other parameters, so these three must be written after the copy or
  // it would overwrite them.
  Config->ctrl_id = Row->CtrlId;
  Config->bus_addr = (UINT32)Row->Bar;
  Config->reset_base = Row->ResetBase;
}

VOID EFIAPI SasStartController(IN SAS_INIT_CONFIG *Config) {
  SasControllerReset(Config->reset_base, Config->ctrl_id);
  sas_init(Config);
}

VOID EFIAPI sas_init(IN SAS_INIT_CONFIG *Config) {
  if (Config->ctrl_id > SAS_MAX_CTRL_ID) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]ctrl_id fail BUG!\n", __func__, __LINE__));
    return;
  }
  if (Config->bus_addr == 0) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]bus_addr fail BUG!\n", __func__, __LINE__));
    return;
  }
  CONST SAS_CARD_CFG_ITEM *Queues = &gSasCardCfgItems[SAS_CFG_INBOUND_QUEUES];
  // The table holds queue counts while ids start at 0, hence the minus 1: counts from 1 to 16
  // would allow ids 0 to 15.
  if (Config->queue_id < Queues->Min - 1 || Config->queue_id > Queues->Max - 1) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]config->queue_id %d error\n", __func__,
                                    __LINE__, Config->queue_id));
    return;
  }
  // One value for all cards: Verdo_SalSendMsg reads it for each request it builds.
  gVerdoGlobal.uiQueueId = Config->queue_id;
  CONST SAS_CARD_CFG_ITEM *Targets = &gSasCardCfgItems[SAS_CFG_MAX_TARGETS];
  // The lower limit itself is refused, the upper limit is accepted.
  if (Config->uiMaxTargets <= Targets->Min || Config->uiMaxTargets > Targets->Max) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]config->uiMaxTargets %d error\n", __func__,
                                    __LINE__, Config->uiMaxTargets));
    return;
  }
  if (Verdo_ProbeOneDevice(Config) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Verdo_Probe controller %d failed\n",
                                    __func__, __LINE__, Config->ctrl_id));
    return;
  }
  VERDO_PRINT(SAS_LEVEL_DEFAULT,
              (DEBUG_ERROR, "[%a,%d]Card:%d init ok\n", __func__, __LINE__, Config->ctrl_id));
}
