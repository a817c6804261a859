/*
 * Turns a board's list of fixed SMC answers into handlers on a SecureFirmware that exists from
 * AttachMachine to EndBoot. Load has to run first and only gathers the pairs, since the handlers
 * need the machine that AttachMachine brings.
 */
#include "Host/Devices/SecureFirmware/SecureFirmwarePart.h"

#include "Host/Devices/SecureFirmware/SecureFirmware.h"

namespace host {

using board::Json;
using board::Where;

SecureFirmwarePart::SecureFirmwarePart() = default;
// Defined here because destroying the unique_ptr needs the complete SecureFirmware type, which the
// header only forward-declares.
SecureFirmwarePart::~SecureFirmwarePart() = default;

void SecureFirmwarePart::Load(std::string_view, const Json& value, const Where& where) {
  board::CheckKeys(value, where, {"answers"});
  const Json& answers = board::List(value, "answers", where);
  for (size_t i = 0; i < answers.size(); ++i) {
    Where at = where.At("answers").At(i);
    board::CheckKeys(answers[i], at, {"function", "x0"});
    answers_.emplace_back(board::Narrow<uint32_t>(answers[i].value("function", Json()), at.At("function")),
                          board::Number(answers[i].value("x0", Json(0)), at.At("x0")));
  }
}

void SecureFirmwarePart::AttachMachine(board::Boot& boot) {
  secure_firmware_ = std::make_unique<SecureFirmware>(boot.machine);
  // A function listed twice gets its later answer, because On replaces the earlier handler.
  for (const auto& [function, x0] : answers_) {
    uint64_t answer = x0;
    secure_firmware_->On(function, [answer](SmcCall& call) { call.x[0] = answer; });
  }
}

void SecureFirmwarePart::EndBoot(board::Boot&, board::BootRecord& record) {
  // The log dies with the object, so it is read before the reset.
  record.files.Add("smc.txt", secure_firmware_->Transcript());
  record.report["smcCalls"] = secure_firmware_->Calls().size();
  secure_firmware_.reset();
}

}  // namespace host
