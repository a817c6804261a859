// The SAL's polled waits on a card: the engine's inquiry asked again and
// again until it reports something or the time limit (in milliseconds, on
// the architectural counter) runs out, and the wait for a completion that
// then services the completion queue.

#pragma once

#include <Uefi.h>

#include "SalCard.h"

// What the inquiry asks about.
#define SAL_INQUIRY_MODE_PHY 0
#define SAL_INQUIRY_MODE_COMPLETION 1
#define SAL_INQUIRY_COMPLETION_PENDING 3
#define SAL_INQUIRY_NOTHING 4  // also the result of a wait that timed out

// A wait given no limit is held to this one.
#define SAL_WAIT_LIMIT_FOR_NONE_MS 60000

// Results of SAL_WaitAndIntrSer.
#define SAL_WAIT_SERVICED 34
#define SAL_WAIT_SERVICE_FAILED 35
#define SAL_WAIT_TIMEOUT 32

// The inquiry's first code other than 4, or 4 when the limit ran out.
INT32 EFIAPI SAL_WaitAndInquiry(IN SAL_CARD *Card, IN UINT32 TimeoutMs, IN UINT32 Mode,
                                IN UINT32 PhyId);
// 34 when a completion came and the queue service handled it, 35 when the
// service failed, 32 on time-out.
INT32 EFIAPI SAL_WaitAndIntrSer(IN SAL_CARD *Card, IN UINT32 TimeoutMs);
