// The secure firmware as a board part. Board section "secureFirmware":
// "answers", a list of { "function": id, "x0": value }; any other SiP call
// answers "unknown function". An extends chain appends. File: smc.txt,
// every SiP call of the boot with its registers and answer; report field
// smcCalls.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Host/Board/BoardPart.h"

namespace host {

class SecureFirmware;

class SecureFirmwarePart : public board::BoardPart {
 public:
  SecureFirmwarePart();
  ~SecureFirmwarePart() override;

  std::string_view Name() const override { return "secureFirmware"; }
  std::vector<std::string_view> Sections() const override { return {"secureFirmware"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  SecureFirmware& secure_firmware() const { return *secure_firmware_; }

 private:
  std::vector<std::pair<uint32_t, uint64_t>> answers_;
  // Not a bus device: it answers SMC calls while it lives, and goes before
  // the machine.
  std::unique_ptr<SecureFirmware> secure_firmware_;
};

}  // namespace host
