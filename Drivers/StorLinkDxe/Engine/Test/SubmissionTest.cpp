// Submission: what Verdo_SalSendMsg refuses, the delivery queue's room and
// wrap, the order in which IPTTs come out of the pool, and the SMP frame.

#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Test/CommandPathTest.h"
#include "Engine/VerdoRegisters.h"

namespace storlink_test {
namespace {

using Fault = host::SasQueueEngine::Fault;

// Each test starts with one SAS disk, an empty delivery queue of depth 64 and 64 free requests. As
// the two sizes are equal, a test has to choose which of them runs out first.
class SubmissionTest : public CommandPathTest {
 protected:
  void SetUp() override {
    CommandPathTest::SetUp();
    disk_ = AddDevice(VERDO_DEV_KIND_SAS, 1, 0, 0x5000C50000000001ull);
  }
  SAL_MSG* Ssp() { return Message(disk_, SAL_MSG_PROTOCOL_SSP); }
  Device disk_{};
};

TEST_F(SubmissionTest, RefusedMessagesTakeNoRequest) {
  struct Case {
    const char* what;
    // Spoils one thing in an SSP message that would otherwise be accepted.
    void (*spoil)(SAL_MSG*);
    INT32 result;
    const char* line;
  } const cases[] = {
      {"protocol 4", [](SAL_MSG* m) { m->uiProtocol = SAL_MSG_PROTOCOL_NONE; }, 1,
       "]Card[0]SAL msg Protocol[4] Error!\n"},
      {"no device", [](SAL_MSG* m) { m->pstDev = nullptr; }, 1, "]pstVerdoDev is NULL!\n"},
      {"no card", [](SAL_MSG* m) { m->pstCard = nullptr; }, 1, "]pstVerdoCard is NULL!\n"},
      {"an SMP request above its 48 bytes",
       [](SAL_MSG* m) {
         m->uiProtocol = SAL_MSG_PROTOCOL_SMP;
         // One byte above the limit of 48.
         m->unProtocol.stSMP.uiReqLen = 49;
       },
       1, "]Card[0]Prepare failed!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    SAL_MSG* msg = Ssp();
    c.spoil(msg);
    EXPECT_EQ(Verdo_SalSendMsg(msg), c.result);
    EXPECT_TRUE(Logged(c.line)) << Log();
    // Whatever the point of refusal, no request may stay taken; otherwise repeated refusals would
    // drain the pool.
    EXPECT_EQ(engine()->uiFreeReqNum, 64u);
  }
  EXPECT_EQ(Verdo_SalSendMsg(nullptr), 1);
  EXPECT_TRUE(queues().commands().empty());
}

TEST_F(SubmissionTest, AnEmptyPoolGivesTwo) {
  // The requests are taken directly, without a send, so the delivery queue stays empty and only
  // the pool can be the cause. The result is 2, while a malformed message gives 1.
  for (int i = 0; i < 64; ++i) ASSERT_NE(Verdo_GetVerdoReq(engine(), VERDO_REQ_KIND_NORMAL), nullptr);
  EXPECT_EQ(Verdo_SalSendMsg(Ssp()), 2);
  EXPECT_TRUE(Logged("]Card[0]Get Verdo Req Failed!\n"));
}

TEST_F(SubmissionTest, SixtyThreeEntriesFitADepthOf64) {
  // With the read pointer stuck at 0, no entry is ever consumed. After 63 sends the write pointer
  // is 63, and one more would bring it to 0, equal to the read pointer, which would look like an
  // empty queue. So one slot stays unused.
  queues().options().dq_read_pointer_stuck = true;
  for (int i = 0; i < 63; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Verdo_SalSendMsg(Ssp()), 0);
  }
  SAL_MSG* refused = Ssp();
  EXPECT_EQ(Verdo_SalSendMsg(refused), 2);
  EXPECT_TRUE(Logged("]Card[0]DQ[0]is Full pi 63\n"));
  EXPECT_TRUE(Logged("]Card[0]DQ[0]is Full!\n"));
  EXPECT_TRUE(Logged("]ITPP[0x3F] Get DQ fail!\n"));
  // The refused message's request went back to the pool.
  EXPECT_EQ(engine()->uiFreeReqNum, 1u);
  // The refused send left the write pointer alone; moving it would hand the controller a slot that
  // was never filled.
  EXPECT_EQ(controller(0).Get(VERDO_DQ_WPTR_REG(0)), 63u);
}

TEST_F(SubmissionTest, TheWritePointerWrapsAtTheDepth) {
  // Watches the four bytes of the write pointer of queue 0 alone, so each send appears as one
  // write.
  const uint64_t doorbell = engine()->ulRegBase + VERDO_DQ_WPTR_REG(0);
  auto journal = Journal(doorbell, doorbell + 3);
  for (int i = 0; i < 66; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Verdo_SalSendMsg(Ssp()), 0);
    // Serving after each send returns the request to the pool, so 66 messages can pass through a
    // pool and a queue of 64.
    ASSERT_EQ(Serve(), SAL_WAIT_SERVICED);
  }
  std::vector<Write> writes = WritesOf(*journal);
  ASSERT_EQ(writes.size(), 66u);
  // Write n, counted from 0, carries (n + 1) % 64: write 62 gives 63, write 63 gives 0 and write
  // 65 gives 2.
  EXPECT_EQ(writes[62].value, 63u);
  EXPECT_EQ(writes[63].value, 0u);  // slot 63 was the last; the pointer wraps
  EXPECT_EQ(writes[65].value, 2u);
  EXPECT_EQ(disk_.target->commands().size(), 66u);
  EXPECT_EQ(Done().size(), 66u);
}

TEST_F(SubmissionTest, IpttsComeInPoolOrderThenInReleaseOrder) {
  VERDO_REQ* first[3];
  for (VERDO_REQ*& req : first) req = Verdo_GetVerdoReq(engine(), VERDO_REQ_KIND_NORMAL);
  EXPECT_EQ(first[0]->uiIPTT, 0u);
  EXPECT_EQ(first[2]->uiIPTT, 2u);
  EXPECT_EQ(engine()->apstActiveReq[1], first[1]);
  EXPECT_EQ(first[1]->uiState, static_cast<UINT32>(VERDO_REQ_ST_ACTIVE));
  EXPECT_EQ(first[1]->usManagedIPTT, VERDO_NO_IPTT);
  // Released in an order that differs from the order of the IPTTs, so that a pool sorted by number
  // or working as a stack would be noticed.
  for (int i : {1, 2, 0}) Verdo_ReqStateChg(first[i], VERDO_REQ_EVENT_DONE);
  EXPECT_EQ(engine()->apstActiveReq[1], nullptr);
  std::vector<UINT32> order;
  while (VERDO_REQ* req = Verdo_GetVerdoReq(engine(), VERDO_REQ_KIND_NORMAL)) order.push_back(req->uiIPTT);
  ASSERT_EQ(order.size(), 64u);
  // IPTTs 3 to 63 were never taken and fill places 0 to 60; the released 1, 2 and 0 follow in
  // places 61 to 63. The pool is first in, first out, so a freed IPTT is reused as late as
  // possible.
  EXPECT_EQ(order[0], 3u);
  EXPECT_EQ(order[60], 63u);
  EXPECT_EQ((std::vector<UINT32>(order.end() - 3, order.end())), (std::vector<UINT32>{1, 2, 0}));
}

TEST_F(SubmissionTest, AnSmpFrameCarriesTheRequestAndZerosAfterIt) {
  SAL_MSG* msg = Message(disk_, SAL_MSG_PROTOCOL_SMP);
  // The whole request buffer is filled, not just the 12 bytes in use, so copying too much would
  // show up as 0x77 after byte 12.
  std::memset(msg->unProtocol.stSMP.aucReq, 0x77, sizeof msg->unProtocol.stSMP.aucReq);
  msg->unProtocol.stSMP.uiReqLen = 12;
  // Whatever the table held before the request.
  VERDO_CMD_TABLE* table = static_cast<VERDO_CMD_TABLE*>(engine()->astCmdTbl[0].pvAddr);
  std::memset(table->Bytes, 0xEE, sizeof table->Bytes);
  queues().Inject({Fault::Kind::kNever});
  ASSERT_EQ(Verdo_SalSendMsg(msg), 0);
  ASSERT_EQ(msg->usTag, 0);
  // The frame lies 1104 bytes into the table. Of its 120 bytes the first 12 are the request and
  // the other 108 must be zero, not the 0xEE left from before.
  std::vector<uint8_t> frame(table->Bytes + 1104, table->Bytes + 1104 + 120);
  std::vector<uint8_t> expected(120, 0);
  std::fill(expected.begin(), expected.begin() + 12, 0x77);
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(queues().commands().back().frame.size(), 12u);
}

TEST_F(SubmissionTest, ADetachedMessageLeavesItsRequestInFlight) {
  SAL_MSG* msg = Ssp();
  queues().Inject({Fault::Kind::kNever});
  ASSERT_EQ(Verdo_SalSendMsg(msg), 0);
  // Kept aside because detaching overwrites the tag in the message.
  UINT32 iptt = msg->usTag;
  EXPECT_EQ(card()->stFunc.pfnDetachMsg(msg), 0);
  EXPECT_EQ(msg->usTag, SAL_MSG_NO_TAG);
  // The request stays in the active table without a message, so its IPTT is not given out again
  // while the command is in flight.
  EXPECT_EQ(engine()->apstActiveReq[iptt]->pstSalMsg, nullptr);
  EXPECT_EQ(engine()->uiFreeReqNum, 63u);
  // Twice, or a message no request carries: nothing to let go.
  EXPECT_EQ(Verdo_DetachMsg(msg), -1);
  SAL_MSG* other = Ssp();
  // The tag names a request that is in flight, but that request does not point back to this
  // message, so a matching tag alone is not enough.
  other->usTag = static_cast<UINT16>(iptt);
  EXPECT_EQ(Verdo_DetachMsg(other), -1);
  // The first tag beyond the pool, whose IPTTs run from 0 to 63.
  other->usTag = 64;
  EXPECT_EQ(Verdo_DetachMsg(other), -1);
}

}  // namespace
}  // namespace storlink_test
