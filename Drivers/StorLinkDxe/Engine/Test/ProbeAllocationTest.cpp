// Every allocation of a probe failing in turn: the probe fails, nothing it
// allocated is left, the card's slot is free, and a failure of the SAL side
// of the card also resets the controller. The recycling of the requests a
// failed card still has in flight.

#include <gtest/gtest.h>

#include <algorithm>

#include "Host/Machine/MemoryMap.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

using Allocator = host::dxe::BootServices::Allocator;

class ProbeAllocationTest : public SasBoardTest {
 protected:
  std::vector<uint64_t> LiveBases() {
    std::vector<uint64_t> bases;
    for (const host::Allocation& a : machine().memory().Live()) bases.push_back(a.base);
    return bases;
  }
  // The allocations of each kind one probe of row 0 makes.
  std::pair<uint64_t, uint64_t> CountProbeAllocations() {
    uint64_t pool = boot().AllocationCalls(Allocator::kPool);
    uint64_t pages = boot().AllocationCalls(Allocator::kPages);
    SAS_INIT_CONFIG config = ConfigOfRow(0);
    EXPECT_EQ(Verdo_ProbeOneDevice(&config), 0);
    ReleaseCards();
    return {boot().AllocationCalls(Allocator::kPool) - pool,
            boot().AllocationCalls(Allocator::kPages) - pages};
  }
};

TEST_F(ProbeAllocationTest, EachAllocationFailingInTurnLeavesNothing) {
  auto [pool_calls, page_calls] = CountProbeAllocations();
  // The card; the request and device pools; the SAL's device and message
  // pools and the discovery areas. Seven structures and 64 command tables
  // and SGE pages.
  ASSERT_EQ(pool_calls, 7u);
  ASSERT_EQ(page_calls, 7u + 64 + 64);
  const char* const pool_lines[] = {
      "]Card 0 Malloc sas layer card failed\n", "]verdo req mem alloc fail!\n",
      "]Card:0 alloc dev memory failed\n",       "]card:0 init dev rsc fail\n",
      "]card:0 init msg rsc fail\n",             "]Card:0 vmalloc device memory failed\n",
      "]Card:0 vmalloc expander memory failed\n"};
  const char* const structure_lines[] = {
      "]Verdo Alloc DQ MemSize[65536] fail!\n",          "]Verdo Alloc CQ MemSize[16384] fail!\n",
      "]Verdo Alloc IOST MemSize[2048]bytes fail!\n",    "]Verdo Alloc ITCT MemSize[8192]bytes fail!\n",
      "]Verdo Alloc BreakPoint MemSize[8192]bytes fail!\n",
      "]Verdo Alloc StpBreakPoint MemSize[262144]bytes fail!\n",
      "]Verdo Alloc SataInitialFis MemSize[384]bytes fail!\n"};

  const uint64_t system = host::memory_map::kSasSystemController.base;
  const uint64_t engine_reset = system + 0xA18 + 0xA60;
  for (Allocator allocator : {Allocator::kPool, Allocator::kPages}) {
    uint64_t calls = allocator == Allocator::kPool ? pool_calls : page_calls;
    for (uint64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE((allocator == Allocator::kPool ? "pool " : "pages ") + std::to_string(nth));
      ClearLog();
      std::vector<uint64_t> before = LiveBases();
      auto journal = Journal(engine_reset, engine_reset + 3);
      boot().FailNthAllocation(allocator, nth);
      SAS_INIT_CONFIG config = ConfigOfRow(0);
      sas_init(&config);

      EXPECT_EQ(LiveBases(), before);
      EXPECT_EQ(SAL_GetCard(0), nullptr);
      EXPECT_EQ(gSalGlobal.apstCard[0], nullptr);
      EXPECT_TRUE(Logged("]Verdo_Probe controller 0 failed\n"));
      bool sal_side = allocator == Allocator::kPool && nth >= 4;
      EXPECT_EQ(Logged("]Card:0 probe failed! \n"), nth > 1 || allocator == Allocator::kPages);
      EXPECT_EQ(Logged("]Card:0 add SAL failed \n"), sal_side);
      // Only a failure of the SAL side resets the engine.
      EXPECT_EQ(journal->Writes().size(), sal_side ? 1u : 0u);
      if (allocator == Allocator::kPool) {
        EXPECT_TRUE(Logged(pool_lines[nth - 1]));
      } else if (nth <= 7) {
        EXPECT_TRUE(Logged(structure_lines[nth - 1]));
        EXPECT_TRUE(Logged("]Init HwStruct Fail, already DmaMemSize["));
      } else {
        EXPECT_TRUE(Logged(nth <= 7 + 64 ? "]verdo command table mem size[2176] alloc fail!\n"
                                         : "]verdo sge entry mem size[3072] alloc fail!\n"));
      }
      if (nth > 1 && !sal_side) {
        EXPECT_TRUE(Logged("]Card:0 init mem failed\n"));
      }
    }
  }
  // The controller probes once memory is there again.
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  EXPECT_EQ(Verdo_ProbeOneDevice(&config), 0);
}

TEST_F(ProbeAllocationTest, RequestsStillInFlightAreRecycled) {
  auto card = std::make_unique<VERDO_CARD>();
  card->uiCardId = 1;
  VERDO_REQ requests[2] = {};
  requests[0].uiIPTT = 3;
  requests[1].uiIPTT = 4095;
  for (VERDO_REQ& request : requests) {
    request.pstCard = card.get();
    request.uiState = VERDO_REQ_ST_ACTIVE;
    card->apstActiveReq[request.uiIPTT] = &request;
  }
  gVerdoGlobal.uiPrintLevel = SAS_LEVEL_DETAIL;
  Verdo_RecycleActiveReqRsc(card.get());
  // Recycled requests are suspect: only an abort or a task-management
  // success frees them.
  EXPECT_EQ(requests[0].uiState, static_cast<UINT32>(VERDO_REQ_ST_SUSPECT));
  EXPECT_EQ(requests[1].uiState, static_cast<UINT32>(VERDO_REQ_ST_SUSPECT));
  EXPECT_EQ(card->apstActiveReq[3], &requests[0]);
  EXPECT_TRUE(Logged("]Card:1 free req tag:3 \n"));
  EXPECT_TRUE(Logged("]Card:1 free req tag:4095 \n"));
}

}  // namespace
}  // namespace storlink_test
