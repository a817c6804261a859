// Completions: the completion queue walk, the response steps' results in
// the message, late completions of messages let go after a time-out, the
// error detail of a completion and the phy inquiry.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "Engine/Test/CommandPathTest.h"
#include "Engine/VerdoRegisters.h"

namespace storlink_test {
namespace {

using Fault = host::SasQueueEngine::Fault;
using host::SasAnswer;
using host::SasCommand;

// Gives each test one target per protocol family: an SSP disk, an SMP expander and a directly
// attached SATA disk, with separate device ids and ports so that their table entries don't
// overlap. The SATA disk has address 0 because its target is found by port.
class CompletionTest : public CommandPathTest {
 protected:
  void SetUp() override {
    CommandPathTest::SetUp();
    disk_ = AddDevice(VERDO_DEV_KIND_SAS, 1, 0, 0x5000C50000000001ull);
    expander_ = AddDevice(VERDO_DEV_KIND_SAS, 2, 1, 0x500605B000000002ull);
    sata_ = AddDevice(VERDO_DEV_KIND_SATA_DIRECT, 3, 2, 0);
  }
  // A command the model keeps to itself, so that the test completes it.
  UINT32 SendHeldBack() {
    SAL_MSG* msg = Message(disk_, SAL_MSG_PROTOCOL_SSP);
    // The fault has to be in place before the send, or the model would answer the command by
    // itself. The returned tag is the IPTT that a test posts to complete this message.
    queues().Inject({Fault::Kind::kNever});
    EXPECT_EQ(Verdo_SalSendMsg(msg), 0);
    return msg->usTag;
  }
  // The engine's own copy of the read pointer; the walk test compares it with the controller's
  // register to see that both advance together.
  UINT32 ReadPointer() { return engine()->astCQ[0].uiCqRptr; }

 public:  // the cases' tables name them
  // They are public because each TEST_F body belongs to a derived class, and C++ doesn't let that
  // class form &CompletionTest::disk_ for a protected member.
  Device disk_{}, expander_{}, sata_{};
};

// The cases share one queue, and its pointers carry on from one case to the next. A bad entry is
// consumed either way, but an IPTT out of range ends the walk with -1, while an IPTT without a
// request is skipped and the walk goes on to the next entry.
TEST_F(CompletionTest, TheWalkConsumesWhatItCannotCompleteAndStopsWhereItMust) {
  struct Case {
    const char* what;
    std::vector<int> entries;  // IPTTs; -1 for the held-back request
    bool pointer_beyond_depth;
    INT32 result;
    UINT32 consumed;
    bool completed;
    const char* line;
  } const cases[] = {
      {"a write pointer at or above the depth", {-1}, true, 0, 1, true,
       "]Strange CQ PI 65, QueueDepth 64\n"},
      {"an empty queue", {}, false, -1, 0, false, "]Error:uiCqWptr == uiCqRptr!\n"},
      {"an IPTT out of range", {200, -1}, false, -1, 1, false, "IPTT in cq dw is 200\n"},
      {"an IPTT without a request", {5, -1}, false, 0, 2, true, "]Req in[0x5]is NULL, iptt 5 CQ: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Done().clear();
    // A request is held back in every case, even for the empty queue, so that a completion of the
    // wrong message would be counted in Done().
    UINT32 iptt = SendHeldBack();
    ClearLog();
    UINT32 before = ReadPointer();
    for (int entry : c.entries) PostCompletion(0, static_cast<uint16_t>(entry < 0 ? iptt : entry));
    // In the first case one entry has moved the pointer to 1, so this makes it 65, the value in
    // the expected log line. The walk must take it modulo 64 and consume exactly one entry.
    if (c.pointer_beyond_depth) controller(0).Set(VERDO_CQ_WPTR_REG(0), controller(0).Get(VERDO_CQ_WPTR_REG(0)) + 64);
    EXPECT_EQ(Verdo_CQIntrSer(card()), c.result);
    EXPECT_TRUE(Logged(c.line)) << Log();
    // Adding 64 before the modulo keeps the count right across the wrap: from 63 to 1 is (1 - 63 +
    // 64) % 64 = 2.
    EXPECT_EQ((ReadPointer() - before + 64) % 64, c.consumed);
    EXPECT_EQ(controller(0).Get(VERDO_CQ_RPTR_REG(0)), ReadPointer());
    EXPECT_EQ(Done().size(), c.completed ? 1u : 0u);
    if (c.result != 0) {
      EXPECT_TRUE(Logged("]CQ Intr fail\n"));
    }
    // What the walk left for later goes in the next walk.
    if (!c.completed && !c.entries.empty()) {
      // After the entry with IPTT 200 stopped the first walk, the held-back request is still
      // queued behind it, and this second walk completes it.
      EXPECT_EQ(Verdo_CQIntrSer(card()), 0);
    }
    // PostCompletion uses this register as an index into the queue, so 65 must go back to 1 before
    // the next case posts anything.
    controller(0).Set(VERDO_CQ_WPTR_REG(0), controller(0).Get(VERDO_CQ_WPTR_REG(0)) % 64);
  }
}

// Each row builds a message, scripts the target's answer, sends and serves once. The three
// outcomes are checked separately because they can differ: an SMP function result is serviced and
// calls the completion, yet leaves SAL_DRV_RESP_FAILED, while a data-present code of 3 fails the
// service with SAL_DRV_RESP_OK. In these rows the completion runs exactly when the service
// succeeds.
TEST_F(CompletionTest, ResponsesFillTheMessage) {
  struct Case {
    const char* what;
    Device CompletionTest::*device;
    UINT32 protocol;
    std::function<void(SAL_MSG*)> build;
    std::function<SasAnswer(const SasCommand&)> answer;
    INT32 served;
    UINT32 drv_resp;
    bool done;
    std::function<void(SAL_MSG*)> check;
  };
  // Static storage lets the lambdas without captures use the buffer.
  static UINT8 smp_buffer[64];
  const Case cases[] = {
      {"READ(10) with response data", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP,
       [](SAL_MSG* m) { m->unProtocol.stSSP.aucCdb[0] = 0x28; },
       [](const SasCommand&) { return SasAnswer{SspResponse(1, 0, 4)}; }, SAL_WAIT_SERVICE_FAILED,
       SAL_DRV_RESP_FAILED, false, [](SAL_MSG*) {}},
      {"INQUIRY with response data", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP,
       [](SAL_MSG* m) { m->unProtocol.stSSP.aucCdb[0] = 0x12; },
       [](const SasCommand&) { return SasAnswer{SspResponse(1, 0, 4)}; }, SAL_WAIT_SERVICED,
       SAL_DRV_RESP_OK, true, [](SAL_MSG* m) { EXPECT_EQ(m->stStatus.uiIOResp, 0u); }},
      {"sense data of 18 bytes", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP, [](SAL_MSG*) {},
       [](const SasCommand&) { return SasAnswer{SspResponse(2, 2, 18, 0x70)}; }, SAL_WAIT_SERVICED,
       SAL_DRV_RESP_OK, true,
       [](SAL_MSG* m) {
         EXPECT_EQ(m->stStatus.uiSenseLen, 18u);
         EXPECT_EQ(m->stStatus.uiIOResp, 2u);
         EXPECT_EQ(m->stStatus.aucSense[0], 0x70);
         // The sense bytes count up from 0x70, so byte 17 is 0x81. The IU goes on with 0x82, and
         // the zero at index 18 proves that the copy stopped at the given length.
         EXPECT_EQ(m->stStatus.aucSense[17], 0x70 + 17);
         EXPECT_EQ(m->stStatus.aucSense[18], 0);
       }},
      {"a sense length of 200", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP, [](SAL_MSG*) {},
       [](const SasCommand&) { return SasAnswer{SspResponse(2, 2, 200, 1)}; }, SAL_WAIT_SERVICED,
       SAL_DRV_RESP_OK, true,
       [](SAL_MSG* m) {
         // The claimed 200 bytes are cut to 96. Counting starts at 1, so the last byte kept, at
         // index 95, has the value 96.
         EXPECT_EQ(m->stStatus.uiSenseLen, 96u);
         EXPECT_EQ(m->stStatus.aucSense[95], 96);
       }},
      {"a data-present code of 3", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP, [](SAL_MSG*) {},
       [](const SasCommand&) { return SasAnswer{SspResponse(3, 0)}; }, SAL_WAIT_SERVICE_FAILED,
       SAL_DRV_RESP_OK, false, [](SAL_MSG* m) { EXPECT_EQ(m->stStatus.uiIOResp, 2u); }},
      {"an error record", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP, [](SAL_MSG*) {},
       [](const SasCommand&) {
         SasAnswer answer;
         answer.error_record = std::array<uint32_t, 4>{0, 1u << 6, 0, 0};
         return answer;
       },
       SAL_WAIT_SERVICE_FAILED, SAL_DRV_RESP_FAILED, false,
       [](SAL_MSG* m) { EXPECT_EQ(m->stStatus.uiIOResp, 2u); }},
      {"task management refused", &CompletionTest::disk_, SAL_MSG_PROTOCOL_TM,
       [](SAL_MSG* m) { m->uiTmFunc = 2; },
       [](const SasCommand&) {
         std::vector<uint8_t> iu = SspResponse(1, 0, 4);
         // The response data starts at byte 24 and its four bytes end at 27, where the
         // task-management response code sits. The code 5 must reach uiIOResp although the driver
         // response stays OK.
         iu[27] = 5;
         return SasAnswer{iu};
       },
       SAL_WAIT_SERVICE_FAILED, SAL_DRV_RESP_OK, false,
       [](SAL_MSG* m) { EXPECT_EQ(m->stStatus.uiIOResp, 5u); }},
      {"an SMP response of length 0", &CompletionTest::expander_, SAL_MSG_PROTOCOL_SMP,
       [](SAL_MSG* m) {
         // Byte 3 of the answer is a length of 0, so nothing may be copied and the 0xCC fill must
         // survive, though the message still completes.
         m->unProtocol.stSMP.uiReqLen = 8;
         m->unProtocol.stSMP.pvRsp = smp_buffer;
         m->unProtocol.stSMP.uiRspLen = sizeof smp_buffer;
       },
       [](const SasCommand&) { return SasAnswer{{0x41, 0x10, 0, 0}}; }, SAL_WAIT_SERVICED,
       SAL_DRV_RESP_OK, true, [](SAL_MSG*) { EXPECT_EQ(smp_buffer[0], 0xCC); }},
      {"an SMP response longer than the buffer", &CompletionTest::expander_, SAL_MSG_PROTOCOL_SMP,
       [](SAL_MSG* m) {
         m->unProtocol.stSMP.uiReqLen = 8;
         m->unProtocol.stSMP.pvRsp = smp_buffer;
         // The frame's length of 15 dwords plus its 4-byte header makes 64 bytes, but the message
         // offers only 8. The real array is larger, so an overrun would replace the 0xCC at index
         // 8 without damaging other memory.
         m->unProtocol.stSMP.uiRspLen = 8;
       },
       [](const SasCommand&) {
         std::vector<uint8_t> frame(64, 0xAB);
         frame[0] = 0x41, frame[1] = 0x10, frame[2] = 0, frame[3] = 15;
         return SasAnswer{frame};
       },
       SAL_WAIT_SERVICED, SAL_DRV_RESP_OK, true,
       [](SAL_MSG*) {
         EXPECT_EQ(smp_buffer[7], 0xAB);
         EXPECT_EQ(smp_buffer[8], 0xCC);
       }},
      {"an SMP function result", &CompletionTest::expander_, SAL_MSG_PROTOCOL_SMP,
       [](SAL_MSG* m) { m->unProtocol.stSMP.uiReqLen = 8; },
       [](const SasCommand&) { return SasAnswer{{0x41, 0x10, 0x02, 0x00}}; }, SAL_WAIT_SERVICED,
       SAL_DRV_RESP_FAILED, true, [](SAL_MSG*) {}},
      {"an STP device error in the D2H FIS", &CompletionTest::sata_, SAL_MSG_PROTOCOL_STP,
       [](SAL_MSG*) {},
       [](const SasCommand&) {
         std::vector<uint8_t> d2h(20, 0);
         // A D2H FIS with the error bit in its status (0x51) counts as a delivered answer: the
         // driver response is OK and the device's error is left in aucD2HFis for the caller to
         // read.
         d2h[0] = 0x34, d2h[2] = 0x51, d2h[3] = 0x04;
         return SasAnswer{d2h};
       },
       SAL_WAIT_SERVICED, SAL_DRV_RESP_OK, true,
       [](SAL_MSG* m) { EXPECT_EQ(m->stStatus.aucD2HFis[2], 0x51); }},
      {"an STP transfer error", &CompletionTest::sata_, SAL_MSG_PROTOCOL_STP, [](SAL_MSG*) {},
       [](const SasCommand&) {
         SasAnswer answer;
         answer.transfer_error = true;
         return answer;
       },
       SAL_WAIT_SERVICE_FAILED, SAL_DRV_RESP_FAILED, false,
       [](SAL_MSG* m) { EXPECT_EQ(m->stStatus.ucD2HPresent, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The SMP rows share the buffer, so the fill is renewed to keep one row's copy from passing
    // for the next one's.
    std::memset(smp_buffer, 0xCC, sizeof smp_buffer);
    Done().clear();
    const Device& device = this->*c.device;
    // The answer must be set before the send, because the target may be asked for it as soon as
    // the command is issued.
    device.target->SetAnswer(c.answer);
    SAL_MSG* msg = Message(device, c.protocol);
    c.build(msg);
    ASSERT_EQ(Verdo_SalSendMsg(msg), 0);
    EXPECT_EQ(Serve(), c.served);
    EXPECT_EQ(msg->stStatus.enDrvResp, c.drv_resp);
    EXPECT_EQ(Done().size(), c.done ? 1u : 0u);
    c.check(msg);
    EXPECT_EQ(engine()->uiFreeReqNum, 64u) << "the request goes back to the pool in every case";
  }
}

// Follows a message through a time-out, its detachment and its reuse, for each protocol. The
// controller still owes a completion then, which must release the request without touching the
// message or calling pfnDone.
TEST_F(CompletionTest, ALateCompletionOfADetachedMessageCompletesNothing) {
  const struct {
    const char* what;
    Device CompletionTest::*device;
    UINT32 protocol;
  } cases[] = {
      {"SSP", &CompletionTest::disk_, SAL_MSG_PROTOCOL_SSP},
      {"SMP", &CompletionTest::expander_, SAL_MSG_PROTOCOL_SMP},
      {"STP", &CompletionTest::sata_, SAL_MSG_PROTOCOL_STP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Done().clear();
    SAL_MSG* msg = Message(this->*c.device, c.protocol);
    queues().Inject({Fault::Kind::kLate, std::nullopt, 2'000'000'000});
    ASSERT_EQ(Verdo_SalSendMsg(msg), 0);
    // The wait of one second ends before the two-second delay of the fault, so the request is
    // still outstanding when the message is detached.
    EXPECT_EQ(Serve(1000), SAL_WAIT_TIMEOUT);
    ASSERT_EQ(card()->stFunc.pfnDetachMsg(msg), 0);
    SAL_InitMsgEle(msg, card());  // the sender frees or reuses it
    // With the second already waited, this puts the clock past the moment the late completion is
    // due.
    machine().clock().Advance(2'000'000'000);
    EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
    EXPECT_TRUE(Done().empty());
    // A late completion that still wrote its result into the reused message would show here.
    EXPECT_EQ(msg->stStatus.enDrvResp, static_cast<UINT32>(SAL_DRV_RESP_FAILED));
    EXPECT_EQ(engine()->uiFreeReqNum, 64u);
  }
}

// The order of the search matters as much as the codes: word 3 is looked at before word 0, so bit
// 20 of word 3 gives 4001 even with bit 0 of word 0 set. The thousands follow the word (word 0
// gives 1xxx, word 3 gives 4xxx), but the rest isn't the bit number: bit 0 of word 3 gives 4026. A
// result of 100 means no error found, and 5000 an error without a code of its own.
TEST(ErrorDetailTest, TheFirstErrorBitOfTheRecordGivesTheCode) {
  struct Case {
    const char* what;
    uint32_t dw0;
    uint64_t dw23;
    std::array<uint32_t, 4> record;
    UINT32 detail;
  } const cases[] = {
      {"no error record", 0, 0, {1, 1, 1, 1}, 100},
      {"an error record of zeros", BIT12, 0, {0, 0, 0, 0}, 100},
      {"status 2 without a record", 2, 0, {0, 0, 0, 0}, 5000},
      {"the transfer error bit", 0, uint64_t{BIT17} << 32, {0, 0, 0, 0}, 5000},
      {"word 0 bit 0", BIT12, 0, {1, 0, 0, 0}, 1001},
      {"word 3 bit 20 before word 0 bit 0", BIT12, 0, {1, 0, 0, 1u << 20}, 4001},
      {"word 2 bits 11-15 only", BIT12, 0, {0, 0, 0xF800, 0}, 5000},
      {"word 2 bits 11-15 and word 1 bit 6", BIT12, 0, {0, 1u << 6, 0xF800, 0}, 2001},
      {"word 2 bit 16", BIT12, 0, {0, 0, 1u << 16, 0}, 3017},
      {"word 2 bit 6", BIT12, 0, {0, 0, 1u << 6, 0}, 3001},
      {"word 1 bit 23", BIT12, 0, {0, 1u << 23, 0, 0}, 2032},
      {"word 1 bit 24", BIT12, 0, {0, 1u << 24, 0, 0}, 5000},
      {"word 0 bit 29", BIT12, 0, {1u << 29, 0, 0, 0}, 1031},
      {"word 0 bit 7", BIT12, 0, {1u << 7, 0, 0, 0}, 1014},
      {"word 3 bit 0", BIT12, 0, {0, 0, 0, 1}, 4026},
      {"word 3 bit 24", BIT12, 0, {0, 0, 0, 1u << 24}, 4005},
      {"word 3 bit 25 and word 0 bit 30", BIT12, 0, {1u << 30, 0, 0, 1u << 25}, 5000},
  };
  auto table = std::make_unique<VERDO_CMD_TABLE>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record lies 32 bytes into the table. All four words are overwritten each time, so
    // reusing one table carries nothing over.
    std::memcpy(table->Bytes + 32, c.record.data(), 16);
    EXPECT_EQ(Verdo_GetErrorDetail(table.get(), c.dw0, c.dw23), c.detail);
  }
}

// Result 0 stands both for a phy that went down and for a SAS device that came up, so it doesn't
// tell them apart; 1 is a direct SATA device, 2 an expander and 4 nothing to report. When both
// events are pending, the arrival wins. The SATA bitmap counts only at the phy's own bit: bit 3
// set while phy 2 is asked gives 0, not 1.
TEST_F(CompletionTest, ThePhyInquiryTellsWhatCameUpOrWentDown) {
  constexpr unsigned kPhy = 2;
  const uint64_t status = host::SasController::PhyRegister(kPhy, 0x21B4);
  const uint64_t identify = host::SasController::PhyRegister(kPhy, 0x20C4);
  struct Case {
    const char* what;
    uint32_t summary, phy_status, sata_direct, identify;
    UINT32 kind;
    INT32 result;
    uint32_t status_after;
  } const cases[] = {
      {"nothing", 0, 0, 0, 0, 0, 4, 0},
      {"down", 0x100, BIT4, 0, 0, 0, 0, BIT4},
      {"down without a summary", 0, BIT4, 0, 0, 0, 4, BIT4},
      {"a SAS device up", 0x100, BIT2, 0, 0x10000000, 0, 0, BIT2},
      {"a SATA device up directly", 0x100, BIT2, 1u << kPhy, 0, 0, 1, BIT2},
      {"a SATA device on another phy", 0x100, BIT2, 1u << 3, 0, 0, 0, BIT2},
      {"an expander up", 0x100, BIT2, 0, 0x20000000, 0, 2, BIT2},
      {"down and up in one reading", 0x100, BIT2 | BIT4, 0, 0x20000000, 0, 2, BIT2},
      {"another kind", 0x100, BIT2, 0, 0, 5, 4, BIT2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four registers are set again for each row because the inquiry can change the phy status.
    controller(0).Set(0x148, c.summary);
    controller(0).Set(status, c.phy_status);
    controller(0).Set(0x020, c.sata_direct);
    controller(0).Set(identify, c.identify);
    EXPECT_EQ(Verdo_IntrInquiryOperation(card(), c.kind == 0 ? 0 : c.kind, kPhy), c.result);
    EXPECT_EQ(controller(0).Get(status), c.status_after);
  }
  // A phy number of 8 gives the same 4 as an inquiry that finds nothing.
  EXPECT_EQ(Verdo_IntrInquiryOperation(card(), 0, 8), 4);
}

// The model's clock counts nanoseconds, so the bounds are 50 and 60 ms. Nothing has been sent
// before the first inquiry, which therefore has to run out its full wait.
TEST_F(CompletionTest, TheCompletionInquiryGivesUpAfter50Ms) {
  uint64_t start = machine().clock().Now();
  EXPECT_EQ(Verdo_IntrInquiryOperation(card(), 1, 0), 4);
  uint64_t spent = machine().clock().Now() - start;
  EXPECT_GE(spent, 50'000'000u);
  EXPECT_LT(spent, 60'000'000u);
  // The completion appears after three polls. Finding it in less than 50 microseconds shows that
  // the inquiry polls at short intervals and returns at once, instead of sleeping through its
  // limit.
  queues().Inject({Fault::Kind::kAfterPolls, std::nullopt, 3});
  ASSERT_EQ(Verdo_SalSendMsg(Message(disk_, SAL_MSG_PROTOCOL_SSP)), 0);
  start = machine().clock().Now();
  EXPECT_EQ(Verdo_IntrInquiryOperation(card(), 1, 0), 3);
  EXPECT_LT(machine().clock().Now() - start, 50'000u);
}

}  // namespace
}  // namespace storlink_test
