// The SAL's polled waits on the architectural counter, and the dumps that
// go with the driver's failure messages.

#include <gtest/gtest.h>

#include "Engine/VerdoCommand.h"
#include "Sal/SalDump.h"
#include "Sal/SalWait.h"
#include "Test/SasBoardTest.h"

#include <Library/TimerLib.h>

namespace storlink_test {
namespace {

// An engine whose inquiry gives `code` after a millisecond and whose
// completion service gives `service`.
struct FakeEngine {
  // The card's function table holds plain function pointers without a context argument, so the
  // answers and the counter are static. SetUp puts them back for each test.
  static INT32 code;
  static INT32 service;
  static int inquiries;
  static INT32 EFIAPI Inquiry(SAL_CARD*, UINT32, UINT32) {
    ++inquiries;
    // This moves the virtual clock on by 1 ms for each inquiry, which is why the tests below allow
    // a wait to overrun its limit slightly.
    MicroSecondDelay(1000);
    return code;
  }
  static INT32 EFIAPI Service(SAL_CARD*) { return service; }
};
// As long as the inquiry answers 4, the waits below go on until their limit.
INT32 FakeEngine::code = 4;
INT32 FakeEngine::service = 0;
int FakeEngine::inquiries = 0;

// Gives each test a card with id 5 that was allocated but never probed, with only the inquiry and
// completion functions filled in by the test.
class SalWaitTest : public SasBoardTest {
 protected:
  void SetUp() override {
    // The base must come first: it zeroes the SAL's record, and the card table in it, so a card
    // allocated earlier would be lost.
    SasBoardTest::SetUp();
    card_ = SAL_AllocCard(5, 0);
    ASSERT_NE(card_, nullptr);
    card_->stFunc.pfnIntrInquiryOpt = FakeEngine::Inquiry;
    card_->stFunc.pfnCqIntrSer = FakeEngine::Service;
    FakeEngine::code = 4;
    FakeEngine::service = 0;
    FakeEngine::inquiries = 0;
  }
  // Virtual time in nanoseconds: the 100 ms wait below is compared with 100'000'000.
  uint64_t Now() { return machine().clock().Now(); }
  SAL_CARD* card_ = nullptr;
};

// Runs the same 100 ms wait twice, the second time with the counter passing through zero on the
// way. A wait that compared absolute counter values would end too early or far too late.
TEST_F(SalWaitTest, TheLimitRunsOutInVirtualTimeAcrossACounterWrap) {
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "counter started 50 ms before its wrap" : "counter from 0");
    if (wrap) {
      // A twentieth of the frequency is the number of ticks in 50 ms, so the wrap falls in the
      // middle of the 100 ms wait.
      uint64_t ticks_to_wrap = machine().clock().CounterFrequency() / 20;
      // Unsigned arithmetic makes the counter read ticks_to_wrap below zero at this moment. If it
      // reads 1000 now and 500 ticks are wanted, the start becomes -1500 and the counter now reads
      // -500, modulo 2^64.
      machine().clock().SetCounterStart(0 - machine().clock().CounterAt(Now()) - ticks_to_wrap);
    }
    uint64_t start = Now();
    EXPECT_EQ(SAL_WaitAndInquiry(card_, 100, SAL_INQUIRY_MODE_COMPLETION, 0), SAL_INQUIRY_NOTHING);
    uint64_t spent = Now() - start;
    // The wait may not end before its limit, and may overrun it by less than 2 ms, about two
    // inquiries.
    EXPECT_GE(spent, 100'000'000u);
    EXPECT_LT(spent, 102'000'000u);
  }
}

// A limit of 0 means no limit to the caller, but the wait still ends after 60000 ms and says so in
// the log. Only virtual time passes.
TEST_F(SalWaitTest, AWaitWithoutALimitIsHeldToSixtySeconds) {
  uint64_t start = Now();
  EXPECT_EQ(SAL_WaitAndInquiry(card_, 0, SAL_INQUIRY_MODE_PHY, 3), SAL_INQUIRY_NOTHING);
  EXPECT_TRUE(Logged("]Card:5 wait without a limit held to 60000 ms\n"));
  uint64_t spent = Now() - start;
  EXPECT_GE(spent, 60'000'000'000u);
  EXPECT_LT(spent, 60'002'000'000u);
}

TEST_F(SalWaitTest, TheWaitEndsAtTheFirstAnswer) {
  FakeEngine::code = 2;
  EXPECT_EQ(SAL_WaitAndInquiry(card_, 15000, SAL_INQUIRY_MODE_PHY, 1), 2);
  // One inquiry shows that the wait returned with the first answer and did not use up its 15000
  // ms.
  EXPECT_EQ(FakeEngine::inquiries, 1);
  // The answer is still set to 2, so a result of SAL_INQUIRY_NOTHING shows that the missing
  // function is noticed before any inquiry.
  card_->stFunc.pfnIntrInquiryOpt = nullptr;
  EXPECT_EQ(SAL_WaitAndInquiry(card_, 15000, SAL_INQUIRY_MODE_PHY, 1), SAL_INQUIRY_NOTHING);
  EXPECT_TRUE(Logged("]Err! pfnIntrInquiryOpt is NULL!\n"));
}

TEST_F(SalWaitTest, ACompletionWaitServicesTheQueue) {
  struct Case {
    INT32 inquiry, service, result;
    // The message expected in the log, or nullptr when the case does not check it.
    const char* line;
  } const cases[] = {
      {3, 0, SAL_WAIT_SERVICED, nullptr},
      {3, -1, SAL_WAIT_SERVICE_FAILED, "]cq back result is :-1\n"},
      {4, 0, SAL_WAIT_TIMEOUT, "]result: timeout\n"},
  };
  // Inquiry answer 3 leads to the completion service, whose 0 or -1 decides between serviced and
  // failed. With answer 4 the 20 ms run out and the result is a timeout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ClearLog();
    FakeEngine::code = c.inquiry;
    FakeEngine::service = c.service;
    EXPECT_EQ(SAL_WaitAndIntrSer(card_, 20), c.result);
    if (c.line != nullptr) {
      EXPECT_TRUE(Logged(c.line)) << Log();
    }
  }
}

// Compares whole outputs, so spaces, separators and line ends are part of what is checked.
TEST_F(SalWaitTest, Dumps) {
  const UINT8 cdb[16] = {0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0xFF};
  SAL_DumpCdb("Cdb:", cdb, sizeof cdb);
  // The CDB is printed as little-endian 32-bit words without leading zeros: bytes 28 00 12 34 give
  // 34120028, and 56 78 00 00 give 7856.
  EXPECT_EQ(Log(), "Cdb:(16)0: 34120028 7856 8 FF000000 \n");
  ClearLog();
  // Six bytes make one full group of four and a rest of two. With unit 4 the full group prints as
  // 0x04030201, with unit 1 as four bytes, and the rest is printed byte by byte in both.
  const UINT8 bytes[6] = {1, 2, 3, 4, 0xAB, 0xCD};
  SAL_DumpBuffer("DQ: ", bytes, sizeof bytes, 4);
  SAL_DumpBuffer("FIS", bytes, sizeof bytes, 1);
  SAL_DumpBuffer("none", nullptr, 4, 4);
  EXPECT_EQ(Log(),
            "DQ: \n0000(dw 0) 0x04030201 \n0004(dw 1) 0xAB  0xCD \n"
            "FIS\n0000(dw 0) 0x01, 0x02, 0x03, 0x04 \n0004(dw 1) 0xAB  0xCD \n"
            "none\nbuffer is null\n");
}

class RegisterDumpTest : public SasBoardTest {};

TEST_F(RegisterDumpTest, GlobalAndPhyRegistersEightToALine) {
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  sas_init(&config);
  VERDO_CARD* engine = VERDO_CARD_OF(SAL_GetCard(0));
  // The probe's own messages must go, because the checks below expect the dump's title at the very
  // start of the log.
  ClearLog();
  DumpGlobalReg(engine);
  std::string global = Log();
  // rfind with position 0 can match only at the start of the text, so this is a test for a prefix.
  EXPECT_EQ(global.rfind("DumpGlobalReg:\n[0]=FFFF [20]=0 ", 0), 0u) << global;
  // Each register prints one '['. 63 registers at eight to a line need 8 lines, the last with 7,
  // and the title adds one.
  EXPECT_EQ(std::count(global.begin(), global.end(), '['), 63);
  EXPECT_EQ(std::count(global.begin(), global.end(), '\n'), 1 + 8);
  ClearLog();
  DumpPhyReg(engine, 7);
  std::string phy = Log();
  EXPECT_EQ(phy.rfind("DumpPhyReg:\n[0]=", 0), 0u) << phy;
  EXPECT_NE(phy.find("[8]=855 "), std::string::npos);
  // 47 registers fill five lines of eight and a sixth with 7, again with a title line before them.
  EXPECT_EQ(std::count(phy.begin(), phy.end(), '['), 47);
  EXPECT_EQ(std::count(phy.begin(), phy.end(), '\n'), 1 + 6);
}

}  // namespace
}  // namespace storlink_test
