// The discovery resources of a card: made once, with their free lists,
// port records and the SAL event functions, and released.

#include <gtest/gtest.h>

#include "Discovery/Saini.h"
#include "Sal/SalDevice.h"
#include "Sal/SalMessage.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

class SainiResourceTest : public SasBoardTest {};

// The list is circular, so the walk ends on coming back to the head, which isn't counted; an empty
// list gives 0.
size_t Length(const LIST_ENTRY& head) {
  size_t count = 0;
  for (const LIST_ENTRY* at = head.ForwardLink; at != &head; at = at->ForwardLink) ++count;
  return count;
}

TEST_F(SainiResourceTest, MadeOncePerCardAndReleased) {
  // The init summary and the release message are printed at the verbose level, and the test looks
  // for both in the log.
  gSalGlobal.uiPrintLevel = SAS_LEVEL_VERBOSE;
  std::vector<host::Allocation> before = machine().memory().Live();
  // 15 is the highest valid card id; 16, tried at the end, is the first one refused.
  ASSERT_EQ(SAINI_InitDiscRsc(15), 0);
  SAINI_CARD& card = gSainiGlobal.astCard[15];
  EXPECT_TRUE(card.Inited);
  EXPECT_EQ(Length(card.stFreeDevList), 1024u);
  EXPECT_EQ(Length(card.stFreeExpList), 128u);
  // The last phy of the last node shows that the fill covered the whole area.
  EXPECT_EQ(card.pstExpArea[127].aucRouteAttr[255], SAINI_ROUTE_CLEARED);
  for (unsigned port = 0; port < 16; ++port) {
    SCOPED_TRACE(port);
    EXPECT_EQ(card.astPort[port].uiIndex, port);
    EXPECT_EQ(card.astPort[port].uiState, 1u);
    EXPECT_EQ(card.astPort[port].uiStatus, 1u);
    EXPECT_EQ(card.astPort[port].pstCard, &card);
    EXPECT_EQ(Length(card.astPort[port].stDevList), 0u);
  }
  EXPECT_EQ(card.stEventFunc.pfnSendDiscSmp, SAL_SendDiscSmp);
  EXPECT_EQ(card.stEventFunc.pfnDiscAddDisk, SAL_DiscAddDisk);
  EXPECT_EQ(card.stEventFunc.pfnDiscDelDisk, SAL_DiscDelDisk);
  EXPECT_TRUE(Logged("]Card:15 expphy0:0 expphy1:0 priphy0:0 priphy1:0\n"));

  EXPECT_EQ(SAINI_InitDiscRsc(15), 0);
  EXPECT_TRUE(Logged("]Card:15 already inited\n"));

  SAINI_ReleaseDiscRsc(15);
  EXPECT_TRUE(Logged("]Card:15 release disc rsc\n"));
  EXPECT_FALSE(card.Inited);
  EXPECT_EQ(card.stEventFunc.pfnDiscAddDisk, nullptr);
  // As many live allocations as before the init means that both areas were freed.
  EXPECT_EQ(machine().memory().Live().size(), before.size());
  SAINI_ReleaseDiscRsc(15);
  EXPECT_TRUE(Logged("]Card:15 was not inited\n"));

  EXPECT_EQ(SAINI_InitDiscRsc(16), -1);
  EXPECT_TRUE(Logged("]ASSERT fail BUG!\n"));
}

TEST_F(SainiResourceTest, AMissingEventFunctionRegistersNothing) {
  // Only the middle function is missing, so the two valid ones must not be registered either.
  SAL_EVENT_FUNC functions = {SAL_SendDiscSmp, nullptr, SAL_DiscDelDisk};
  EXPECT_EQ(SAINI_RegEventFunc(1, &functions), -1);
  EXPECT_TRUE(Logged("]Err! Card 1 register function is null,register failed\n"));
  EXPECT_FALSE(gSainiGlobal.astCard[1].EventFuncRegistered);
}

}  // namespace
}  // namespace storlink_test
