// Controller 0 probed on the SAS board, with devices and messages built by
// hand as the device and message layers will build them: a SAL device with
// its engine device, its ITCT entry in the controller's table and a
// scripted target at its address; messages from the card's pool with a
// completion that records its calls.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/VerdoCommand.h"
#include "Engine/VerdoOperations.h"
#include "Host/Devices/Sas/SasTarget.h"
#include "Sal/SalWait.h"
#include "Sat/SatRequest.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {

class CommandPathTest : public SasBoardTest {
 public:
  // The completions that ran, in order; each returns done_result.
  static std::vector<SAL_MSG*>& Done();
  static INT32 done_result;

 protected:
  void SetUp() override;
  void TearDown() override;

  SAL_CARD* card() { return card_; }
  VERDO_CARD* engine() { return VERDO_CARD_OF(card_); }
  host::SasQueueEngine& queues() { return controller(0).queues(); }

  struct Device {
    SAL_DEV* sal;
    VERDO_DEV* engine;
    host::ScriptedSasTarget* target;
  };
  // A device of the engine kind (VERDO_DEV_KIND_*) on the chip port, with
  // its ITCT entry and a target at its address (at its port when it is a
  // directly attached SATA device).
  Device AddDevice(UINT32 kind, UINT32 dev_id, UINT32 port, UINT64 sas_address);

  // A message from the pool for the device: protocol, data direction
  // SAL_DATA_DIR_NONE, the recording completion.
  SAL_MSG* Message(const Device& device, UINT32 protocol);
  // Gives the message the data buffer (SSP or STP), length bytes of it.
  void GiveBuffer(SAL_MSG* msg, UINT32 direction, UINT32 length);
  // DMA memory of kBufferBytes for the messages' data.
  static constexpr UINT32 kBufferBytes = 16384;
  UINT8* buffer() { return buffer_; }


  // A completion queue entry written as the controller would, for the
  // walk to find: at the hardware write pointer, which then moves on.
  void PostCompletion(uint32_t dw0, uint16_t iptt);
  // Waits up to limit ms for a completion and services the queue.
  INT32 Serve(UINT32 limit_ms = 100) { return SAL_WaitAndIntrSer(card_, limit_ms); }

 private:
  SAL_CARD* card_ = nullptr;
  std::vector<std::unique_ptr<host::ScriptedSasTarget>> targets_;
  UINT8* buffer_ = nullptr;
  UINT32 buffer_pages_ = 0;
  UINT32 next_msg_ = 0;
};

// An SSP response IU with the data-present code, the status and the
// length of its sense data (code 2) or response data (code 1).
std::vector<uint8_t> SspResponse(uint8_t data_present, uint8_t status, uint32_t length = 0,
                                 uint8_t first_data_byte = 0);

}  // namespace storlink_test
