// One number for a completion: no error, an error without a code, or the
// code of the first error bit of the controller's error record.

#include <Library/BaseMemoryLib.h>

#include "VerdoCommand.h"

#define X VERDO_ERROR_DETAIL_UNKNOWN

// Per error record word, the code of each bit (X: the bit has none).
STATIC CONST UINT16 mErrorCodes[4][32] = {
    // word 0
    {1001, 1002, 1003, 1004, 1005, 1007, 1008, 1014, 1015, 1016, 1009, 1010, 1011, 1012, 1013, 1017,
     1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, X, X},
    // word 1
    {2006, 2007, 2008, 2009, 2010, 2011, 2001, 2002, 2003, 2004, 2005, 2013, 2014, 2015, 2016, 2017,
     2018, 2019, 2020, 2022, 2025, 2026, 2027, 2032, X, X, X, X, X, X, X, X},
    // word 2
    {3006, 3007, 3008, 3009, 3010, 3011, 3001, 3002, 3003, 3004, 3005, X, X, X, X, X,
     3017, 3018, 3019, 3020, 3021, 3022, 3023, 3024, 3025, 3026, X, X, X, X, X, X},
    // word 3
    {4026, 4006, 4007, 4008, 4010, 4011, 4012, 4013, 4014, 4015, 4016, 4017, 4018, 4019, 4020, 4021,
     4022, 4023, 4024, 4025, 4001, 4002, 4003, 4004, 4005, X, X, X, X, X, X, X},
};

#undef X

UINT32 EFIAPI Verdo_GetErrorDetail(IN CONST VERDO_CMD_TABLE *Table, IN UINT32 CqDw0,
                                   IN UINT64 CqDw2And3) {
  UINT32 Dw3 = (UINT32)RShiftU64(CqDw2And3, 32);
  if ((CqDw0 & VERDO_CQ_DW0_STATUS_MASK) == VERDO_CQ_STATUS_ERROR ||
      (Dw3 & VERDO_CQ_DW3_TRANSFER_ERROR) != 0) {
    return VERDO_ERROR_DETAIL_UNKNOWN;
  }
  if ((CqDw0 & VERDO_CQ_DW0_ERROR_RECORD) == 0 || Table == NULL) return VERDO_ERROR_DETAIL_NONE;
  UINT32 Record[4];
  CopyMem(Record, Table->Bytes + VERDO_CMD_TABLE_STATUS_BUFFER, sizeof(Record));
  if ((Record[0] | Record[1] | Record[2] | Record[3]) == 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]statusBus result is 0\n", __func__, __LINE__));
    return VERDO_ERROR_DETAIL_NONE;
  }
  for (INT32 Word = 3; Word >= 0; Word--) {
    for (UINT32 Bit = 0; Bit < 32; Bit++) {
      UINT16 Code = mErrorCodes[Word][Bit];
      if (Code != VERDO_ERROR_DETAIL_UNKNOWN && (Record[Word] & (1U << Bit)) != 0) return Code;
    }
  }
  return VERDO_ERROR_DETAIL_UNKNOWN;
}
