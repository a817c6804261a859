/*
 * Sets up one card with hand-made devices, messages and completions, so that the engine's send and
 * completion paths run without the layers above them. AddDevice links the SAL device, the engine
 * device, the ITCT entry and a scripted target; Message then takes a pool message for that device,
 * and GiveBuffer must come after it because it branches on the protocol. Finished messages land in
 * one static list, which SetUp empties for each test. PostCompletion bypasses the targets and
 * writes a queue entry directly.
 */
#include "Engine/Test/CommandPathTest.h"

#include <cstring>

#include "Sal/SalDma.h"

namespace storlink_test {

INT32 CommandPathTest::done_result = 0;

std::vector<SAL_MSG*>& CommandPathTest::Done() {
  static std::vector<SAL_MSG*> done;
  return done;
}

namespace {

// pfnDone takes a plain function and passes only the message, so the list and the result to return
// have to be static.
INT32 EFIAPI RecordDone(SAL_MSG* msg) {
  CommandPathTest::Done().push_back(msg);
  return CommandPathTest::done_result;
}

}  // namespace

void CommandPathTest::SetUp() {
  SasBoardTest::SetUp();
  Done().clear();
  done_result = 0;
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  sas_init(&config);
  card_ = SAL_GetCard(0);
  ASSERT_NE(card_, nullptr);
  buffer_ = static_cast<UINT8*>(SAL_AllocDmaMem(kBufferBytes, &buffer_pages_));
  ASSERT_NE(buffer_, nullptr);
  ClearLog();
}

void CommandPathTest::TearDown() {
  // TearDown also runs after a failed assertion in SetUp, when there may be no buffer.
  if (buffer_ != nullptr) SAL_FreeDmaMem(buffer_, buffer_pages_);
  SasBoardTest::TearDown();
}

CommandPathTest::Device CommandPathTest::AddDevice(UINT32 kind, UINT32 dev_id, UINT32 port,
                                                   UINT64 sas_address) {
  SAL_DEV* sal = &card_->pstDevPool[dev_id];
  VERDO_DEV* dev = &engine()->pstDevPool[dev_id];
  sal->pstCard = card_;
  sal->pstPort = &card_->astPort[port];
  sal->ulSasAddr = sas_address;
  sal->uiDevType = kind == VERDO_DEV_KIND_SAS ? SAL_DEV_TYPE_SAS : SAL_DEV_TYPE_SATA;
  sal->uiSlotId = port;
  sal->pvDrvData = dev;
  dev->pstSalDev = sal;
  dev->uiKind = kind;
  dev->uiInUse = 1;
  engine()->astPort[port].uiChipPortId = port;

  // The ITCT entry as the device operation writes it.
  auto* itct = reinterpret_cast<VERDO_ITCT_ENTRY*>(engine()->stItct.pvAddr) + dev_id;
  std::memset(itct, 0, sizeof(*itct));
  // The port fills the top four bits, so it must stay below 16: port 1 gives 0x12FA0204, plus the
  // two low bits of kind.
  itct->Dw0 = (kind & 3) | BIT2 | BIT9 | 0x02FA0000u | port << 28;
  itct->SasAddr = sas_address;

  targets_.push_back(std::make_unique<host::ScriptedSasTarget>());
  host::ScriptedSasTarget* target = targets_.back().get();
  if (kind == VERDO_DEV_KIND_SATA_DIRECT) {
    queues().AttachSataTarget(port, *target);
  } else {
    queues().AttachTarget(sas_address, *target);
  }
  return {sal, dev, target};
}

SAL_MSG* CommandPathTest::Message(const Device& device, UINT32 protocol) {
  // The pool is used in rotation without a check for use, so a message comes round again after
  // uiMsgPoolNum calls.
  SAL_MSG* msg = &card_->pstMsgPool[next_msg_++ % card_->uiMsgPoolNum];
  SAL_InitMsgEle(msg, card_);
  msg->uiInUse = 1;
  msg->uiIOType = SAL_IO_TYPE_TAKEN;
  msg->pstDev = device.sal;
  msg->uiProtocol = protocol;
  msg->pfnDone = RecordDone;
  return msg;
}

void CommandPathTest::GiveBuffer(SAL_MSG* msg, UINT32 direction, UINT32 length) {
  msg->stScsi.uiDataDir = direction;
  msg->stScsi.uiDataLen = length;
  if (msg->uiProtocol == SAL_MSG_PROTOCOL_STP) {
    SAT_REQ* sat = SAL_MSG_SAT_REQ(msg);
    sat->stInnerBuf.pvAddr = buffer_;
    sat->stInnerBuf.uiLength = length;
    sat->stInnerBuf.uiBufCount = 1;
  } else {
    msg->unProtocol.stSSP.pvBuffer = buffer_;
    msg->unProtocol.stSSP.uiLength = length;
    msg->unProtocol.stSSP.uiBufCount = 1;
  }
}

void CommandPathTest::PostCompletion(uint32_t dw0, uint16_t iptt) {
  const uint64_t write_reg = 0x4EC + 0x14 * gVerdoGlobal.uiQueueId;
  VERDO_CQ& cq = engine()->astCQ[gVerdoGlobal.uiQueueId];
  uint32_t write = static_cast<uint32_t>(controller(0).Get(write_reg));
  VERDO_CQ_ENTRY* entry = static_cast<VERDO_CQ_ENTRY*>(cq.pvAddr) + write;
  *entry = {dw0, iptt, 0, 0, 0};
  // The pointer moves only after the entry is filled, and wraps at the depth: 63 goes to 0 in a
  // queue of 64.
  controller(0).Set(write_reg, (write + 1) % cq.uiCQDepth);
  controller(0).Set(0x1B0, controller(0).Get(0x1B0) | 1u << gVerdoGlobal.uiQueueId);
}

std::vector<uint8_t> SspResponse(uint8_t data_present, uint8_t status, uint32_t length,
                                 uint8_t first_data_byte) {
  std::vector<uint8_t> iu(24 + 128, 0);
  iu[10] = data_present;
  iu[11] = status;
  // The length is big-endian, at byte 16 for sense data and byte 20 for response data; 200 becomes
  // 00 00 00 C8.
  uint8_t* field = &iu[data_present == 2 ? 16 : 20];
  field[0] = static_cast<uint8_t>(length >> 24);
  field[1] = static_cast<uint8_t>(length >> 16);
  field[2] = static_cast<uint8_t>(length >> 8);
  field[3] = static_cast<uint8_t>(length);
  // Sense data counts up from the first byte; response data is zeros (a
  // task-management response code of 0).
  if (data_present == 2) {
    // All 128 bytes are filled whatever the length says, so a copy that runs past the length shows
    // up as nonzero bytes.
    for (size_t i = 24; i < iu.size(); ++i) iu[i] = static_cast<uint8_t>(first_data_byte + i - 24);
  }
  return iu;
}

}  // namespace storlink_test
