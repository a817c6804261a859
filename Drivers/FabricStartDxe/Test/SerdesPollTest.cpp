// Every status poll of both generations accepts a bit that first shows on
// its last permitted read, and gives up when it shows one read later.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "BrakSerdes.h"
#include "SerdesInitFixture.h"
#include "TarnSerdes.h"

namespace serdes_init_test {
namespace {

// A status bit hidden from the first reads after its trigger.
struct Poll {
  const char* name;
  bool newer;
  bool trigger_in_control;  // the trigger is a control register, else a slice register
  uint64_t trigger;         // control offset or slice index
  unsigned trigger_bit;
  uint64_t status;  // slice index
  unsigned status_bit;
  uint64_t permitted_reads;
  std::string timeout;
};

constexpr unsigned kLane = 4;  // the first lane of an eight-lane macro

const Poll kPolls[] = {
    {"OlderClockSliceLock", false, true, 0x2A18, 0, 392, 9, 50, "clock slice Power down timeout!\n"},
    {"OlderDataSlicePower", false, false, D(kLane, 0x13C), 15, D(kLane, 0x13C), 12, 50,
     "data slice 4 power up failed!\n"},
    {"OlderCalibration", false, false, mSerdesRunControl, 0, mSerdesDoneFlag, 15, 1000,
     "clock slice calibration timeout!\n"},
    {"NewerClockSliceLock", true, true, 0x2A1C, 0, 392, 9, 50, "clock slice Power down timeout!\n"},
    {"NewerDataSlicePower", true, false, D(kLane, 0x100), 15, D(kLane, 0x100), 7, 50,
     "data slice 4 power up failed!\n"},
    {"NewerTxFfe", true, false, D(kLane, 0x1A), 7, D(kLane, 0x36), 14, 50, "tx ffe set timeout!\n"},
    {"NewerCalibration", true, false, mSerdesRunControl, 0, mSerdesDoneFlag, 15, 1000,
     "XXXXClockslice calibration timeout!\n"},
};

struct PollCase {
  Poll poll;
  bool on_last_read;  // the bit shows on the last permitted read, else one later
};

class SerdesPollTest : public SerdesInitTest, public ::testing::WithParamInterface<PollCase> {
 protected:
  // From the first write that sets the trigger bit on, the status bit
  // reads clear for `hidden` reads.
  void Hide(host::SerdesMacro& macro, const Poll& poll, uint64_t hidden) {
    auto state = std::make_shared<std::pair<bool, uint64_t>>(false, 0);  // armed, reads seen
    host::HookableRegisters& triggers = poll.trigger_in_control
                                            ? static_cast<host::HookableRegisters&>(macro.control())
                                            : static_cast<host::HookableRegisters&>(macro.slice());
    uint64_t offset = poll.trigger_in_control ? poll.trigger : host::SerdesMacro::SliceOffset(poll.trigger);
    triggers.AddWriteHook(offset, [state, bit = poll.trigger_bit](uint64_t written, uint64_t) {
      if (state->second == 0 && ((written >> bit) & 1) != 0) state->first = true;
    });
    macro.slice().AddReadHook(host::SerdesMacro::SliceOffset(poll.status),
                              [state, hidden, bit = poll.status_bit](uint64_t value) {
                                if (!state->first || state->second >= hidden) return value;
                                state->second++;
                                return value & ~(uint64_t{1} << bit);
                              });
  }
};

std::vector<PollCase> Cases() {
  std::vector<PollCase> cases;
  for (const Poll& poll : kPolls) {
    cases.push_back({poll, true});
    cases.push_back({poll, false});
  }
  return cases;
}

TEST_P(SerdesPollTest, AcceptsTheBitOnTheLastPermittedRead) {
  const PollCase& c = GetParam();
  const unsigned macro = c.poll.newer ? 0 : 5;
  Hide(Macro(0, macro), c.poll, c.on_last_read ? c.poll.permitted_reads - 1 : c.poll.permitted_reads);
  uint32_t result = c.poll.newer ? brak_quilan_init(0, macro, 0, 15) : tarn_quilan_init(0, macro, 2, 1, 0);
  EXPECT_EQ(TimesLogged(c.poll.timeout), c.on_last_read ? 0u : 1u) << Log();
  // The newer generation's result says nothing about its stages.
  EXPECT_EQ(result, c.poll.newer || c.on_last_read ? 0u : 2u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Polls, SerdesPollTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(info.param.poll.name) + (info.param.on_last_read ? "OnTheLastRead" : "OneReadLate");
});

}  // namespace
}  // namespace serdes_init_test
