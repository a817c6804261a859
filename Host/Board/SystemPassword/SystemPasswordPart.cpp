/*
 * Connects the password service to the board's life. Settings are gathered from the board files,
 * the service is made at power-on over the board's variables, and each boot installs it into its
 * core and removes it again. The service's log of writes spans the whole run, so a mark taken as a
 * boot begins lets the report list that boot's writes alone.
 */
#include "Host/Board/SystemPassword/SystemPasswordPart.h"

#include "Host/Board/Board.h"

namespace host::board {
namespace {

std::u16string PasswordText(const Json& value, const Where& where) {
  std::string text = Text(value, where);
  if (text.size() > SystemPasswordService::kMaxLength) {
    where.Fail("is longer than the service's " + std::to_string(SystemPasswordService::kMaxLength) +
               " characters");
  }
  std::u16string out;
  for (char c : text) {
    // A byte of 0x80 or above fails whichever way char is signed: as a negative it is below 0x20,
    // otherwise above 0x7E.
    if (c < 0x20 || c > 0x7E) where.Fail("must be printable ASCII");
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

const char* StatusName(EFI_STATUS status) {
  switch (status) {
    case EFI_SUCCESS: return "Success";
    case EFI_INVALID_PARAMETER: return "Invalid Parameter";
    case EFI_DEVICE_ERROR: return "Device Error";
    case EFI_NOT_READY: return "Not Ready";
    default: return "Error";
  }
}

}  // namespace

void SystemPasswordPart::Load(std::string_view, const Json& value, const Where& where) {
  CheckKeys(value, where, {"administrator", "user", "failWrites"});
  // A key that is absent leaves the earlier value, so a later file replaces only what it names.
  if (value.contains("administrator")) administrator_ = PasswordText(value["administrator"], where.At("administrator"));
  if (value.contains("user")) user_ = PasswordText(value["user"], where.At("user"));
  if (value.contains("failWrites")) fail_writes_ = Narrow<int32_t>(value["failWrites"], where.At("failWrites"));
}

void SystemPasswordPart::PowerOn(Board& board) {
  service_ = std::make_unique<SystemPasswordService>(board.variables());
  // The board's 0 means every write fails, but the service reads 0 as no failures and a negative
  // count as endless, hence -1. A 3 is passed on as 3.
  if (fail_writes_) service_->FailWrites(EFI_DEVICE_ERROR, *fail_writes_ == 0 ? -1 : *fail_writes_);
}

void SystemPasswordPart::BeginBoot(ResetKind reset) {
  service_->BeginBoot(++boot_);
  writes_before_boot_ = service_->writes().size();
  // After the variables part put the board's variables: a SysPd the board
  // gives keeps its salt.
  if (reset != ResetKind::kPowerOn) return;
  // Must come before the passwords are set: SetPassword would otherwise create the record with no
  // salt, and EnsureRecord leaves an existing record alone.
  service_->EnsureRecord();
  if (administrator_) service_->SetPassword(SystemPasswordService::Type::kAdmin, *administrator_);
  if (user_) service_->SetPassword(SystemPasswordService::Type::kUser, *user_);
}

void SystemPasswordPart::AttachCore(Boot& boot) { service_->Install(*boot.core); }

void SystemPasswordPart::DetachCore(Boot&) { service_->Uninstall(); }

void SystemPasswordPart::EndBoot(Boot&, BootRecord& record) {
  nlohmann::ordered_json writes = nlohmann::ordered_json::array();
  const auto& calls = service_->writes();
  for (size_t i = writes_before_boot_; i < calls.size(); ++i) {
    // The log keeps the type as the caller gave it, so a value other than 0 or 1 shows as unknown.
    writes.push_back({{"type", calls[i].type == 0 ? "administrator" : calls[i].type == 1 ? "user" : "unknown"},
                      {"status", StatusName(calls[i].status)}});
  }
  record.report["systemPassword"] = {
      {"administratorSet", service_->HasPassword(SystemPasswordService::Type::kAdmin)},
      {"userSet", service_->HasPassword(SystemPasswordService::Type::kUser)},
      {"writes", writes}};
}

}  // namespace host::board
