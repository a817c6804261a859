/*
 * Models the BT registers as a handshake between the host's port accesses and a delayed reply.
 * Bytes written to the buffer collect until H2B_ATN hands them to the BMC model at once; the reply
 * then waits in ready_ until both the response time has passed and H_BUSY is clear. Neither
 * pointer rewinds when a message changes hands, so the host must clear the write pointer before a
 * request and the read pointer before a response.
 */
#include "Host/Devices/Lpc/BtInterface.h"

#include <algorithm>
#include <cstdio>

#include "Host/Machine/Machine.h"

namespace host {

BtInterface::BtInterface(Machine& machine, BmcModel& bmc, Config config)
    : machine_(machine), bmc_(bmc), config_(config) {}

BtInterface::~BtInterface() {
  // The scheduled action holds this, so it must not outlive the object.
  if (action_ != 0) machine_.clock().Cancel(action_);
}

// stuck_busy_ is kept: it is set from outside through SetStuckBusy, and a reset does not lift it.
void BtInterface::Reset() {
  if (action_ != 0) machine_.clock().Cancel(action_);
  action_ = 0;
  request_.fill(0);
  response_.fill(0);
  write_pointer_ = read_pointer_ = response_length_ = 0;
  h2b_atn_ = b2h_atn_ = sms_atn_ = oem0_ = h_busy_ = b_busy_ = false;
  interrupt_mask_ = 0;
  ready_.reset();
  due_ = false;
}

uint8_t BtInterface::control() const {
  uint8_t value = 0;
  if (h2b_atn_) value |= kH2bAtn;
  if (b2h_atn_) value |= kB2hAtn;
  if (sms_atn_) value |= kSmsAtn;
  if (oem0_) value |= kOem0;
  if (h_busy_) value |= kHBusy;
  if (b_busy_ || stuck_busy_) value |= kBBusy;
  return value;
}

// The fault's address is the I/O port: the interface is not on the bus.
void BtInterface::Misuse(uint16_t port, bool write, uint8_t value, std::string detail) {
  machine_.bus().RecordDeviceMisuse("BT interface", port, 1, write, value, std::move(detail));
}

uint8_t BtInterface::IoRead(uint16_t port) {
  switch (port - config_.base_port) {
    case kControl:
      return control();
    case kBuffer: {
      // With no response placed yet the length is 0, so the first read is already refused; a
      // refused read leaves the pointer where it is.
      if (read_pointer_ >= response_length_) {
        Misuse(port, false, 0, "read past the end of the response");
        return 0;
      }
      return response_[read_pointer_++];
    }
    case kInterruptMask:
      return interrupt_mask_;
    default:
      return 0xFF;
  }
}

void BtInterface::IoWrite(uint16_t port, uint8_t value) {
  switch (port - config_.base_port) {
    case kControl:
      WriteControl(value);
      return;
    case kBuffer:
      if (h2b_atn_ || b_busy_) {
        Misuse(port, true, value, "buffer written while the BMC owns it");
        return;
      }
      if (write_pointer_ >= kBufferSize) {
        Misuse(port, true, value, "request longer than the buffer");
        return;
      }
      request_[write_pointer_++] = value;
      return;
    case kInterruptMask:
      interrupt_mask_ = value;
      return;
    default:
      return;
  }
}

void BtInterface::WriteControl(uint8_t value) {
  if (value & kClrWrPtr) write_pointer_ = 0;
  if (value & kClrRdPtr) read_pointer_ = 0;
  // Attention is cleared before H_BUSY is handled: one write with both bits drops the old B2H_ATN
  // and can still publish a waiting response, whose new B2H_ATN stays up.
  if (value & kB2hAtn) b2h_atn_ = false;
  if (value & kSmsAtn) sms_atn_ = false;
  oem0_ = (value & kOem0) != 0;
  if (value & kHBusy) {
    h_busy_ = !h_busy_;
    if (!h_busy_ && due_) Publish();
  }
  if (value & kH2bAtn) {
    if (b_busy_ || stuck_busy_) {
      Misuse(config_.base_port, true, value, "H2B_ATN set while the BMC is busy");
      return;
    }
    h2b_atn_ = true;
    TakeRequest();
  }
}

// The BMC takes the buffer: B_BUSY up, H2B_ATN down, the request to the
// model, the response placed after response_ns.
void BtInterface::TakeRequest() {
  if (stuck_busy_) return;
  h2b_atn_ = false;
  size_t written = write_pointer_;
  // The length byte does not count itself: 3 needs four bytes written, the shortest request. A
  // refused request leaves B_BUSY clear and the write pointer unmoved.
  if (written < 4 || request_[0] + size_t{1} != written) {
    char detail[96];
    std::snprintf(detail, sizeof(detail),
                  "request length byte %u, but %zu bytes were written after it",
                  written ? unsigned{request_[0]} : 0u, written ? written - 1 : 0);
    Misuse(config_.base_port, true, kH2bAtn, detail);
    return;
  }
  IpmiRequest request;
  request.netfn = request_[1] >> 2;
  request.lun = request_[1] & 3;
  request.seq = request_[2];
  request.cmd = request_[3];
  request.data.assign(request_.begin() + 4, request_.begin() + static_cast<long>(written));
  request.road = IpmiRoad::kBt;

  std::optional<std::vector<uint8_t>> frame = bmc_.Exchange(request);
  if (!frame) return;  // taken, never answered
  b_busy_ = true;
  ready_ = std::move(frame);
  due_ = false;
  action_ = machine_.clock().ScheduleAfter(
      config_.response_ns, [this] { Respond(); }, "BT response");
}

void BtInterface::Respond() {
  action_ = 0;
  due_ = true;
  if (!h_busy_) Publish();
}

void BtInterface::Publish() {
  due_ = false;
  if (!ready_) return;
  // frame refers into ready_, so ready_ may be reset only after the copy.
  const std::vector<uint8_t>& frame = *ready_;
  // At most 255 bytes fit behind the length byte, which also keeps the count within one byte; of a
  // 300-byte frame the last 45 are dropped.
  size_t n = std::min(frame.size(), kBufferSize - 1);
  if (n < frame.size()) {
    Misuse(config_.base_port + kBuffer, false, 0, "the BMC's response does not fit the buffer");
  }
  response_[0] = static_cast<uint8_t>(n);
  std::copy(frame.begin(), frame.begin() + static_cast<long>(n), response_.begin() + 1);
  response_length_ = n + 1;
  ready_.reset();
  b_busy_ = false;
  b2h_atn_ = true;
}

}  // namespace host
