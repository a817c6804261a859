/*
 * Models a password service whose state lives in one variable: a salt run, a digest and a set flag
 * for each of the two types, plus a validity value. Each change reads the whole record, alters it
 * and stores it again, so there is no cached copy to keep in step. The protocol functions get no
 * context argument and reach the service through one static pointer, which limits a process to one
 * installed service at a time. Install must be paired with Uninstall while the core is alive.
 */
#include "Host/Board/SystemPassword/SystemPasswordService.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host::board {
namespace {

// The service's record, with the model's own name and GUID for it.
const std::u16string kRecordName = u"SysPd";
const EFI_GUID kRecordGuid = {0x7D925A5D, 0x90C2, 0x4C85, {0x90, 0x6D, 0x01, 0x3F, 0x56, 0x5E, 0x33, 0xEE}};
constexpr uint32_t kRecordAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr uint8_t kDefaultValidDays = 7;
constexpr size_t kDigestSize = 32;

// The three helpers below map a type to its offsets in the record, so that both passwords share
// the same code.
size_t DigestAt(SystemPasswordService::Type type) {
  return type == SystemPasswordService::Type::kAdmin ? SystemPasswordService::kAdminDigest
                                                     : SystemPasswordService::kUserDigest;
}
size_t FlagAt(SystemPasswordService::Type type) {
  return type == SystemPasswordService::Type::kAdmin ? SystemPasswordService::kAdminSet
                                                     : SystemPasswordService::kUserSet;
}
size_t SaltAt(SystemPasswordService::Type type) {
  return type == SystemPasswordService::Type::kAdmin ? SystemPasswordService::kSaltLow
                                                     : SystemPasswordService::kSaltHigh;
}

// Checks the raw number from firmware before it is used: anything but 0 and 1 gives no type.
std::optional<SystemPasswordService::Type> TypeOf(UINTN type) {
  if (type == 0) return SystemPasswordService::Type::kAdmin;
  if (type == 1) return SystemPasswordService::Type::kUser;
  return std::nullopt;
}

}  // namespace

SystemPasswordService* SystemPasswordService::installed_ = nullptr;

// Drops only the pointer the protocol functions use; removing the table and the protocols is left
// to Uninstall, which needs the core.
SystemPasswordService::~SystemPasswordService() {
  if (installed_ == this) installed_ = nullptr;
}

// Creates the record if there is none and leaves an existing one as it is, because a new salt
// would make its stored digests unmatchable.
void SystemPasswordService::EnsureRecord() {
  if (store_.Find(kRecordName, kRecordGuid) != nullptr) return;
  std::vector<uint8_t> record(kRecordSize, 0);
  // A salt of the service's own, fixed so that runs repeat.
  for (size_t i = 0; i < kSaltRunSize; ++i) {
    // The cast keeps the low byte. The low run starts 0x5A, 0x77 and the high run 0xC3, 0xD4, so
    // the same password gives different digests for the two types.
    record[kSaltLow + i] = static_cast<uint8_t>(0x5A + 29 * i);
    record[kSaltHigh + i] = static_cast<uint8_t>(0xC3 + 17 * i);
  }
  record[kPasswordValidDays] = kDefaultValidDays;
  Store(std::move(record));
}

std::vector<uint8_t> SystemPasswordService::Record() const {
  const dxe::StoredVariable* stored = store_.Find(kRecordName, kRecordGuid);
  std::vector<uint8_t> record = stored != nullptr ? stored->data : std::vector<uint8_t>{};
  // A missing or short record is filled with zeros and a long one cut, so the fixed offsets used
  // elsewhere are in range.
  record.resize(kRecordSize, 0);
  return record;
}

void SystemPasswordService::Store(std::vector<uint8_t> record) {
  const dxe::StoredVariable* stored = store_.Find(kRecordName, kRecordGuid);
  // An existing variable keeps its own attributes; the defaults apply only when it is first
  // created.
  uint32_t attributes = stored != nullptr ? stored->attributes : kRecordAttributes;
  store_.Put(kRecordName, kRecordGuid, attributes, std::move(record));
}

// Hashes the type's salt run followed by the password as 16-bit units, low byte first: "A" adds 41
// 00. Changing the order or the salt makes stored digests stop matching.
std::vector<uint8_t> SystemPasswordService::Digest(const std::vector<uint8_t>& record, Type type,
                                                   std::u16string_view password) const {
  std::vector<uint8_t> input(record.begin() + static_cast<long>(SaltAt(type)),
                             record.begin() + static_cast<long>(SaltAt(type) + kSaltRunSize));
  for (char16_t c : password) {
    input.push_back(static_cast<uint8_t>(c));
    input.push_back(static_cast<uint8_t>(c >> 8));
  }
  std::vector<uint8_t> digest(kDigestSize);
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != kDigestSize) {
    throw std::runtime_error("password service model: SHA-256 failed");
  }
  return digest;
}

// An empty password removes the one set: its digest becomes zeros and its flag 0. The other type's
// digest and flag and both salts are carried over unchanged.
void SystemPasswordService::SetPassword(Type type, std::u16string_view password) {
  std::vector<uint8_t> record = Record();
  std::vector<uint8_t> digest =
      password.empty() ? std::vector<uint8_t>(kDigestSize, 0) : Digest(record, type, password);
  std::copy(digest.begin(), digest.end(), record.begin() + static_cast<long>(DigestAt(type)));
  record[FlagAt(type)] = password.empty() ? 0 : 1;
  Store(std::move(record));
}

bool SystemPasswordService::HasPassword(Type type) const { return Record()[FlagAt(type)] == 1; }

bool SystemPasswordService::Matches(Type type, std::u16string_view password) const {
  std::vector<uint8_t> record = Record();
  // With no password set nothing matches, an empty one included; the flag decides this before any
  // digest is compared.
  if (record[FlagAt(type)] != 1) return false;
  std::vector<uint8_t> digest = Digest(record, type, password);
  return std::equal(digest.begin(), digest.end(), record.begin() + static_cast<long>(DigestAt(type)));
}

// A positive count fails that many writes, a negative one fails them without end, and 0 turns
// failures off.
void SystemPasswordService::FailWrites(EFI_STATUS status, int count) {
  fail_status_ = status;
  fail_count_ = count;
}

void SystemPasswordService::Install(dxe::DxeCore& core) {
  // Two installed services would fight over the one static pointer, so a second is turned away
  // before anything is allocated.
  if (installed_ != nullptr && installed_ != this) {
    throw std::logic_error("password service model: another one is installed");
  }
  void* memory = core.machine().memory().Allocate(sizeof(SYSTEM_PASSWORD_PROTOCOL), 8, ~uint64_t{0},
                                                  dxe::kCoreImage, "password service table");
  if (memory == nullptr) throw std::runtime_error("password service model: no memory for its table");
  table_ = static_cast<SYSTEM_PASSWORD_PROTOCOL*>(memory);
  std::memset(table_, 0, sizeof(*table_));
  table_->Write = &SystemPasswordService::Write;
  table_->IsPasswordExist = &SystemPasswordService::IsPasswordExist;
  table_->Verify = &SystemPasswordService::Verify;
  handle_ = nullptr;
  EFI_STATUS status = core.boot().InstallProtocol(&handle_, gEfiSystemPasswordProtocolGuid, table_,
                                                  dxe::kCoreImage);
  if (!EFI_ERROR(status)) {
    // The second protocol goes on the same handle and has no interface; its presence is all it
    // offers.
    status = core.boot().InstallProtocol(&handle_, gEfiSysPasswordServiceProtocolGuid, nullptr,
                                         dxe::kCoreImage);
  }
  if (EFI_ERROR(status)) {
    core.machine().memory().Free(table_, "password service");
    table_ = nullptr;
    throw std::runtime_error("password service model: the protocols could not be installed");
  }
  core_ = &core;
  installed_ = this;
}

void SystemPasswordService::Uninstall() {
  // core_ is null when nothing is installed, so a repeated call does nothing.
  if (core_ == nullptr) return;
  // After ExitBootServices the protocol database is closed; the table goes
  // with the boot.
  if (!core_->BootServicesEnded()) {
    // Both protocols are removed before the table is freed, so the database doesn't keep a pointer
    // to freed memory.
    core_->boot().UninstallProtocol(handle_, gEfiSysPasswordServiceProtocolGuid, nullptr);
    core_->boot().UninstallProtocol(handle_, gEfiSystemPasswordProtocolGuid, table_);
  }
  core_->machine().memory().Free(table_, "password service");
  table_ = nullptr;
  handle_ = nullptr;
  core_ = nullptr;
  if (installed_ == this) installed_ = nullptr;
}

// Copies a string from firmware, reading no further than one unit past the limit. Exactly
// kMaxLength characters and a terminator are accepted; a longer string or a null pointer gives
// nothing.
std::optional<std::u16string> SystemPasswordService::ReadText(const CHAR16* text) {
  if (text == nullptr) return std::nullopt;
  std::u16string out;
  for (size_t i = 0; text[i] != 0; ++i) {
    if (i == kMaxLength) return std::nullopt;
    out.push_back(text[i]);
  }
  return out;
}

EFI_STATUS EFIAPI SystemPasswordService::Write(IN UINTN Type, IN CHAR16* Password) {
  SystemPasswordService* self = installed_;
  if (self == nullptr) return EFI_NOT_READY;
  std::optional<SystemPasswordService::Type> type = TypeOf(Type);
  std::optional<std::u16string> text = ReadText(Password);
  EFI_STATUS status = EFI_SUCCESS;
  // Bad arguments are refused first and so don't use up a failure. With a failure count of 2, the
  // next two valid calls return the set status and store nothing, and the third stores its
  // password.
  if (!type || !text) {
    status = EFI_INVALID_PARAMETER;
  } else if (self->fail_count_ != 0) {
    status = self->fail_status_;
    if (self->fail_count_ > 0) --self->fail_count_;
  } else {
    self->SetPassword(*type, *text);
  }
  // Refused and failed calls are logged as well, with the raw type and the boot number but not the
  // password.
  self->writes_.push_back({self->boot_, Type, status});
  return status;
}

BOOLEAN EFIAPI SystemPasswordService::IsPasswordExist(IN UINTN Type) {
  SystemPasswordService* self = installed_;
  std::optional<SystemPasswordService::Type> type = TypeOf(Type);
  return self != nullptr && type && self->HasPassword(*type) ? TRUE : FALSE;
}

BOOLEAN EFIAPI SystemPasswordService::Verify(IN UINTN Type, IN CHAR16* Password) {
  SystemPasswordService* self = installed_;
  std::optional<SystemPasswordService::Type> type = TypeOf(Type);
  std::optional<std::u16string> text = ReadText(Password);
  // Each way of failing, from no installed service to a wrong password, gives the same FALSE, so a
  // caller can't tell them apart.
  return self != nullptr && type && text && self->Matches(*type, *text) ? TRUE : FALSE;
}

}  // namespace host::board
