// The SCSI-to-ATA translation's request: it lives in the SATA area of the
// SAL message's protocol part, from the translation of a SCSI command to
// its completion. The engine reads its host-to-device FIS and inner data
// buffer when it builds an STP command; the translation layer fills the
// rest.

#pragma once

#include <Uefi.h>

#include <Library/BaseLib.h>

#include "../Sal/SalMessage.h"

// Host-to-device register FIS (20 bytes).
#define SATA_FIS_TYPE_H2D 0x27
#define SATA_H2D_FIS_SIZE 20
#define SATA_D2H_FIS_SIZE 20
typedef struct {
  UINT8 FisType;       // 0x27
  UINT8 PmPortC;       // 0x80 command, 0x0F device control
  UINT8 Command;
  UINT8 Features;
  UINT8 LbaLow[3];     // LBA bits 0..23
  UINT8 Device;
  UINT8 LbaHigh[3];    // LBA bits 24..47
  UINT8 FeaturesExp;
  UINT8 Count[2];
  UINT8 Reserved0;
  UINT8 Control;
  UINT8 Reserved1[4];
} SATA_H2D_FIS;
static_assert(sizeof(SATA_H2D_FIS) == SATA_H2D_FIS_SIZE, "an H2D FIS is 20 bytes");

// The NCQ commands, whose count field carries the queue tag in bits 3..7.
#define ATA_CMD_READ_FPDMA_QUEUED 0x60
#define ATA_CMD_WRITE_FPDMA_QUEUED 0x61

typedef struct _SAT_REQ SAT_REQ;

struct _SAT_REQ {
  LIST_ENTRY stListEntry;  // linked to itself
  SATA_H2D_FIS stH2DFis;
  VOID *pvFis;  // the FIS area
  struct {
    UINT8 ucValid;
    UINT8 ucStatus;
    UINT8 ucError;
  } stD2HResult;
  SAL_MSG_SCSI stScsi;  // a copy of the message's SCSI part
  VOID *pvSataDev;      // the disk's SATA sub-record
  SAT_REQ *pstSelf;
  INT32(EFIAPI *pfnComplete)(SAT_REQ *Req, UINT32 Status);
  SAL_MSG *pstUpperMsg;  // the message the request lives in
  struct {
    VOID *pvAddr;
    UINT32 uiPages;
    UINT32 uiLength;
    UINT32 uiBufCount;
  } stInnerBuf;  // the message's data buffer
};
static_assert(sizeof(SAT_REQ) <= SAL_PROTOCOL_AREA_SIZE, "a SAT request fits the message's SATA area");

// The SAT request inside a message.
#define SAL_MSG_SAT_REQ(Msg) ((SAT_REQ *)(VOID *)(Msg)->unProtocol.aulSata)
