// The SAL's polled waits.

#include "SalWait.h"

#include <Library/BaseLib.h>
#include <Library/TimerLib.h>

#include "SalModule.h"

// Ticks from Previous to Now of a counter that runs from Start to End (up
// or down) and wraps there.
STATIC UINT64 SalCounterTicks(IN UINT64 Previous, IN UINT64 Now, IN UINT64 Start, IN UINT64 End) {
  // The order of the two bounds tells the counting direction.
  if (End >= Start) {
    // Counting up from 0 to 99, 95 then 5 is a wrap: (99 - 95) + (5 - 0) + 1 = 10 ticks.
    return Now >= Previous ? Now - Previous : (End - Previous) + (Now - Start) + 1;
  }
  // The mirror case, counting down from 99 to 0: 5 then 95 gives (5 - 0) + (99 - 95) + 1 = 10.
  return Now <= Previous ? Previous - Now : (Previous - End) + (Start - Now) + 1;
}

// Polls without sleeping and adds up counter ticks between polls. A missing card, inquiry function
// or counter returns the same code as a time-out, so callers cannot tell these apart by the
// result.
INT32 EFIAPI SAL_WaitAndInquiry(IN SAL_CARD *Card, IN UINT32 TimeoutMs, IN UINT32 Mode,
                                IN UINT32 PhyId) {
  if (Card == NULL || Card->stFunc.pfnIntrInquiryOpt == NULL) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Err! pfnIntrInquiryOpt is NULL!\n", __func__, __LINE__));
    return SAL_INQUIRY_NOTHING;
  }
  if (TimeoutMs == 0) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_WARN, "[%a,%d]Card:%d wait without a limit held to %d ms\n",
                                  __func__, __LINE__, Card->ucCardId, SAL_WAIT_LIMIT_FOR_NONE_MS));
    TimeoutMs = SAL_WAIT_LIMIT_FOR_NONE_MS;
  }
  UINT64 Start = 0;
  UINT64 End = 0;
  UINT64 Frequency = GetPerformanceCounterProperties(&Start, &End);
  if (Frequency == 0) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d no counter to wait on\n", __func__,
                                  __LINE__, Card->ucCardId));
    return SAL_INQUIRY_NOTHING;
  }
  // Frequency is in ticks per second: 100 MHz and 50 ms give 5,000,000 ticks.
  UINT64 Limit = DivU64x32(MultU64x32(Frequency, TimeoutMs), 1000);
  UINT64 Spent = 0;
  UINT64 Previous = GetPerformanceCounter();
  for (;;) {
    UINT64 Now = GetPerformanceCounter();
    // Summing short steps lets a wait outlast a counter wrap, provided less than one full counter
    // period passes between two readings.
    Spent += SalCounterTicks(Previous, Now, Start, End);
    Previous = Now;
    // Checked ahead of the inquiry, so none is started once the limit is exceeded.
    if (Spent > Limit) return SAL_INQUIRY_NOTHING;
    INT32 Code = Card->stFunc.pfnIntrInquiryOpt(Card, Mode, PhyId);
    SAL_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_INFO, "[%a,%d]NOW iret was %d\n", __func__, __LINE__, Code));
    if (Code != SAL_INQUIRY_NOTHING) return Code;
  }
}

INT32 EFIAPI SAL_WaitAndIntrSer(IN SAL_CARD *Card, IN UINT32 TimeoutMs) {
  INT32 Code = SAL_WaitAndInquiry(Card, TimeoutMs, SAL_INQUIRY_MODE_COMPLETION, 0);
  // Also keeps a NULL card from being used below, because the wait answers that with
  // SAL_INQUIRY_NOTHING. Any code other than a pending completion ends as a time-out.
  if (Code == SAL_INQUIRY_COMPLETION_PENDING) {
    // A card without a queue service function counts as a failed service.
    INT32 Result = Card->stFunc.pfnCqIntrSer != NULL ? Card->stFunc.pfnCqIntrSer(Card) : -1;
    if (Result == 0) return SAL_WAIT_SERVICED;
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]cq back result is :%d\n", __func__, __LINE__, Result));
    return SAL_WAIT_SERVICE_FAILED;
  }
  SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]result: timeout\n", __func__, __LINE__));
  return SAL_WAIT_TIMEOUT;
}
