// The platform's password service (SystemPasswordService.h) on the board:
// installed into every boot's DXE core before the drivers run, its
// passwords kept in SysPd in the variable store, so across every reset.
// Board section "systemPassword": "administrator" and "user" (the passwords
// set at power-on, printable ASCII, at most 64 characters; none by
// default), "failWrites" (how many Write calls fail with EFI_DEVICE_ERROR
// and store nothing, from power-on, across boots; 0 meaning every one). A
// later file of an extends chain replaces each. Report: per boot the
// passwords set at its end and the Write calls it made (types and
// statuses, never the passwords).

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Host/Board/BoardPart.h"
#include "Host/Board/SystemPassword/SystemPasswordService.h"

namespace host::board {

class SystemPasswordPart : public BoardPart {
 public:
  std::string_view Name() const override { return "systemPassword"; }
  std::vector<std::string_view> Sections() const override { return {"systemPassword"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void PowerOn(Board& board) override;
  void BeginBoot(ResetKind reset) override;
  void AttachCore(Boot& boot) override;
  void DetachCore(Boot& boot) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

  SystemPasswordService& service() const { return *service_; }

 private:
  std::optional<std::u16string> administrator_;
  std::optional<std::u16string> user_;
  std::optional<int> fail_writes_;
  std::unique_ptr<SystemPasswordService> service_;
  uint32_t boot_ = 0;
  size_t writes_before_boot_ = 0;
};

}  // namespace host::board
