// The start of a controller: the checks of sas_init before anything is
// allocated, a probe that completes, its limits, and the start of row 0
// through the system controller's reset.

#include <gtest/gtest.h>

#include <BootConfigBlock.h>
#include <PlatformBuildSettings.h>

#include "Discovery/Saini.h"
#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"
#include "Host/Machine/AddressSpace.h"
#include "Host/Machine/MemoryMap.h"
#include "Sal/SalModule.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

using Allocator = host::dxe::BootServices::Allocator;

class ProbeTest : public SasBoardTest {};

TEST_F(ProbeTest, ChecksRefuseAControllerBeforeAnyAllocation) {
  struct Case {
    const char* what;
    // Spoils one field of a configuration that is otherwise row 0's, so the refusal can only come
    // from that field.
    void (*change)(SAS_INIT_CONFIG&);
    const char* line;
  } const cases[] = {
      {"controller id 6", [](SAS_INIT_CONFIG& c) { c.ctrl_id = 6; }, "ctrl_id fail BUG!\n"},
      {"no register base", [](SAS_INIT_CONFIG& c) { c.bus_addr = 0; }, "bus_addr fail BUG!\n"},
      {"queue 16", [](SAS_INIT_CONFIG& c) { c.queue_id = 16; }, "config->queue_id 16 error\n"},
      {"no targets", [](SAS_INIT_CONFIG& c) { c.uiMaxTargets = 0; }, "config->uiMaxTargets 0 error\n"},
      {"4097 targets", [](SAS_INIT_CONFIG& c) { c.uiMaxTargets = 4097; },
       "config->uiMaxTargets 4097 error\n"},
  };
  const uint64_t bar = host::memory_map::SasControllerWindow(0).base;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    SAS_INIT_CONFIG config = ConfigOfRow(0);
    c.change(config);
    // The counters run on from case to case, so each case compares them with their values just
    // before sas_init.
    uint64_t pool = boot().AllocationCalls(Allocator::kPool);
    uint64_t pages = boot().AllocationCalls(Allocator::kPages);
    auto journal = Journal(bar, bar + 0x7FFF);
    sas_init(&config);
    EXPECT_EQ(boot().AllocationCalls(Allocator::kPool), pool);
    EXPECT_EQ(boot().AllocationCalls(Allocator::kPages), pages);
    EXPECT_TRUE(journal->Writes().empty());
    // Compares all that follows the first ']' in the log, not just a part of it. A second line
    // logged after the expected one would fail the case, which shows that the start ends at the
    // first failed check.
    EXPECT_EQ(Log().substr(Log().find(']') + 1), c.line);
    EXPECT_EQ(SAL_GetCard(0), nullptr);
  }
}

TEST_F(ProbeTest, AProbedCardHasItsLimitsRecordsAndEngineFunctions) {
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  sas_init(&config);
  EXPECT_TRUE(Logged("]Card:0 init ok\n"));
  SAL_CARD* card = SAL_GetCard(0);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(SAL_IsCardActive(card));
  // The SAL's card and the engine's card are separate records of one controller; the limits are
  // checked in both.
  VERDO_CARD* engine = VERDO_CARD_OF(card);
  EXPECT_EQ(engine->ulRegBase, 0xA2000000u);
  EXPECT_EQ(engine->uiVerdoCanDQ, 16u);
  EXPECT_EQ(engine->uiVerdoCanCQ, 16u);
  EXPECT_EQ(engine->uiMaxDevNum, 64u);
  EXPECT_EQ(engine->uiMaxReqNum, 64u);
  EXPECT_EQ(engine->uiFreeReqNum, 64u);
  // A request's IPTT is its index in the pool, and likewise a device's id below. Other code finds
  // a request by that index, so the numbering must hold up to the last entry, 63 of 64.
  EXPECT_EQ(engine->pstReqPool[63].uiIPTT, 63u);
  EXPECT_EQ(engine->pstDevPool[10].uiDevId, 10u);
  EXPECT_EQ(engine->astDQ[15].uiDQDepth, 64u);
  EXPECT_EQ(card->uiDevPoolNum, 64u);
  EXPECT_EQ(card->uiMsgPoolNum, 64u);
  EXPECT_EQ(card->pstMsgPool[5].uiIndex, 5u);
  EXPECT_EQ(card->stConfig.uiWorkMode, 2u);

  // Every phy with the default address, stopped, in its own logical port.
  const uint64_t address = uint64_t{MAKER_SAS_ADDRESS_HIGH} << 32 | 0x16000000;
  for (unsigned phy = 0; phy < 8; ++phy) {
    SCOPED_TRACE(phy);
    EXPECT_EQ(card->astPhy[phy].ulSasAddr, address);
    EXPECT_EQ(card->astPhy[phy].ucLinkState, SAL_PHY_LINK_STOPPED);
    EXPECT_EQ(card->astPhy[phy].uiCableType, SAL_CABLE_NONE);
    // One bit for each phy, so no two ports share one: phy 3 has the map 0x08 and the logical port
    // 3.
    EXPECT_EQ(card->stConfig.auiPortBitMap[phy], 1u << phy);
    EXPECT_EQ(card->stConfig.auiLogicPortId[phy], phy);
    // The SAL port refers to the engine port of the same index, which is how one layer reaches the
    // other's record.
    EXPECT_EQ(card->astPort[phy].pvDrvData, &engine->astPort[phy]);
    EXPECT_EQ(engine->astPort[phy].uiChipPortId, 0xFFu);
    EXPECT_EQ(card->astPort[phy].uiFirstDisc, 1u);
  }
  EXPECT_NE(card->stFunc.pfnSendMsg, nullptr);
  EXPECT_NE(card->stFunc.pfnChangePrtLevel, nullptr);
  EXPECT_NE(card->stFunc.pfnDetachMsg, nullptr);
  EXPECT_EQ(card->stFunc.pvUnused, nullptr);
  EXPECT_TRUE(gVerdoGlobal.ProtocolOpsFilled);
  EXPECT_TRUE(gSainiGlobal.astCard[0].Inited);
  EXPECT_EQ(gSalGlobal.uiState, static_cast<UINT32>(SAL_STATE_STARTED));
}

TEST_F(ProbeTest, FourThousandNinetySixTargetsGiveADeviceLimitOf2047) {
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  // Both values are the highest accepted: 4097 targets and queue 16 are refused by the checks of
  // sas_init.
  config.uiMaxTargets = 4096;
  config.queue_id = 15;
  sas_init(&config);
  SAL_CARD* card = SAL_GetCard(0);
  ASSERT_NE(card, nullptr);
  VERDO_CARD* engine = VERDO_CARD_OF(card);
  EXPECT_EQ(engine->stCfg.Item.max_targets, 4096u);
  // The configuration keeps the 4096 asked for, but the engine caps its devices at 2047. The
  // structures held per device follow the cap: the ITCT takes 2047 * 128 = 262016 bytes, not 4096
  // * 128 = 524288.
  EXPECT_EQ(engine->uiMaxDevNum, 2047u);
  EXPECT_EQ(engine->stItct.uiSize, 2047u * 128);
  EXPECT_EQ(engine->stStpBreakPoint.uiSize, 2047u * 4096);
  EXPECT_EQ(card->uiDevPoolNum, 4096u);  // the SAL's own limit
  EXPECT_EQ(gVerdoGlobal.uiQueueId, 15u);
}

TEST_F(ProbeTest, AConfigurationItemOutOfRangeFailsTheProbe) {
  // A copy, because the built-in table is shared and is used unchanged further down for the call
  // that must succeed.
  SAS_CARD_CFG_ITEM items[SAS_CARD_CFG_ITEM_NUM];
  std::copy(std::begin(gSasCardCfgItems), std::end(gSasCardCfgItems), items);
  // The items of the phys lie one after another, so adding 3 to the item of phy 0 reaches that of
  // phy 3, as the name in the logged line confirms.
  items[SAS_CFG_PHY_MAX_RATE + 3].Value = 5;
  auto card = std::make_unique<VERDO_CARD>();
  card->uiCardId = 2;
  EXPECT_EQ(Verdo_GetCardCfg(card.get(), items, SAS_CARD_CFG_ITEM_NUM, 64), -1);
  EXPECT_TRUE(Logged("]item:phy_3_max_rate value:5 exceed normal\n"));
  EXPECT_TRUE(Logged("]Card:2 get card config failed\n"));
  // The same card is filled again after the failure. The last argument is the target limit, and it
  // ends up in max_targets.
  EXPECT_EQ(Verdo_GetCardCfg(card.get(), gSasCardCfgItems, SAS_CARD_CFG_ITEM_NUM, 100), 0);
  EXPECT_EQ(card->stCfg.Item.max_targets, 100u);
  EXPECT_EQ(card->stCfg.Item.phy_addr_high[7], 0x01020308u);
  // Port 7 has the bit of phy 7: 1 << 7 = 0x80.
  EXPECT_EQ(card->stCfg.Item.port_bit_map[7], 0x80u);
}

TEST_F(ProbeTest, SocketOneControllersMoveToTheAlternateBus) {
  SAS_CTRL_CFG rows[SAS_CTRL_CFG_ROWS];
  SasLoadBuiltInCtrlCfg(rows);
  const UINT64 usual[] = {0x74, 0x74, 0xB4, 0xB4, 0, 0};
  for (unsigned row = 0; row < SAS_CTRL_CFG_ROWS; ++row) EXPECT_EQ(rows[row].Bus, usual[row]);

  // The marker is written to the boot configuration block between two loads in one test, so the
  // loader has to look at the block on each call and may not keep an earlier answer.
  uint32_t marker = BOOT_CONFIG_ALTERNATE_LAYOUT;
  part<host::board::BootConfigBlockPart>().block().Write(
      BOOT_CONFIG_BLOCK_BASE + BootConfigAlternateLayout.Offset, &marker, sizeof(marker));
  SasLoadBuiltInCtrlCfg(rows);
  // Only rows 2 and 3 move, from 0xB4 to 0xD4. The other rows keep their bus, and each row keeps
  // its built-in Bar.
  const UINT64 alternate[] = {0x74, 0x74, 0xD4, 0xD4, 0, 0};
  for (unsigned row = 0; row < SAS_CTRL_CFG_ROWS; ++row) {
    EXPECT_EQ(rows[row].Bus, alternate[row]);
    EXPECT_EQ(rows[row].Bar, gSasCtrlCfgBuiltIn[row].Bar);
  }
  // Just the low byte of Enabled is compared; the test says nothing about the higher bits.
  EXPECT_EQ(rows[0].Enabled & 0xFF, 1u);
  EXPECT_EQ(rows[1].Enabled & 0xFF, 0u);
}

TEST_F(ProbeTest, RowZeroIsResetThenProbed) {
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  EXPECT_EQ(config.bus_addr, 0xA2000000u);
  EXPECT_EQ(config.reset_base, 0x140070A18u);
  EXPECT_EQ(config.uiMaxTargets, 64u);
  const uint64_t system = host::memory_map::kSasSystemController.base;
  // This journal watches the system controller, not the controller's own window, and must exist
  // before the start to catch the first write.
  auto journal = Journal(system, system + 0x6FFF);
  SasStartController(&config);
  // Pins the first write only; the order of the writes after it is not checked here.
  EXPECT_EQ(WritesOf(*journal).front(), (Write{system + 0x3010, 0x00350500}));
  EXPECT_FALSE(controller(0).HeldInReset());
  EXPECT_TRUE(Logged("]Card:0 init ok\n"));
  EXPECT_FALSE(Logged("timeout"));
  // The probe's register test passed on the controller out of reset.
  EXPECT_NE(SAL_GetCard(0), nullptr);
}

}  // namespace
}  // namespace storlink_test
