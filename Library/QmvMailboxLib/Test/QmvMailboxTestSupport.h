// What the send tests share: the mailbox model on a fresh machine, and
// messages built as the senders build them.

#pragma once

#include <Library/QmvMailboxLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Host/Devices/Qmv/QmvMailbox.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host::testing {

class QmvSendTest : public MachineTest {
 protected:
  static constexpr uint64_t kBase = memory_map::kQmvMailbox.base;

  // A zero-filled message of kind with payload bytes 1, 2, 3, ...
  static QMV_MESSAGE MessageOf(uint32_t kind, uint32_t length) {
    QMV_MESSAGE message;
    std::memset(&message, 0, sizeof(message));
    message.Kind = kind;
    message.Length = length;
    for (uint32_t i = 0; i < length; ++i) message.Payload[i] = static_cast<uint8_t>(i + 1);
    return message;
  }

  // Bytes 1, 2, 3, ... of a payload.
  static std::vector<uint8_t> Counting(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
  }

  QmvMailbox& mailbox = AddQmvMailbox(machine);
};

}  // namespace host::testing
