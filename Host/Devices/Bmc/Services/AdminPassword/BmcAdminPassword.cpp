/*
 * Serves queued password changes to firmware through one OEM handler. A query reads the front of
 * the queue and leaves it there; a result is recorded with its boot number and removes the front.
 * The handler captures this service, so the service must stay at its address while the model can
 * call it.
 */
#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPassword.h"

namespace host {
namespace {

constexpr uint8_t kSubAdminPassword = 0x47;
constexpr size_t kPayloadLength = 4;
constexpr uint8_t kQuery = 0x00;
constexpr uint8_t kResult = 0x01;

}  // namespace

void BmcAdminPassword::Register(BmcModel& bmc) {
  bmc_ = &bmc;
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubAdminPassword,
                    [this](const IpmiRequest&, std::span<const uint8_t> payload) { return Handle(payload); });
}

// Each length is cast to one byte, so a caller must keep both passwords within 255 bytes; 256
// would be written as 0.
std::vector<uint8_t> BmcAdminPassword::ChangeReply(std::string_view old_password,
                                                   std::string_view new_password) {
  std::vector<uint8_t> reply;
  reply.push_back(static_cast<uint8_t>(old_password.size()));
  reply.insert(reply.end(), old_password.begin(), old_password.end());
  reply.push_back(static_cast<uint8_t>(new_password.size()));
  reply.insert(reply.end(), new_password.begin(), new_password.end());
  return reply;
}

IpmiResponse BmcAdminPassword::Handle(std::span<const uint8_t> payload) {
  if (payload.size() < kPayloadLength) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
  if (payload[0] != 0x00 || payload[2] != 0x00) return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  if (payload[1] == kQuery && payload[3] == 0x00) {
    ++queries_;
    if (pending_.empty()) return IpmiResponse{ipmi_cc::kOk, {0x00, 0x00}};
    return IpmiResponse{ipmi_cc::kOk, pending_.front()};
  }
  if (payload[1] == kResult) {
    results_.push_back({bmc_->boot(), payload[3]});
    // A result may come with nothing queued, and pop_front on an empty deque is undefined.
    if (!pending_.empty()) pending_.pop_front();
    return IpmiResponse::Code(ipmi_cc::kOk);
  }
  return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
}

}  // namespace host
