// The controller's queues driven as firmware drives them, from entries
// written by hand: an entry answered into the completion queue, a full
// completion queue, what is a fault and what only fails the command, and
// a reset.

#include <gtest/gtest.h>

#include <cstring>

#include "Host/Devices/Sas/SasPart.h"
#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/BoardTest.h"

namespace {

using host::SasAnswer;
using host::SasCommand;
using host::SasCommandKind;
using host::SasQueueEngine;
namespace memory_map = host::memory_map;

const uint64_t kBar = memory_map::SasControllerWindow(0).base;
constexpr uint64_t kAddress = 0x5000C50000000001ull;

// Drives queue 0 of controller 0 from one block of memory that holds the delivery queue, the
// completion queue, the ITCT and a command table, 0x1000 bytes apart. SetUp programs their
// addresses, makes device 1 valid on port 0 and attaches the scripted target at its SAS address.
// The engine keeps a pointer to target_, not a copy, so commands and answers can be handled
// through the fixture.
class SasQueueModelTest : public host::testing::BoardTest {
 protected:
  SasQueueModelTest() : BoardTest({{"sas"}, R"({"sas": [{"row": 0}]})"}) {}

  void SetUp() override {
    BoardTest::SetUp();
    memory_ = static_cast<uint8_t*>(machine().memory().Allocate(kMemory, 4096, ~0ull, 0, "queues"));
    ASSERT_NE(memory_, nullptr);
    std::memset(memory_, 0, kMemory);
    SetQueues(4, 4);
    Pair(0x010, Bus(kItct));
    Device(1, 0, kAddress);
    queues().AttachTarget(kAddress, target_);
  }
  void TearDown() override {
    machine().memory().Free(memory_, "test");
    BoardTest::TearDown();
  }

  host::SasController& controller() { return part<host::SasPart>().controller(0); }

 public:  // the cases' tables use them
  SasQueueEngine& queues() { return controller().queues(); }
  void Write(uint64_t offset, uint32_t value) { machine().bus().Write(kBar + offset, 4, value); }
  uint32_t Read(uint64_t offset) { return static_cast<uint32_t>(machine().bus().Read(kBar + offset, 4)); }
  // The host pointer itself serves as the bus address, so what a test writes through memory_ is
  // what the engine reads by DMA.
  uint64_t Bus(size_t offset) { return reinterpret_cast<uint64_t>(memory_ + offset); }
  void Pair(uint64_t offset, uint64_t value) {
    Write(offset, static_cast<uint32_t>(value));
    Write(offset + 4, static_cast<uint32_t>(value >> 32));
  }
  // The offsets are those of queue 0. Tests call this again to change a depth, and also after a
  // reset, which clears the registers.
  void SetQueues(uint32_t dq_depth, uint32_t cq_depth) {
    Pair(0x260, Bus(kDq));
    Write(0x268, dq_depth);
    Pair(0x4E0, Bus(kCq));
    Write(0x4E8, cq_depth);
  }
  void Device(uint16_t id, uint32_t port, uint64_t address, bool valid = true) {
    // ITCT entries are 128 bytes, so device 1 is at kItct + 0x80. Bit 2 of dword 0 is the valid
    // bit and the port starts at bit 28; the SAS address fills dwords 2 and 3.
    uint32_t* entry = reinterpret_cast<uint32_t*>(memory_ + kItct + 128 * id);
    entry[0] = (valid ? 1u << 2 : 0) | port << 28 | 1;
    std::memcpy(entry + 2, &address, 8);
  }
  // An SSP entry at DQ slot `slot` for device 1 with a 13-dword frame.
  uint32_t* Entry(unsigned slot, uint16_t iptt) {
    uint32_t* dw = reinterpret_cast<uint32_t*>(memory_ + kDq + 64 * slot);
    std::memset(dw, 0, 64);
    // Bits 29-31 hold 1, the SSP type, and bits 18-21 hold 0, the port, which has to match the
    // port in the device's ITCT entry.
    dw[0] = 0x300001A0;
    dw[1] = 1u << 16 | 1u << 11;
    // The low bits give the frame length: 13 dwords are 52 bytes, the 24-byte header and the
    // 28-byte IU.
    dw[2] = 13 | 1u << 23 | 2u << 24;
    dw[3] = iptt;
    // Dwords 8 and 9 point to the command frame, 10 and 11 to the status buffer at kTable + 32.
    dw[8] = static_cast<uint32_t>(Bus(kTable + 1104));
    dw[9] = static_cast<uint32_t>(Bus(kTable + 1104) >> 32);
    dw[10] = static_cast<uint32_t>(Bus(kTable + 32));
    dw[11] = static_cast<uint32_t>(Bus(kTable + 32) >> 32);
    return dw;
  }
  const uint8_t* Completion(unsigned slot) { return memory_ + kCq + 16 * slot; }
  // The IPTT is the low half of the entry's second dword, so it is put together from bytes 4 and
  // 5, low byte first.
  uint16_t IpttAt(unsigned slot) { return static_cast<uint16_t>(Completion(slot)[4] | Completion(slot)[5] << 8); }

  static constexpr size_t kDq = 0, kCq = 0x1000, kItct = 0x2000, kTable = 0x3000, kMemory = 0x4000;
  uint8_t* memory_ = nullptr;
  host::ScriptedSasTarget target_;
};

TEST_F(SasQueueModelTest, AnEntryIsAnsweredIntoTheCompletionQueue) {
  target_.SetAnswer([](const SasCommand&) { return SasAnswer{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}}; });
  Entry(0, 7);
  EXPECT_EQ(Read(0x1B0), 0u) << "no bit without an entry";
  // Moving the write pointer runs the command before the write returns, so the checks that follow
  // need no waiting.
  Write(0x26C, 1);
  ASSERT_EQ(target_.commands().size(), 1u);
  EXPECT_EQ(target_.commands()[0].kind, SasCommandKind::kSsp);
  EXPECT_EQ(target_.commands()[0].SspIu().size(), 28u);
  EXPECT_EQ(Read(0x270), 1u);
  EXPECT_EQ(Read(0x4EC), 1u);
  EXPECT_EQ(Read(0x1B0), 1u);
  EXPECT_EQ(IpttAt(0), 7);
  // The buffer starts at kTable + 32, so the response starts at kTable + 48 and its last byte, the
  // 2, is at index 11.
  EXPECT_EQ(memory_[kTable + 48 + 11], 2) << "the response at the status buffer + 16";
  Write(0x1B0, 1);
  EXPECT_EQ(Read(0x1B0), 0u);
}

TEST_F(SasQueueModelTest, AFullCompletionQueueHoldsCompletionsUntilItsReadPointerMoves) {
  SetQueues(4, 2);  // one completion fits
  Entry(0, 1);
  Entry(1, 2);
  Write(0x26C, 2);
  EXPECT_EQ(Read(0x4EC), 1u);
  EXPECT_EQ(queues().WaitingForRoom(), 1u);
  // Reading past slot 0 makes room, and the waiting completion is posted within this write. It
  // goes to slot 1, and the write pointer wraps from 1 to 0.
  Write(0x4F0, 1);
  EXPECT_EQ(Read(0x4EC), 0u);
  EXPECT_EQ(IpttAt(1), 2);
  EXPECT_EQ(queues().WaitingForRoom(), 0u);
}

// A case passes if the completion is either posted or still counted as held back, as its table row
// says. The outcome is read from the CQ write pointer because another read of 0x1B0 would itself
// count as a poll.
TEST_F(SasQueueModelTest, HeldBackCompletions) {
  struct Case {
    const char* what;
    SasQueueEngine::Fault fault;
    uint64_t advance_ns;
    unsigned polls;
    bool posted;
  } const cases[] = {
      {"after three polls, polled twice", {SasQueueEngine::Fault::Kind::kAfterPolls, {}, 3}, 0, 2, false},
      {"after three polls, polled three times", {SasQueueEngine::Fault::Kind::kAfterPolls, {}, 3}, 0, 3, true},
      {"late, before its time", {SasQueueEngine::Fault::Kind::kLate, {}, 1'000'000}, 900'000, 0, false},
      {"late, at its time", {SasQueueEngine::Fault::Kind::kLate, {}, 1'000'000}, 1'000'000, 0, true},
      {"never", {SasQueueEngine::Fault::Kind::kNever}, 1'000'000'000, 10, false},
  };
  unsigned slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset drops what the previous case left held and returns the queue pointers to 0, so
    // slot 0 can be used each time. It also clears the registers, which is why the queues and the
    // ITCT address are programmed again.
    controller().SetHeldInReset(true);
    controller().SetHeldInReset(false);
    SetQueues(4, 4);
    Pair(0x010, Bus(kItct));
    queues().Inject(c.fault);
    Entry(slot, 9);
    Write(0x26C, slot + 1);
    machine().clock().Advance(c.advance_ns);
    for (unsigned i = 0; i < c.polls; ++i) Read(0x1B0);
    EXPECT_EQ(Read(0x4EC), c.posted ? 1u : 0u);
    EXPECT_EQ(queues().HeldBack(), c.posted ? 0u : 1u);
  }
  // A reset forgets what was held back.
  controller().SetHeldInReset(true);
  controller().SetHeldInReset(false);
  EXPECT_EQ(queues().HeldBack(), 0u);
}

TEST_F(SasQueueModelTest, BadEntriesAreFaultsAndFailTheirCommand) {
  struct Case {
    const char* what;
    void (*spoil)(SasQueueModelTest&, uint32_t* dw);
    host::FaultKind fault;
    const char* detail;
  } const cases[] = {
      {"an SGE list nowhere",
       [](SasQueueModelTest&, uint32_t* dw) {
         // Direction 2 with 512 bytes and one SGE makes the engine fetch the SGE list, whose
         // address, 0x1000, is not in mapped memory.
         dw[1] |= 2u << 5;
         dw[4] = 512;
         dw[6] = 1u << 16;
         dw[12] = 0x1000;
       },
       host::FaultKind::kBadDma, ""},
      {"an invalid ITCT entry", [](SasQueueModelTest& t, uint32_t*) { t.Device(1, 0, kAddress, false); },
       host::FaultKind::kDevice, "the ITCT entry of device 1 of IPTT 3 is not valid"},
      {"an ITCT entry of another port", [](SasQueueModelTest& t, uint32_t*) { t.Device(1, 2, kAddress); },
       host::FaultKind::kDevice, "is on port 2, the command on port 0"},
      {"no command type", [](SasQueueModelTest&, uint32_t* dw) { dw[0] = 0x000001A0; },
       host::FaultKind::kDevice, "has no known command type"},
  };
  unsigned slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have spoiled the ITCT entry, so it is made valid again before each one.
    Device(1, 0, kAddress);
    uint32_t* dw = Entry(slot, 3);
    c.spoil(*this, dw);
    slot = (slot + 1) % 4;
    Write(0x26C, slot);
    // An empty detail matches any text, since find returns 0 for it; the DMA case is therefore
    // checked by kind and source alone.
    EXPECT_EQ(machine().faults().Take([&](const host::Fault& f) {
      return f.kind == c.fault && f.source == "SAS controller 0" && f.detail.find(c.detail) != std::string::npos;
    }), 1u);
    EXPECT_EQ(Read(0x1B0), 1u) << "the command completes all the same";
    // Clearing the bit makes the next case's reading prove a new completion. Moving the read
    // pointer up to the write pointer empties the CQ, which at depth 4 has room for only three
    // entries.
    Write(0x1B0, 1);
    Write(0x4F0, Read(0x4EC));
  }
  // A completion with status 2 when nothing answers at the address.
  Device(1, 0, kAddress + 1);
  // Four cases have brought slot back to 0, and no target is attached at kAddress + 1.
  Entry(slot, 4);
  unsigned cq = Read(0x4EC);
  Write(0x26C, (slot + 1) % 4);
  EXPECT_EQ(Completion(cq)[0] & 3, 2);
  // A queue rung with entries to take but without its depth, or beyond it.
  Write(0x268, 0);
  // The DQ read pointer is at 1 by now, so 3 means there are entries to take while the depth is 0.
  // With the depth back at 4 the valid pointers are 0 to 3, and 4 is refused.
  Write(0x26C, 3);
  Write(0x268, 4);
  Write(0x26C, 4);
  EXPECT_EQ(machine().faults().Take(host::FaultKind::kDevice, kBar + 0x26C), 2u);
}

}  // namespace
