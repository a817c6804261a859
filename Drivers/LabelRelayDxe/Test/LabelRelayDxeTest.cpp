// LabelRelayDxe against the management unit's mailbox, with a label
// service of the test's own: SILK_PROTOCOL installed by the test, whose
// GetSilkTable serves the memory table (or the status) the test sets. What
// the unit received is read from the mailbox's messages: kind, length,
// offset and total, and the payloads joined by offset.

#include "LabelRelayDxe.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Silk.h>
#include <QmvMailbox.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Host/Devices/Qmv/QmvPart.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace {

using host::QmvMailbox;

// The table the test's label service serves.
struct ServedTable {
  EFI_STATUS status = EFI_SUCCESS;
  std::vector<SILK_RECORD> records;
  // Keeps this start value until ServeSilkTable is called.
  UINT32 type_asked = 0xFFFFFFFF;
};
// GetSilkTable gets no instance pointer, so the tests hand their data to the service through this
// one global. SetUp resets it for each test.
ServedTable served;

EFI_STATUS EFIAPI ServeSilkTable(IN UINT32 Type, OUT SILK_RECORD** Records, OUT UINT32* Count) {
  // Noted before the status check, so a test of a failing table can still see which type was asked
  // for.
  served.type_asked = Type;
  // On an error the outputs stay as the caller set them. On success the caller gets a pointer into
  // served.records, which is valid only until a test assigns that vector again.
  if (EFI_ERROR(served.status)) return served.status;
  *Records = served.records.data();
  *Count = static_cast<UINT32>(served.records.size());
  return EFI_SUCCESS;
}

SILK_RECORD Dimm(uint8_t socket, uint8_t logical, uint8_t physical, uint8_t dimm) {
  SILK_RECORD record{};
  record.Socket = socket;
  record.LogicalChannelId = logical;
  record.PhysicalChannelId = physical;
  record.DimmId = dimm;
  // The label leaves out the physical channel: Dimm(1, 2, 6, 0) gives "DIMM120".
  std::snprintf(record.Silk, sizeof(record.Silk), "DIMM%u%u%u", socket, logical, dimm);
  return record;
}

// count records over sockets 0 to 3, logical channels 0 to 7 and DIMMs 0
// and 1 (the physical channel numbered apart), in that order.
std::vector<SILK_RECORD> Dimms(unsigned count) {
  std::vector<SILK_RECORD> records;
  for (unsigned i = 0; i < count; ++i) {
    // Record 17 is socket 1, logical channel 0, DIMM 1. From record 64 on the sockets start again
    // at 0, so Dimms(80) repeats its first 16 records at the end.
    unsigned socket = (i / 16) % 4, logical = (i / 2) % 8, dimm = i % 2;
    // The shift by 3 makes the physical channel differ from the logical one in every record
    // (logical 6 gives physical 1), so a swap of the two bytes in a triple would show.
    records.push_back(Dimm(uint8_t(socket), uint8_t(logical), uint8_t((logical + 3) % 8), uint8_t(dimm)));
  }
  return records;
}

// The expected payload, built from the records without the driver's code: two DIMMs on one channel
// give the same three bytes twice.
std::vector<uint8_t> Triples(const std::vector<SILK_RECORD>& records) {
  std::vector<uint8_t> bytes;
  for (const SILK_RECORD& r : records) bytes.insert(bytes.end(), {r.Socket, r.LogicalChannelId, r.PhysicalChannelId});
  return bytes;
}

class LabelRelayDxeTest : public host::testing::BoardTest {
 protected:
  LabelRelayDxeTest() : BoardTest({{"qmv"}}) {}

  void SetUp() override {
    BoardTest::SetUp();
    // The global outlives a test, so records or an error status left by the last one are dropped
    // here.
    served = {};
    // Some tests compare the whole log, so output from the board's own set-up must not be in it.
    host::testing::ClearCapturedSerialOutput();
  }

  // A new instance of the test's label service on a new handle.
  void InstallLabelService() {
    SILK_PROTOCOL& silk = services_.emplace_back();
    silk.GetSilkTable = ServeSilkTable;
    // A null handle asks for a new one; a single handle cannot carry the same protocol twice, and
    // the waiting test installs two instances.
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &gSilkProtocolGuid, &silk, nullptr), EFI_SUCCESS);
  }

  EFI_STATUS RunEntry() { return LabelRelayDxeEntryPoint(core().image_handle(), core().system_table()); }

  const std::vector<QmvMailbox::Message>& Messages() { return part<host::QmvPart>().mailbox().Messages(); }

  static std::string Log() { return host::testing::CapturedSerialText(); }
  static bool Logged(const std::string& line) { return host::testing::CapturedSerialLine(line); }

  // The protocol database keeps pointers to these elements. A deque does not move them when
  // another is added at the end, as a vector could.
  std::deque<SILK_PROTOCOL> services_;
};

TEST_F(LabelRelayDxeTest, ALabelServiceThatComesLaterIsWaitedFor) {
  EXPECT_EQ(RunEntry(), EFI_SUCCESS);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Logged("[LabelRelayDxeEntryPoint] no label service yet: the channel map follows it")) << Log();

  served.records = {Dimm(0, 3, 1, 0)};
  // The notify runs within the install, so the message can be checked as soon as this returns.
  InstallLabelService();
  ASSERT_EQ(Messages().size(), 1u) << "sent once the protocol is installed";
  EXPECT_EQ(Messages()[0].payload, (std::vector<uint8_t>{0, 3, 1}));
  // The wait is over: another instance of the protocol sends nothing more.
  InstallLabelService();
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(LabelRelayDxeTest, WithoutTheLabelServiceAndNoWayToWaitNothingIsSent) {
  // The first pool allocation of the entry is the record for the wait. Its failure shows up as the
  // locate's EFI_NOT_FOUND, not as EFI_OUT_OF_RESOURCES.
  core().boot().FailNthAllocation(host::dxe::BootServices::Allocator::kPool, 1);
  EXPECT_EQ(RunEntry(), EFI_NOT_FOUND);
  EXPECT_TRUE(Messages().empty());
  // The log line is matched in two pieces because a source line number stands between them.
  EXPECT_NE(Log().find("[LabelRelayDxeEntryPoint]["), std::string::npos);
  EXPECT_NE(Log().find("L] LocateSilkProtocol Not Found\n"), std::string::npos) << Log();
}

TEST_F(LabelRelayDxeTest, AMemoryTableInErrorIsReturnedAndNothingSent) {
  InstallLabelService();
  // EFI_NOT_FOUND is tried as well because the entry waits on that status when it comes from the
  // locate; coming from GetSilkTable it must be returned as it is.
  for (EFI_STATUS status : {EFI_UNSUPPORTED, EFI_NOT_FOUND}) {
    served.status = status;
    EXPECT_EQ(RunEntry(), status);
    EXPECT_EQ(served.type_asked, UINT32{SILK_TABLE_TYPE_MEMORY});
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LabelRelayDxeTest, TriplesInTableOrderWholeTriplesAMessage) {
  struct Case {
    const char* what;
    std::vector<SILK_RECORD> records;
    std::vector<uint32_t> lengths;  // of the messages, in order
    std::vector<uint32_t> offsets;
    uint32_t total;  // in every header: 0 for a payload that fits one message
  };
  // A message holds up to 48 bytes, or 16 triples. 17 triples are 51 bytes: 48 at offset 0 and 3
  // at offset 48, each header with the total 51.
  const Case cases[] = {
      {"one DIMM", {Dimm(1, 2, 6, 0)}, {3}, {0}, 0},
      {"a channel with two DIMMs is sent twice", {Dimm(0, 1, 4, 0), Dimm(0, 1, 4, 1)}, {6}, {0}, 0},
      {"16 triples fit one window", Dimms(16), {48}, {0}, 0},
      {"17 triples", Dimms(17), {48, 3}, {0, 48}, 51},
      {"the two-socket machine's 32 DIMMs", Dimms(32), {48, 48}, {0, 48}, 96},
      {"80 triples, the most the relay sends", Dimms(80), {48, 48, 48, 48, 48}, {0, 48, 96, 144, 192}, 240},
  };
  InstallLabelService();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    part<host::QmvPart>().mailbox().Reset();
    // Counted after the reset, so only the messages of this case are looked at, whatever the list
    // held before.
    size_t before = Messages().size();
    served.records = c.records;
    host::testing::ClearCapturedSerialOutput();
    ASSERT_EQ(RunEntry(), EFI_SUCCESS);

    std::vector<QmvMailbox::Message> sent(Messages().begin() + before, Messages().end());
    ASSERT_EQ(sent.size(), c.lengths.size());
    std::vector<uint8_t> joined(c.records.size() * 3);
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].kind, uint32_t{QMV_KIND_SILK_DATA});
      EXPECT_EQ(sent[i].length, c.lengths[i]);
      EXPECT_EQ(sent[i].payload_offset, c.offsets[i]);
      EXPECT_EQ(sent[i].payload_total, c.total);
      // 48 bytes are 12 words, 16 with the header; 3 bytes round up to one word, 5 with the
      // header.
      EXPECT_EQ(sent[i].words_written, 4 + (c.lengths[i] + 3) / 4) << "header and the payload in whole words";
      // An ASSERT, because the copy below would write past joined if the message did not fit.
      ASSERT_LE(sent[i].payload_offset + sent[i].payload.size(), joined.size());
      std::copy(sent[i].payload.begin(), sent[i].payload.end(), joined.begin() + sent[i].payload_offset);
    }
    EXPECT_EQ(joined, Triples(c.records));
    EXPECT_TRUE(Logged("[ReportSilkDataToQmv] Send Silk data len: " + std::to_string(c.records.size() * 3))) << Log();
  }
}

TEST_F(LabelRelayDxeTest, MoreThan240BytesAreRefusedWhole) {
  InstallLabelService();
  // 81 triples are 243 bytes, one triple over the limit. The entry still succeeds, since its
  // status is that of GetSilkTable and the refusal is only logged.
  served.records = Dimms(81);
  EXPECT_EQ(RunEntry(), EFI_SUCCESS);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Logged("[ReportSilkDataToQmv] Send Silk data len error : 243")) << Log();
  EXPECT_FALSE(Logged("[ReportSilkDataToQmv] Send Silk data len: 243"));
}

TEST_F(LabelRelayDxeTest, AnEmptyOrMissingPayloadIsACopyError) {
  // Called directly to reach the copy's checks on their own. The length line comes before the
  // copy, so each call logs two lines.
  uint8_t triple[3] = {0, 1, 2};
  ReportSilkDataToQmv(triple, 0);
  ReportSilkDataToQmv(nullptr, 3);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Log(),
            "[ReportSilkDataToQmv] Send Silk data len: 0\nSend Silk data copy data error.\n"
            "[ReportSilkDataToQmv] Send Silk data len: 3\nSend Silk data copy data error.\n");
}

TEST_F(LabelRelayDxeTest, NoPoolForThePayloadSendsNothing) {
  InstallLabelService();
  served.records = Dimms(2);
  // With the service installed the entry sets up no wait, so the first pool allocation is the
  // payload. The failure is armed last, so that the install cannot use it up.
  core().boot().FailNthAllocation(host::dxe::BootServices::Allocator::kPool, 1);
  EXPECT_EQ(RunEntry(), EFI_SUCCESS);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LabelRelayDxeTest, ABusyMailboxIsLoggedOnce) {
  part<host::QmvPart>().mailbox().SetBusyScript({{0xFC, QmvMailbox::kForever}});
  InstallLabelService();
  // 32 triples would need two messages. The send fails with none delivered, and the entry still
  // returns the table's EFI_SUCCESS.
  served.records = Dimms(32);
  EXPECT_EQ(RunEntry(), EFI_SUCCESS);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Logged("[ReportSilkDataToQmv] error : Not Ready")) << Log();
}

}  // namespace
