/*
 * Turns each list entry into finished reply bytes while the board is read, so mistakes are
 * reported with their place in the board file. AddTo only copies those bytes into a new service's
 * queue, in list order, and keeps its own copy.
 */
#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPasswordPart.h"

#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPassword.h"

namespace host {

using board::Json;
using board::Where;

namespace {

// The reply of one IPMI response: at most 255 bytes after the completion
// code, three of them the enterprise number.
constexpr size_t kMaxReplyBytes = 255 - ipmi_oem::kIanaLength;

std::string PasswordText(const Json& value, const Where& where) {
  std::string text = board::Text(value, where);
  if (text.size() > 0xFF) where.Fail("is longer than the 255 bytes its length byte counts");
  return text;
}

}  // namespace

void BmcAdminPasswordPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    board::CheckDataKeys(value[i], at, {"old", "new"});
    std::vector<uint8_t> reply;
    // An entry takes exactly one form; raw bytes skip the password layout and are held only to the
    // size limit.
    if (board::HasData(value[i])) {
      if (value[i].contains("old") || value[i].contains("new")) {
        at.Fail("gives the passwords or the reply's bytes, not both");
      }
      reply = board::Data(value[i], at, kMaxReplyBytes);
    } else {
      if (!value[i].contains("old") || !value[i].contains("new")) {
        at.Fail("needs \"old\" and \"new\", or the reply's bytes as data");
      }
      reply = BmcAdminPassword::ChangeReply(PasswordText(value[i]["old"], at.At("old")),
                                            PasswordText(value[i]["new"], at.At("new")));
      // Each password can pass its own check and the pair still be too long: two of 200 characters
      // need 402 bytes with their length bytes, against a limit of 252.
      if (reply.size() > kMaxReplyBytes) at.Fail("the two passwords do not fit one reply");
    }
    replies_.push_back(std::move(reply));
  }
}

void BmcAdminPasswordPart::AddTo(BmcModel& bmc) const {
  BmcAdminPassword& service = bmc.AddService<BmcAdminPassword>();
  for (const std::vector<uint8_t>& reply : replies_) service.Queue(reply);
}

}  // namespace host
