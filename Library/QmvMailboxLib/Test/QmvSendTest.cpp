#include "QmvMailboxTestSupport.h"

#include <string>

namespace host::testing {
namespace {

TEST_F(QmvSendTest, EachMessageSizeWritesItsWordsIntoTheWindow) {
  struct Case {
    uint32_t length;
    unsigned words;
  };
  const Case cases[] = {{0, 4}, {8, 6}, {16, 8}, {5, 6}, {48, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE("payload " + std::to_string(c.length));
    Machine fresh;
    QmvMailbox& m = AddQmvMailbox(fresh);
    QMV_MESSAGE message = MessageOf(0x07, c.length);
    auto trace = fresh.trace().Start({kBase + 0x200, kBase + 0x3FF, AccessKind::kWrite});

    EXPECT_EQ(SendQmvMessage(&message, QMV_HEADER_SIZE + c.length), EFI_SUCCESS);

    ASSERT_EQ(m.Messages().size(), 1u);
    const QmvMailbox::Message& sent = m.Messages()[0];
    EXPECT_EQ(sent.words_written, c.words);
    EXPECT_EQ(trace->Accesses().size(), c.words);
    EXPECT_EQ(sent.kind, 0x07u);
    EXPECT_EQ(sent.length, c.length);
    EXPECT_EQ(sent.payload_offset, 0u);
    EXPECT_EQ(sent.payload_total, 0u);
    EXPECT_EQ(sent.payload, Counting(c.length));
    // The pad bytes of the last word are the buffer's zeros; nothing past
    // the words is written.
    for (unsigned byte = QMV_HEADER_SIZE + c.length; byte < QMV_WINDOW_SIZE; ++byte) {
      EXPECT_EQ(sent.window[byte], 0) << "byte " << byte;
    }
    EXPECT_TRUE(fresh.faults().Empty());
  }
}

TEST_F(QmvSendTest, WordsThenBarrierThenDoorbellOfTheFirstFreeChannel) {
  struct Case {
    uint8_t busy;
    unsigned channel;
  };
  const Case cases[] = {{0x00, 2}, {0xF0, 2}, {0x04, 3}, {0x7C, 7}, {0x03, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("busy word " + std::to_string(c.busy));
    Machine fresh;
    QmvMailbox& m = AddQmvMailbox(fresh);
    m.SetBusyScript({{c.busy}});
    QMV_MESSAGE message = MessageOf(QMV_KIND_BIOS_END, 0);
    auto trace = fresh.trace().Start({.first = kBase, .last = kBase + 0x3FF, .barriers = true});

    EXPECT_EQ(SendQmvMessage(&message, QMV_HEADER_SIZE), EFI_SUCCESS);

    uint64_t window = kBase + 0x200 + 64 * c.channel;
    const std::vector<BusAccess>& seen = trace->Accesses();
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].kind, AccessKind::kRead);
    EXPECT_EQ(seen[0].address, kBase + 0x34);
    for (unsigned word = 0; word < 4; ++word) {
      EXPECT_EQ(seen[1 + word].kind, AccessKind::kWrite);
      EXPECT_EQ(seen[1 + word].address, window + 4 * word);
      EXPECT_EQ(seen[1 + word].width, 4u);
      EXPECT_EQ(seen[1 + word].value, word == 0 ? QMV_KIND_BIOS_END : 0u);
    }
    EXPECT_EQ(seen[5].kind, AccessKind::kBarrier);
    EXPECT_EQ(seen[6].address, kBase + 0x08);
    EXPECT_EQ(seen[6].value, 1u << c.channel);
    ASSERT_EQ(m.Messages().size(), 1u);
    EXPECT_EQ(m.Messages()[0].channel, c.channel);
  }
}

TEST_F(QmvSendTest, ChannelsBusyForTheWholeScanWriteNothing) {
  QMV_MESSAGE message = MessageOf(QMV_KIND_BIOS_END, 0);
  mailbox.SetBusyScript({{0xFC, QMV_CHANNEL_SCAN_PASSES}});
  auto writes = machine.trace().Start({.kind = AccessKind::kWrite});

  EXPECT_EQ(SendQmvMessage(&message, QMV_HEADER_SIZE), EFI_NOT_READY);
  EXPECT_EQ(mailbox.busy_reads(), QMV_CHANNEL_SCAN_PASSES);
  EXPECT_TRUE(writes->Accesses().empty()) << "no window word, no doorbell";
  EXPECT_TRUE(mailbox.Messages().empty());

  // One pass fewer of busy, and the last pass finds channel 2 free.
  mailbox.SetBusyScript({{0xFC, QMV_CHANNEL_SCAN_PASSES - 1}});
  EXPECT_EQ(SendQmvMessage(&message, QMV_HEADER_SIZE), EFI_SUCCESS);
  EXPECT_EQ(mailbox.busy_reads(), 2u * QMV_CHANNEL_SCAN_PASSES);
  EXPECT_EQ(mailbox.Messages().size(), 1u);
}

TEST_F(QmvSendTest, BadArgumentsTouchNoRegister) {
  QMV_MESSAGE message = MessageOf(QMV_KIND_NCL_CUSTOM, 49);
  auto trace = machine.trace().Start();

  EXPECT_EQ(SendQmvMessage(&message, QMV_WINDOW_SIZE + 1), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(SendQmvMessage(&message, QMV_HEADER_SIZE - 1), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(SendQmvMessage(NULL, QMV_HEADER_SIZE), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(trace->Accesses().empty());
  EXPECT_EQ(mailbox.busy_reads(), 0u);
}

}  // namespace
}  // namespace host::testing
