// The delivery queue entries and frames of every kind of command, against
// an encoder of the controller's tables of its own (dq_entries.py), and
// the same entries as the controller model decodes them; then one command
// of every kind sent through the card and completed through the queues.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/Test/CommandPathTest.h"

namespace storlink_test {
namespace {

using host::SasAnswer;
using host::SasCommand;
using host::SasCommandKind;
using nlohmann::json;

// Runs the encoder script and parses what it prints. If the pipe can't be opened the result is an
// empty array, which the minimum case count in the test turns into a failure.
json GoldenCases() {
  std::string command = std::string(PYTHON_COMMAND) + " " + DQ_ENTRIES_SCRIPT;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return json::array();
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
  pclose(pipe);
  return json::parse(text);
}

// Two digits make a byte, so "0a1f" gives 0x0A, 0x1F. An odd last digit is dropped, and an empty
// string gives no bytes.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Any other name counts as STP. The abort cases don't come through here, because the test sends
// them without a SAL message.
UINT32 ProtocolOf(const std::string& name) {
  if (name == "ssp") return SAL_MSG_PROTOCOL_SSP;
  if (name == "tm") return SAL_MSG_PROTOCOL_TM;
  if (name == "smp") return SAL_MSG_PROTOCOL_SMP;
  return SAL_MSG_PROTOCOL_STP;
}

// Both SATA kinds come under the same protocol name, so the device kind decides between a direct
// disk and one behind an expander.
SasCommandKind KindOf(const json& c) {
  const std::string protocol = c["protocol"];
  if (protocol == "ssp") return SasCommandKind::kSsp;
  if (protocol == "tm") return SasCommandKind::kTaskManagement;
  if (protocol == "smp") return SasCommandKind::kSmp;
  if (protocol == "abort") return SasCommandKind::kInternalAbort;
  return c["devKind"] == VERDO_DEV_KIND_SATA_DIRECT ? SasCommandKind::kSataDirect
                                                   : SasCommandKind::kStpExpander;
}

class CommandFramesTest : public CommandPathTest {};

// Each case is sent through the real send path and stays in flight while its entry is checked
// three ways: the run's own addresses against the request, the remaining dwords and the frame
// against the encoder, and the fields as the controller model decoded them.
TEST_F(CommandFramesTest, EntriesAndFramesOfEveryKindMatchTheEncoder) {
  json cases = GoldenCases();
  // Keeps the loop from passing with nothing to check when the script gives no cases.
  ASSERT_GE(cases.size(), 10u);
  for (const json& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    UINT32 dev_id = c["devId"];
    Device device = AddDevice(c["devKind"].get<UINT32>(), dev_id, c["port"].get<UINT32>(),
                              0x5000C50000000000ull + dev_id);
    const std::string protocol = c["protocol"];
    VERDO_REQ* req = nullptr;
    if (protocol == "abort") {
      // An internal abort has no message whose tag could lead to its request, so the IPTT of the
      // last command the model received is used to look it up.
      ASSERT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, device.sal), 0);
      req = engine()->apstActiveReq[queues().commands().back().iptt];
    } else {
      SAL_MSG* msg = Message(device, ProtocolOf(protocol));
      if (c["dataDir"] != SAL_DATA_DIR_NONE) GiveBuffer(msg, c["dataDir"], c["bufferLength"]);
      msg->stScsi.uiDataLen = c["dataLength"];
      msg->uiTmFunc = c["tmFunc"];
      SAL_MSG_SSP& ssp = msg->unProtocol.stSSP;
      // SSP commands and task management fill the same union member, so one branch serves both.
      if (msg->uiProtocol == SAL_MSG_PROTOCOL_SSP || msg->uiProtocol == SAL_MSG_PROTOCOL_TM) {
        ssp.aucLun[1] = 1;
        ssp.ucTaskAttr = c["taskAttr"];
        ssp.ucAddCdbLen = c["addCdbLen"];
        std::vector<uint8_t> cdb = Hex(c["cdb"]);
        // The copy length is that of the destination, so the case must supply at least that many
        // CDB bytes; the SMP request below follows the same rule.
        std::memcpy(ssp.aucCdb, cdb.data(), sizeof ssp.aucCdb);
      } else if (msg->uiProtocol == SAL_MSG_PROTOCOL_SMP) {
        std::vector<uint8_t> request = Hex(c["smpRequest"]);
        std::memcpy(msg->unProtocol.stSMP.aucReq, request.data(), sizeof msg->unProtocol.stSMP.aucReq);
        msg->unProtocol.stSMP.uiReqLen = c["smpLength"];
      } else {
        SATA_H2D_FIS& fis = SAL_MSG_SAT_REQ(msg)->stH2DFis;
        fis.FisType = SATA_FIS_TYPE_H2D;
        fis.PmPortC = c["fisPmPort"];
        fis.Command = c["fisCommand"];
        fis.Control = c["fisControl"];
        msg->ucSoftReset = c["softReset"] ? 1 : 0;
      }
      // The model holds the completion back, so that the request stays
      // in flight with its entry and table as they were sent.
      queues().Inject({host::SasQueueEngine::Fault::Kind::kNever});
      ASSERT_EQ(Verdo_SalSendMsg(msg), 0);
      req = engine()->apstActiveReq[msg->usTag];
    }
    ASSERT_NE(req, nullptr);

    // dword 3 holds the IPTT; dwords 8-15 the request's bus addresses.
    VERDO_DQ_ENTRY entry = *req->pstDQEntry;
    EXPECT_EQ(entry.Dw[3], req->uiIPTT);
    // Addresses are split with the low half in the even dword and the high half in the odd one.
    // The two checked here lie at offsets 1104 and 32 of the request's command table.
    EXPECT_EQ(uint64_t{entry.Dw[9]} << 32 | entry.Dw[8], req->ulCmdTableBus + 1104);
    EXPECT_EQ(uint64_t{entry.Dw[11]} << 32 | entry.Dw[10], req->ulCmdTableBus + 32);
    // The page's CPU address is compared directly with the address in the entry, so the test
    // counts on both being the same on the host.
    uint64_t sge_page = reinterpret_cast<uint64_t>(engine()->astSge[req->uiIPTT].pvAddr);
    bool sge = c["sge"];
    // Without a scatter list both pointers must be 0; with one, the second points 16 bytes into
    // the same page.
    EXPECT_EQ(uint64_t{entry.Dw[13]} << 32 | entry.Dw[12], sge ? sge_page : 0);
    EXPECT_EQ(uint64_t{entry.Dw[15]} << 32 | entry.Dw[14], sge ? sge_page + 16 : 0);
    if (sge) {
      const VERDO_SGE* first = static_cast<const VERDO_SGE*>(engine()->astSge[req->uiIPTT].pvAddr);
      EXPECT_EQ(uint64_t{first->AddrHigh} << 32 | first->AddrLow, reinterpret_cast<uint64_t>(buffer()));
      EXPECT_EQ(first->Length, c["bufferLength"].get<UINT32>());
    }
    // The dwords checked above change from run to run, so they are zeroed before the 64 bytes are
    // compared with the encoder's fixed output.
    entry.Dw[3] = 0;
    for (int dw = 8; dw < 16; ++dw) entry.Dw[dw] = 0;
    std::vector<uint8_t> expected = Hex(c["entry"]);
    std::vector<uint8_t> actual(reinterpret_cast<uint8_t*>(&entry), reinterpret_cast<uint8_t*>(&entry) + 64);
    EXPECT_EQ(actual, expected);
    // A null offset marks a case that has no frame in the command table.
    if (!c["frameOffset"].is_null()) {
      std::vector<uint8_t> frame = Hex(c["frame"]);
      const UINT8* at = req->pstCmdTable->Bytes + c["frameOffset"].get<size_t>();
      EXPECT_EQ(std::vector<uint8_t>(at, at + frame.size()), frame);
    }

    // The controller model decodes the entry the same way.
    const SasCommand& decoded = queues().commands().back();
    EXPECT_EQ(decoded.kind, KindOf(c));
    EXPECT_EQ(decoded.port, c["port"].get<unsigned>());
    EXPECT_EQ(decoded.device_id, c["devId"].get<unsigned>());
    EXPECT_EQ(decoded.iptt, req->uiIPTT);
    EXPECT_EQ(decoded.sas_address, device.sal->ulSasAddr);
    if (protocol == "stp") {
      EXPECT_EQ(decoded.reset_flag, c["softReset"].get<bool>());
    }
    if (protocol == "abort") {
      EXPECT_EQ(decoded.abort_flag, 1u);
    }
    // The completion was held back, so the request is recycled by hand; otherwise it would stay
    // active into the next case.
    Verdo_RecycleActiveReqRsc(engine());
  }
}

// Sends one command at a time and serves its completion before the next, so each check sees the
// result of the command just sent. The closing counts cover the whole sequence.
TEST_F(CommandFramesTest, ACommandOfEveryKindCompletesThroughTheQueues) {
  Device disk = AddDevice(VERDO_DEV_KIND_SAS, 1, 0, 0x5000C50000000001ull);
  Device expander = AddDevice(VERDO_DEV_KIND_SAS, 2, 1, 0x500605B000000002ull);
  Device behind = AddDevice(VERDO_DEV_KIND_SATA_EXPANDER, 3, 1, 0x500605B000000003ull);
  Device direct = AddDevice(VERDO_DEV_KIND_SATA_DIRECT, 4, 2, 0);

  // SSP read: the data lands in the buffer.
  disk.target->SetAnswer([](const SasCommand& c) {
    // The answer is sized by the command's own data length, so finding the pattern in byte 1023
    // shows that the transfer reached the end of the buffer.
    SasAnswer answer;
    answer.data_in.assign(c.data_length, 0xA5);
    return answer;
  });
  SAL_MSG* read = Message(disk, SAL_MSG_PROTOCOL_SSP);
  read->unProtocol.stSSP.aucCdb[0] = 0x28;
  GiveBuffer(read, SAL_DATA_DIR_READ, 1024);
  ASSERT_EQ(Verdo_SalSendMsg(read), 0);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
  EXPECT_EQ(read->stStatus.enDrvResp, static_cast<UINT32>(SAL_DRV_RESP_OK));
  EXPECT_EQ(buffer()[1023], 0xA5);

  // SSP write: the target sees the buffer.
  std::memset(buffer(), 0x3C, 512);
  SAL_MSG* write = Message(disk, SAL_MSG_PROTOCOL_SSP);
  write->unProtocol.stSSP.aucCdb[0] = 0x2A;
  GiveBuffer(write, SAL_DATA_DIR_WRITE, 512);
  ASSERT_EQ(Verdo_SalSendMsg(write), 0);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICED) << Log();
  EXPECT_EQ(disk.target->commands().back().data_out, std::vector<uint8_t>(512, 0x3C));
  // In an SSP command IU the CDB starts at byte 12, after the LUN and the attribute bytes, so this
  // is the opcode set above.
  EXPECT_EQ(disk.target->commands().back().SspIu()[12], 0x2A);

  // Task management: ABORT TASK SET answered with response code 0.
  disk.target->SetAnswer([](const SasCommand&) { return SasAnswer{SspResponse(1, 0, 4)}; });
  SAL_MSG* tm = Message(disk, SAL_MSG_PROTOCOL_TM);
  tm->uiTmFunc = 2;
  ASSERT_EQ(Verdo_SalSendMsg(tm), 0);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
  EXPECT_EQ(tm->stStatus.enDrvResp, static_cast<UINT32>(SAL_DRV_RESP_OK));

  // SMP: the response frame is copied up to the buffer.
  expander.target->SetAnswer([](const SasCommand&) {
    return SasAnswer{{0x41, 0x00, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44}};
  });
  UINT8 smp_response[8] = {};
  SAL_MSG* smp = Message(expander, SAL_MSG_PROTOCOL_SMP);
  smp->unProtocol.stSMP.aucReq[0] = 0x40;
  smp->unProtocol.stSMP.uiReqLen = 8;
  smp->unProtocol.stSMP.pvRsp = smp_response;
  smp->unProtocol.stSMP.uiRspLen = sizeof smp_response;
  ASSERT_EQ(Verdo_SalSendMsg(smp), 0);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
  // The last byte of the 8-byte response shows that the whole frame was copied.
  EXPECT_EQ(smp_response[7], 0x44);
  EXPECT_EQ(expander.target->commands().back().frame[0], 0x40);

  // STP, behind the expander and direct: the D2H FIS is copied.
  for (Device* sata : {&behind, &direct}) {
    sata->target->SetAnswer([](const SasCommand&) {
      // A device-to-host register FIS is 20 bytes long, with its type 0x34 in byte 0 and the
      // status in byte 2; 0x50 is the status looked for below.
      std::vector<uint8_t> d2h(20, 0);
      d2h[0] = 0x34;
      d2h[2] = 0x50;
      return SasAnswer{d2h};
    });
    SAL_MSG* stp = Message(*sata, SAL_MSG_PROTOCOL_STP);
    // 0x80 sets the bit that marks the FIS as a command, and 0xE5 is the command code, which the
    // target must see in byte 2.
    SAL_MSG_SAT_REQ(stp)->stH2DFis = {SATA_FIS_TYPE_H2D, 0x80, 0xE5};
    ASSERT_EQ(Verdo_SalSendMsg(stp), 0);
    EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);
    EXPECT_EQ(stp->stStatus.ucD2HPresent, 1);
    EXPECT_EQ(stp->stStatus.aucD2HFis[2], 0x50);
    EXPECT_EQ(sata->target->commands().back().frame[2], 0xE5);
  }

  // The internal abort of a device.
  ASSERT_EQ(Verdo_EhAbortOperation(VERDO_EH_ABORT_DEVICE, disk.sal), 0);
  EXPECT_EQ(Serve(), SAL_WAIT_SERVICED);

  // The read, the write, the task management, the SMP and the two STP messages make 6. The
  // internal abort has no message to complete, so it appears only among the 7 commands the
  // controller model received.
  ASSERT_EQ(Done().size(), 6u);
  EXPECT_EQ(Done()[0], read);
  EXPECT_EQ(Done()[3], smp);
  // Every request is back in the free pool, the abort's included.
  EXPECT_EQ(engine()->uiFreeReqNum, engine()->uiMaxReqNum);
  EXPECT_EQ(queues().commands().size(), 7u);
}

}  // namespace
}  // namespace storlink_test
