#include "QmvMailboxTestSupport.h"

#include <string>

namespace host::testing {
namespace {

TEST_F(QmvSendTest, APayloadIsCarriedInWholeRecordsWithItsOffsetAndTotal) {
  struct Part {
    uint32_t length;
    uint32_t offset;
  };
  struct Case {
    const char* what;
    size_t length;
    size_t record_size;
    std::vector<Part> parts;
    uint32_t total;  // in every message's header; 0 when one message holds it
  };
  const Case cases[] = {
      {"no payload", 0, 1, {{0, 0}}, 0},
      {"five bytes fit", 5, 1, {{5, 0}}, 0},
      {"a full window", 48, 3, {{48, 0}}, 0},
      {"one byte over", 49, 1, {{48, 0}, {1, 48}}, 49},
      {"the NCL block", 84, 1, {{48, 0}, {36, 48}}, 84},
      {"32 triples", 96, 3, {{48, 0}, {48, 48}}, 96},
      {"17 triples", 51, 3, {{48, 0}, {3, 48}}, 51},
      {"80 labels of 3", 240, 3, {{48, 0}, {48, 48}, {48, 96}, {48, 144}, {48, 192}}, 240},
      {"records of 5", 60, 5, {{45, 0}, {15, 45}}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fresh;
    QmvMailbox& m = AddQmvMailbox(fresh);
    std::vector<uint8_t> payload = Counting(c.length);

    EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_SILK_DATA, payload.data(), c.length, c.record_size),
              EFI_SUCCESS);

    ASSERT_EQ(m.Messages().size(), c.parts.size());
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      const QmvMailbox::Message& sent = m.Messages()[i];
      EXPECT_EQ(sent.kind, QMV_KIND_SILK_DATA);
      EXPECT_EQ(sent.length, c.parts[i].length) << "message " << i;
      EXPECT_EQ(sent.payload_offset, c.parts[i].offset) << "message " << i;
      EXPECT_EQ(sent.payload_total, c.total) << "message " << i;
      EXPECT_EQ(sent.words_written, 4 + (c.parts[i].length + 3) / 4);
      for (unsigned b = QMV_HEADER_SIZE + sent.length; b < QMV_WINDOW_SIZE; ++b) {
        EXPECT_EQ(sent.window[b], 0) << "pad byte " << b << " of message " << i;
      }
      joined.insert(joined.end(), sent.payload.begin(), sent.payload.end());
    }
    EXPECT_EQ(joined, payload);
    EXPECT_TRUE(fresh.faults().Empty());
  }
}

TEST_F(QmvSendTest, TheMessagesTakeTheChannelsTheUnitHasNotYetTaken) {
  std::vector<uint8_t> payload = Counting(96);
  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_PCIE_CARD_LIST, payload.data(), 96, 3), EFI_SUCCESS);
  ASSERT_EQ(mailbox.Messages().size(), 2u);
  EXPECT_EQ(mailbox.Messages()[0].channel, 2u);
  EXPECT_EQ(mailbox.Messages()[1].channel, 3u) << "channel 2 is busy while the unit takes message 1";
}

TEST_F(QmvSendTest, ASplitSendStopsAtTheFirstMessageWithoutAChannel) {
  // The first scan finds every channel free, then they stay busy.
  mailbox.SetBusyScript({{0x00, 1}, {0xFC}});
  std::vector<uint8_t> payload = Counting(144);

  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_PCIE_CARD_LIST, payload.data(), 144, 3), EFI_NOT_READY);
  ASSERT_EQ(mailbox.Messages().size(), 1u);
  EXPECT_EQ(mailbox.Messages()[0].payload_offset, 0u);
  EXPECT_EQ(mailbox.busy_reads(), 1u + QMV_CHANNEL_SCAN_PASSES) << "the third message is not tried";
}

TEST_F(QmvSendTest, ABadPayloadSendsNothing) {
  std::vector<uint8_t> payload = Counting(96);
  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_SILK_DATA, NULL, 3, 3), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_SILK_DATA, payload.data(), 96, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_SILK_DATA, payload.data(), 96, 49), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_SILK_DATA, payload.data(), 95, 3), EFI_INVALID_PARAMETER)
      << "not a whole number of records";
  EXPECT_EQ(SendQmvSplitPayload(QMV_KIND_SILK_DATA, payload.data(), UINTN{MAX_UINT32} + 1, 1),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(mailbox.busy_reads(), 0u);
  EXPECT_TRUE(mailbox.Messages().empty());
}

}  // namespace
}  // namespace host::testing
