// The request state machine and the internal abort of a device's I/O.

#include <gtest/gtest.h>

#include "Engine/Test/CommandPathTest.h"
#include "Sal/SalAbort.h"

namespace storlink_test {
namespace {

using Fault = host::SasQueueEngine::Fault;
using host::SasAnswer;
using host::SasCommand;
using host::SasCommandKind;

// Each test starts with one SAS disk, device id 1, and a pool of 64 requests. The tests read the
// number of free requests to tell whether a request went back to the pool or is still held.
class RequestStateTest : public CommandPathTest {
 protected:
  void SetUp() override {
    CommandPathTest::SetUp();
    disk_ = AddDevice(VERDO_DEV_KIND_SAS, 1, 0, 0x5000C50000000001ull);
  }
  // An SSP or task-management command that the model keeps in flight.
  SAL_MSG* SendHeldBack(UINT32 protocol = SAL_MSG_PROTOCOL_SSP) {
    SAL_MSG* msg = Message(disk_, protocol);
    // The fault has to be injected before the send, since it applies to the command that the send
    // hands to the model. With it the command gets no completion until a test posts one itself.
    queues().Inject({Fault::Kind::kNever});
    EXPECT_EQ(Verdo_SalSendMsg(msg), 0);
    return msg;
  }
  // The tag of a sent message is the IPTT of its request, and that is the index in the pool. This
  // holds only after a successful send and while the message is still attached.
  VERDO_REQ* RequestOf(const SAL_MSG* msg) { return &engine()->pstReqPool[msg->usTag]; }
  UINT32 Free() { return engine()->uiFreeReqNum; }
  Device disk_{};
};

TEST_F(RequestStateTest, Transitions) {
  // From state 1 only event 1 frees the request; from state 2 only events 5 and 6 do. Event 1
  // leaves state 2 as it is, which is what keeps a suspect request when its completion comes late.
  struct Case {
    UINT32 state, event, next;
    bool freed;
  } const cases[] = {
      {0, 0, 1, false}, {0, 1, 0, false}, {0, 4, 0, false}, {0, 6, 0, false},
      {1, 0, 1, false}, {1, 1, 0, true},  {1, 2, 2, false}, {1, 4, 2, false},
      {1, 5, 1, false}, {1, 6, 1, false}, {2, 0, 2, false}, {2, 1, 2, false},
      {2, 2, 2, false}, {2, 4, 2, false}, {2, 5, 0, true},  {2, 6, 0, true},
  };
  gVerdoGlobal.uiPrintLevel = SAS_LEVEL_DETAIL;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " event " << c.event);
    VERDO_REQ* req = Verdo_GetVerdoReq(engine(), VERDO_REQ_KIND_NORMAL);
    ASSERT_NE(req, nullptr);
    // The request comes out of the pool active, so the state the row starts from is forced by
    // hand. The free count is read after the request was taken: with 63 free, a row that frees it
    // must give 64.
    req->uiState = c.state;
    UINT32 free = Free();
    ClearLog();
    Verdo_ReqStateChg(req, c.event);
    EXPECT_EQ(req->uiState, c.next);
    EXPECT_EQ(Free(), c.freed ? free + 1 : free);
    // Leaving the active table goes together with returning to the pool; a request that is kept
    // must still be found under its IPTT.
    EXPECT_EQ(engine()->apstActiveReq[req->uiIPTT], c.freed ? nullptr : req);
    bool changed = c.next != c.state;
    EXPECT_EQ(Logged(", no st change.\n"), !changed);
    // Requests that the transition kept are given back by hand, so that every row starts with the
    // same number of free requests.
    if (!c.freed) {
      req->uiState = VERDO_REQ_ST_FREE;
      Verdo_FreeReq(req);
    }
  }
  // A zeroed request has no card, so there is no pool to return it to; the call only logs the
  // error.
  VERDO_REQ orphan = {};
  Verdo_ReqStateChg(&orphan, VERDO_REQ_EVENT_DONE);
  EXPECT_TRUE(Logged("]Error, Verdo_ReqStateChg()'s input para is invalid!\n\n"));
}

TEST_F(RequestStateTest, ADeviceWithoutIoStillGetsOneAbort) {
  // The device, its port and the card each keep a count of pending aborts. All three start at 1
  // here, and the one abort that completes must bring each of them to 0.
  disk_.sal->uiAbortPending = 1;
  disk_.sal->pstPort->uiPendingAbortNum = 1;
  card()->uiPendingAbortNum = 1;
  EXPECT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, disk_.sal), 0);
  ASSERT_EQ(queues().commands().size(), 1u);
  EXPECT_EQ(queues().commands()[0].kind, SasCommandKind::kInternalAbort);
  EXPECT_EQ(queues().commands()[0].device_id, 1u);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
  EXPECT_EQ(disk_.sal->uiAbortPending, 0u);
  EXPECT_EQ(disk_.sal->pstPort->uiPendingAbortNum, 0u);
  EXPECT_EQ(card()->uiPendingAbortNum, 0u);
  EXPECT_EQ(Free(), 64u);
  // No count goes below 0.
  SAL_AbortDevIOCB(disk_.sal, 3);
  EXPECT_EQ(card()->uiPendingAbortNum, 0u);
}

TEST_F(RequestStateTest, ASuspectRequestIsFreedByTheAbortOrTheTaskSetAbortNotByItsCompletion) {
  // Both rounds use the same card and disk, so each must end with all 64 requests free for the
  // next to start clean; the list of finished messages is cleared by hand.
  for (bool by_task_management : {false, true}) {
    SCOPED_TRACE(by_task_management ? "ABORT TASK SET" : "internal abort");
    Done().clear();
    SAL_MSG* msg = SendHeldBack();
    VERDO_REQ* req = RequestOf(msg);
    // Marks the disk's active request suspect and notes the SAS address of the disk in it.
    Verdo_AbortDevReqChg(engine(), disk_.engine);
    EXPECT_EQ(req->uiState, static_cast<UINT32>(VERDO_REQ_ST_SUSPECT));
    EXPECT_EQ(req->ulSuspectSasAddr, disk_.sal->ulSasAddr);

    // Its completion arrives all the same: the message completes, the
    // request stays.
    PostCompletion(0, static_cast<uint16_t>(req->uiIPTT));
    EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
    EXPECT_EQ(Done().size(), 1u);
    EXPECT_EQ(engine()->apstActiveReq[req->uiIPTT], req);
    EXPECT_EQ(Free(), 63u);

    if (by_task_management) {
      // The answer is in place only during the send of the task-management message and is taken
      // away before the completion is served.
      disk_.target->SetAnswer([](const SasCommand&) { return SasAnswer{SspResponse(1, 0, 4)}; });
      SAL_MSG* tm = Message(disk_, SAL_MSG_PROTOCOL_TM);
      tm->uiTmFunc = 2;
      ASSERT_EQ(Verdo_SalSendMsg(tm), 0);
      disk_.target->SetAnswer(nullptr);
    } else {
      ASSERT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, disk_.sal), 0);
    }
    EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
    EXPECT_EQ(req->uiState, static_cast<UINT32>(VERDO_REQ_ST_FREE));
    // Two requests come back here: the suspect one and the one that carried the abort or the task
    // management.
    EXPECT_EQ(Free(), 64u);
  }
}

TEST_F(RequestStateTest, AnAbortThatFailsLeavesTheSuspectsAndSaysSo) {
  // Makes the model finish the abort with status 1, the value that appears in the logged line.
  queues().options().abort_status = 1;
  SAL_MSG* msg = SendHeldBack();
  VERDO_REQ* req = RequestOf(msg);
  ASSERT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, disk_.sal), 0);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICE_FAILED);
  EXPECT_TRUE(Logged(",status:0x1 is abnormal(AbortDev should not exist)\n"));
  EXPECT_TRUE(Logged(std::string("]card 0, dev 1, iptt ") + std::to_string(req->uiIPTT) +
                     " stays suspect: its abort failed\n"));
  EXPECT_EQ(req->uiState, static_cast<UINT32>(VERDO_REQ_ST_SUSPECT));
  EXPECT_EQ(Free(), 63u);  // the abort's own request went back
}

TEST_F(RequestStateTest, AbortsAndTaskManagementNeverBecomeSuspect) {
  SAL_MSG* ssp = SendHeldBack();
  SAL_MSG* tm = SendHeldBack(SAL_MSG_PROTOCOL_TM);
  // Held back as well, and limited to internal aborts, so that three kinds of request are in
  // flight when the device's requests are marked.
  queues().Inject({Fault::Kind::kNever, SasCommandKind::kInternalAbort});
  ASSERT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, disk_.sal), 0);
  // The test has no message for the abort, so its request is found through the IPTT of the last
  // command queued.
  VERDO_REQ* abort = engine()->apstActiveReq[queues().commands().back().iptt];
  ASSERT_NE(abort, nullptr);
  EXPECT_EQ(abort->uiKind, static_cast<UINT32>(VERDO_REQ_KIND_ABORT));
  Verdo_AbortDevReqChg(engine(), disk_.engine);
  EXPECT_EQ(RequestOf(ssp)->uiState, static_cast<UINT32>(VERDO_REQ_ST_SUSPECT));
  EXPECT_EQ(RequestOf(tm)->uiState, static_cast<UINT32>(VERDO_REQ_ST_ACTIVE));
  EXPECT_EQ(abort->uiState, static_cast<UINT32>(VERDO_REQ_ST_ACTIVE));
}

TEST_F(RequestStateTest, TheAbortOperationRefusesWhatItCannotAbort) {
  // The result tells the causes apart: 1 for an unknown option or an empty pool, 3 for a device
  // that is null or has no engine device behind it.
  EXPECT_EQ(Verdo_EhAbortOperation(2, disk_.sal), 1);
  EXPECT_TRUE(Logged("]Unknown Ehoption[0x2]\n"));
  EXPECT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, nullptr), 3);
  EXPECT_TRUE(Logged("]v_pArgcIn value was error!\n"));
  SAL_DEV lone = {};
  lone.pstCard = card();
  EXPECT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, &lone), 3);
  EXPECT_TRUE(Logged("]pstVerdoDev value was error!\n"));
  // Takes requests until the pool is empty and keeps them, so that the abort finds none for
  // itself.
  while (Verdo_GetVerdoReq(engine(), VERDO_REQ_KIND_NORMAL) != nullptr) {
  }
  EXPECT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, disk_.sal), 1);
  EXPECT_TRUE(Logged("]Card[0]Get Verdo Req Failed!\n"));
  EXPECT_TRUE(queues().commands().empty());
}

}  // namespace
}  // namespace storlink_test
