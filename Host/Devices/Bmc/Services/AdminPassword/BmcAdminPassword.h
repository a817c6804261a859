// The BMC's administrator password hand-over (OEM 0x92 sub-command 0x47):
// an operator's password change waits on the BMC until firmware reports a
// result for it.
//
// Request bytes after the sub-command: 0x00, then 0x00 0x00 0x00 for the
// query, or 0x01 0x00 <result> for the result (0 success, 1 failure). The
// query's reply after the enterprise number is the change that waits,
// {n, old password (n bytes), m, new password (m bytes)}, or 0x00 0x00 when
// none does. A result ends the change that waits, whatever it says, and the
// next one in the queue waits from then on. Any other request is answered
// 0xCC (0xC7 when it is too short).

#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

class BmcAdminPassword : public BmcService {
 public:
  static constexpr std::string_view kName = "admin password";

  struct Result {
    uint32_t boot = 0;
    uint8_t result = 0;
  };

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;

  // The reply bytes (after the enterprise number) of a change from
  // old_password to new_password.
  static std::vector<uint8_t> ChangeReply(std::string_view old_password, std::string_view new_password);
  // A change that waits after those already queued; reply is what the query
  // answers after the enterprise number, as it is (a malformed one too).
  void Queue(std::vector<uint8_t> reply) { pending_.push_back(std::move(reply)); }
  size_t pending() const { return pending_.size(); }

  // The results firmware reported, in order, and how many queries came.
  const std::vector<Result>& results() const { return results_; }
  uint32_t queries() const { return queries_; }

 private:
  IpmiResponse Handle(std::span<const uint8_t> payload);

  BmcModel* bmc_ = nullptr;
  std::deque<std::vector<uint8_t>> pending_;
  std::vector<Result> results_;
  uint32_t queries_ = 0;
};

}  // namespace host
