// The card table: lookups of ids and slots that hold no card, a second
// allocation of one id, a card as allocation leaves it, and the SAL's
// module start, once however many controllers are probed.

#include <gtest/gtest.h>

#include "Sal/SalDevice.h"
#include "Sal/SalMessage.h"
#include "Sal/SalModule.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

// Adds nothing to SasBoardTest but a suite name. Each test therefore starts with an empty card
// table, and TearDown releases whatever cards are still in it.
class SalCardTest : public SasBoardTest {};

// Covers ids beyond the table, an id that is taken, a slot marked as being allocated, and the
// reuse of an id after SAL_PutCard.
TEST_F(SalCardTest, TheTableHandsOutOneCardPerId) {
  // Id 6 must be refused with a message, not used as an index into the table; the lookups below
  // refuse it too, and the largest UINT32.
  EXPECT_EQ(SAL_AllocCard(6, 0), nullptr);
  EXPECT_TRUE(Logged("]uiCardId fail BUG!\n"));
  EXPECT_EQ(SAL_GetCard(6), nullptr);
  EXPECT_EQ(SAL_GetCard(0xFFFFFFFF), nullptr);

  SAL_CARD* card = SAL_AllocCard(2, 64);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(SAL_GetCard(2), card);
  ClearLog();
  EXPECT_EQ(SAL_AllocCard(2, 64), nullptr);
  // Cutting the log after the first ']' drops the prefix, whose line number would change with any
  // edit. What is left must equal the text exactly, so a second message would fail the check as
  // well.
  EXPECT_EQ(Log().substr(Log().find(']') + 1), "Card:2\n");
  // The refused second allocation must leave the first card in its slot.
  EXPECT_EQ(SAL_GetCard(2), card);

  // A slot being allocated holds no card yet, and is not free either.
  gSalGlobal.apstCard[3] = SAL_CARD_SLOT_ALLOCATING;
  EXPECT_EQ(SAL_GetCard(3), nullptr);
  EXPECT_EQ(SAL_AllocCard(3, 0), nullptr);
  // The marker was set by hand and no card stands behind it, so the slot is emptied by hand and
  // not through SAL_PutCard.
  gSalGlobal.apstCard[3] = nullptr;

  SAL_PutCard(card);
  EXPECT_EQ(SAL_GetCard(2), nullptr);
  // The id is free again after SAL_PutCard. This card is left to TearDown, which only has to put
  // it back because its READY flag is not set.
  EXPECT_NE(SAL_AllocCard(2, 0), nullptr);
}

// Pins the start values that code after SAL_AllocCard may count on, and which flags make a card
// active.
TEST_F(SalCardTest, ACardAsAllocationLeavesIt) {
  SAL_CARD* card = SAL_AllocCard(4, 100);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->ucCardId, 4);
  EXPECT_EQ(card->uiFlag, static_cast<UINT32>(SAL_CARD_FLAG_ALLOCATING));
  EXPECT_FALSE(SAL_IsCardActive(card));
  EXPECT_EQ(card->ucRetryCount, 3);
  EXPECT_EQ(card->uiPhyNum, 8u);
  // The driver data begins directly behind the SAL_CARD structure, so it shares the card's
  // lifetime and is not to be freed by itself.
  EXPECT_EQ(card->pvDrvData, reinterpret_cast<UINT8*>(card) + sizeof(SAL_CARD));
  for (unsigned i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(card->apstPhy[i], &card->astPhy[i]);
    EXPECT_EQ(card->astPhy[i].ucPhyId, i);
    EXPECT_EQ(card->astPhy[i].ucPortId, 0xFF);
    EXPECT_EQ(card->astPhy[i].uiCableType, 2u);
    EXPECT_EQ(card->astPort[i].pstCard, card);
    EXPECT_EQ(card->astPort[i].uiIndex, i);
    // The two port numbers start from different values, 0xFF here and 0xFFFFFFFF for the logic
    // port, although both fields are 32 bits wide. A comparison has to use the value of its own
    // field.
    EXPECT_EQ(card->astPort[i].uiPortId, 0xFFu);
    EXPECT_EQ(card->astPort[i].uiLogicPortId, 0xFFFFFFFFu);
    EXPECT_EQ(card->astPort[i].uiFirstDisc, 1u);
  }
  // ALLOCATING is still set here, so it does not keep a card from being active once READY is
  // there.
  card->uiFlag |= SAL_CARD_FLAG_READY;
  EXPECT_TRUE(SAL_IsCardActive(card));
  // Each flag is set alone and cleared again, so a failure points to that one flag.
  for (UINT32 blocking : {SAL_CARD_FLAG_REMOVED, SAL_CARD_FLAG_RESETTING, SAL_CARD_FLAG_REMOVING,
                          SAL_CARD_FLAG_HALTED}) {
    card->uiFlag |= blocking;
    EXPECT_FALSE(SAL_IsCardActive(card));
    card->uiFlag &= ~blocking;
  }
  // The card must go back here: with READY set, ReleaseCards would take it for a probed card and
  // release engine memory that this test never set up.
  SAL_PutCard(card);
}

// Sizes both pools from the card's configuration and looks at the last entry of each, which also
// shows that the whole pool was initialised.
TEST_F(SalCardTest, PoolsOfDevicesAndMessages) {
  SAL_CARD* card = SAL_AllocCard(0, 0);
  ASSERT_NE(card, nullptr);
  // 5000 is more than the pool's ceiling, so 4096 devices are made and 4095 is the last index. The
  // 3 messages asked for below are granted as they are.
  card->stConfig.uiMaxDevNum = 5000;
  card->stConfig.uiMaxMsgNum = 3;
  ASSERT_EQ(SAL_DevInit(card), 0);
  ASSERT_EQ(SAL_MsgRscInit(card), 0);
  EXPECT_EQ(card->uiDevPoolNum, 4096u);
  SAL_DEV* dev = &card->pstDevPool[4095];
  EXPECT_EQ(dev->uiState, 0u);
  EXPECT_EQ(dev->stSataDev.pstSalDev, dev);
  // The tail of the free list is the last device of the pool, as it is when devices are appended
  // in index order.
  EXPECT_EQ(card->stFreeDevList.BackLink, &dev->stListEntry);

  EXPECT_EQ(card->uiMsgPoolNum, 3u);
  SAL_MSG* msg = &card->pstMsgPool[2];
  EXPECT_EQ(msg->uiIndex, 2u);
  EXPECT_EQ(msg->pstCard, card);
  EXPECT_EQ(msg->usTag, 0xFFFF);
  EXPECT_EQ(msg->uiTmFunc, 0xFFu);
  EXPECT_EQ(msg->uiProtocol, 4u);
  EXPECT_EQ(msg->stScsi.uiDataDir, 4u);
  EXPECT_EQ(msg->stStatus.enDrvResp, 0x803u);
  EXPECT_EQ(msg->stStatus.uiResult, 0x70000u);
  EXPECT_EQ(msg->uiIOType, 3u);
  // The pools are released before the card because both calls need it. TearDown would not do this
  // for a card without READY.
  SAL_MsgRscFree(card);
  SAL_DevFree(card);
  SAL_PutCard(card);
}

TEST_F(SalCardTest, TheModuleStartsOnceOverTwoProbes) {
  // The row number is also the card id, and the board has controller 1 busy, so the second probe
  // runs against a busy controller.
  for (unsigned row : {0u, 1u}) {
    SAS_INIT_CONFIG config = ConfigOfRow(row);
    // Both layers start at level 2, where messages of level 3 are not printed.
    gSalGlobal.uiPrintLevel = SAS_LEVEL_DETAIL;
    gVerdoGlobal.uiPrintLevel = SAS_LEVEL_DETAIL;
    sas_init(&config);
    EXPECT_NE(SAL_GetCard(row), nullptr);
  }
  EXPECT_EQ(StandIns().dev_fsm_init, 1);
  EXPECT_EQ(StandIns().sat_init_trans_array, 1);
  EXPECT_EQ(gSalGlobal.uiState, static_cast<UINT32>(SAL_STATE_STARTED));
  EXPECT_EQ(gSalGlobal.stEventFunc.pfnDiscAddDisk, SAL_DiscAddDisk);
  std::string log = Log();
  // The first probe starts the module and only the second finds it started, so two probes must
  // give exactly one such line.
  size_t first = log.find("]SAL_ModuleInit already init ok\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("]SAL_ModuleInit already init ok", first + 1), std::string::npos);
  // The second is logged after the second card's probe.
  EXPECT_GT(first, log.find("]Card:0 init ok\n"));
}

}  // namespace
}  // namespace storlink_test
