/*
 * Drives the QMV mailbox model through plain MMIO reads and writes and checks what it records. A
 * test fills a channel's window, writes that channel's bit to the doorbell, then looks at the
 * decoded message, the busy word and the machine's fault list. Time moves when the test advances
 * the machine's clock, so the busy state can be checked before and after a message is taken.
 */
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Host/Devices/Qmv/QmvMailbox.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

constexpr UINTN kBase = memory_map::kQmvMailbox.base;
constexpr UINTN kDoorbell = kBase + QmvMailbox::kDoorbell;
constexpr UINTN kBusy = kBase + QmvMailbox::kChannelBusy;

// Channel windows are 64 bytes apart, so channel 3 starts at kBase + 0x2C0.
constexpr UINTN Window(unsigned channel) { return kBase + 0x200 + 64 * channel; }

class QmvMailboxTest : public testing::MachineTest {
 protected:
  // Writes words into a channel's window from its start.
  static void Put(unsigned channel, std::initializer_list<uint32_t> words) {
    UINTN at = Window(channel);
    for (uint32_t word : words) {
      MmioWrite32(at, word);
      at += 4;
    }
  }

  QmvMailbox& mailbox = AddQmvMailbox(machine);
};

TEST_F(QmvMailboxTest, TheDoorbellHandsOverTheDecodedWindowAndTheChannelIsBusyWhileTaken) {
  std::vector<QmvMailbox::Message> heard;
  mailbox.AddRingListener([&](const QmvMailbox::Message& m) { heard.push_back(m); });
  EXPECT_EQ(MmioRead32(kBusy), 0u);
  // Four header words come first (kind, length, offset, total), then the payload packed low byte
  // first: 0x04030201 gives bytes 1, 2, 3, 4, and the low byte of the sixth word completes the
  // length of 5.
  Put(3, {0x0C, 5, 48, 53, 0x04030201, 0x05});
  MmioWrite32(kDoorbell, 1u << 3);

  ASSERT_EQ(heard.size(), 1u);
  const QmvMailbox::Message& m = heard[0];
  EXPECT_EQ(m.channel, 3u);
  EXPECT_EQ(m.kind, 0x0Cu);
  EXPECT_EQ(m.length, 5u);
  EXPECT_EQ(m.payload_offset, 48u);
  EXPECT_EQ(m.payload_total, 53u);
  EXPECT_EQ(m.payload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(m.words_written, 6u);
  EXPECT_EQ(QmvMailbox::Describe(m),
            "#1 +" + std::to_string(m.rung_ns) +
                "ns channel 3 kind 0x0c length 5 offset 48 total 53 words 6 payload 01 02 03 04 05");

  EXPECT_EQ(MmioRead32(kBusy), 1u << 3) << "the unit is still taking the message";
  // The channel's busy bit clears through virtual time, not through the read above.
  machine.clock().Advance(QmvMailbox::kDefaultTakeNs);
  EXPECT_EQ(MmioRead32(kBusy), 0u);
  EXPECT_EQ(mailbox.Messages().size(), 1u);
}

TEST_F(QmvMailboxTest, TheBusyScriptIsReadStepByStepThenEveryChannelIsFree) {
  // Each step is a busy word and the number of reads that return it; once counted steps run out
  // the word reads 0.
  mailbox.SetBusyScript({{0xFC, 2}, {0x7C, 1}});
  EXPECT_EQ(MmioRead32(kBusy), 0xFCu);
  EXPECT_EQ(MmioRead32(kBusy), 0xFCu);
  EXPECT_EQ(MmioRead32(kBusy), 0x7Cu);
  EXPECT_EQ(MmioRead32(kBusy), 0u);

  // A step without a count has no end, so 0xFC keeps coming back until the reset.
  mailbox.SetBusyScript({{0x04, 1}, {0xFC}});
  EXPECT_EQ(MmioRead32(kBusy), 0x04u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MmioRead32(kBusy), 0xFCu) << "the last step holds";
  machine.ResetDevices();
  EXPECT_EQ(MmioRead32(kBusy), 0x04u) << "a reset starts the script again";
  // The read count outlives both a new script and the reset: 4 reads of the first script, 6 of the
  // second and 1 after the reset.
  EXPECT_EQ(mailbox.busy_reads(), 11u);
}

TEST_F(QmvMailboxTest, MisuseIsOneDeviceFaultEach) {
  struct Case {
    const char* what;
    std::function<void(QmvMailbox&)> act;
    // Messages expected in the log: a faulty ring of one valid channel is still recorded, while a
    // refused access leaves none.
    size_t messages;
  };
  const Case cases[] = {
      {"busy word written", [](QmvMailbox&) { MmioWrite32(kBusy, 0); }, 0},
      {"doorbell read", [](QmvMailbox&) { MmioRead32(kDoorbell); }, 0},
      {"window read", [](QmvMailbox&) { MmioRead32(Window(2)); }, 0},
      {"no register", [](QmvMailbox&) { MmioRead32(kBase + 0x10); }, 0},
      {"byte access", [](QmvMailbox&) { MmioWrite8(Window(2), 1); }, 0},
      {"channel 1's window", [](QmvMailbox&) { MmioWrite32(Window(1), 5); }, 0},
      {"written while busy",
       [](QmvMailbox& m) {
         m.SetBusyScript({{0x04}});
         MmioRead32(kBusy);
         MmioWrite32(Window(2), 5);
       },
       0},
      {"doorbell of two channels",
       [](QmvMailbox&) {
         Put(2, {5, 0, 0, 0});
         // 0x0C has bits 2 and 3 set, which names two channels in one ring.
         MmioWrite32(kDoorbell, 0x0C);
       },
       0},
      {"doorbell of channel 0", [](QmvMailbox&) { MmioWrite32(kDoorbell, 1); }, 0},
      {"rung with nothing written", [](QmvMailbox&) { MmioWrite32(kDoorbell, 1u << 4); }, 1},
      {"rung again while taken",
       [](QmvMailbox&) {
         Put(2, {5, 0, 0, 0});
         MmioWrite32(kDoorbell, 1u << 2);
         MmioWrite32(kDoorbell, 1u << 2);
       },
       1},
      {"words in another window",
       [](QmvMailbox&) {
         Put(5, {5, 0, 0, 0});
         Put(2, {5, 0, 0, 0});
         MmioWrite32(kDoorbell, 1u << 2);
       },
       1},
      {"length past the window",
       [](QmvMailbox&) {
         // The 16 header bytes leave 48 of the window's 64 for payload, so a length of 84 cannot
         // fit.
         Put(2, {0x0D, 84, 0, 0});
         MmioWrite32(kDoorbell, 1u << 2);
       },
       1},
      {"words missing for the length",
       [](QmvMailbox&) {
         // A length of 8 needs two payload words and one is written.
         Put(2, {0x07, 8, 0, 0, 1});
         MmioWrite32(kDoorbell, 1u << 2);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case keeps faults and messages of one case out of the next one's
    // counts.
    Machine fresh;
    QmvMailbox& m = AddQmvMailbox(fresh);
    c.act(m);
    EXPECT_EQ(fresh.faults().Take(FaultKind::kDevice), 1u);
    // Take has removed the device fault, so anything left would be a second fault of another kind.
    EXPECT_TRUE(fresh.faults().Empty());
    EXPECT_EQ(m.Messages().size(), c.messages);
  }
}

}  // namespace
}  // namespace host
