// The platform's password service as the firmware meets it: the
// SYSTEM_PASSWORD_PROTOCOL table (Write, IsPasswordExist, Verify) and the
// password service marker protocol, installed into a DXE core, with the
// administrator and the user password kept in the service's record, the
// non-volatile variable SysPd. The passwords therefore outlive every reset,
// as the variable store does.
//
// SysPd (121 bytes) as this service lays it out:
//
//   offset  width  content
//   0       16     salt words, low run (eight UINT16)
//   16      32     administrator password: SHA-256 (bytes 0..15 || password in UTF-16LE)
//   48      1      1 when an administrator password is set
//   49      1      1 when a user password is set
//   50      3      reserved, 0
//   53      16     salt words, high run (eight UINT16)
//   69      32     user password: SHA-256 (bytes 53..68 || password in UTF-16LE)
//   101     9      reserved, 0
//   110     1      non-zero: the system password is asked for before a boot
//   111     1      reserved, 0
//   112     1      PasswordValidDays (the setup's, written by the BMC
//                  synchronisation), 7 when the service creates the record
//   113     8      reserved, 0
//
// The service creates SysPd with its own salt when the store has none and
// never changes the salt words afterwards, whatever it writes. A password
// change rewrites only the bytes of that password.
//
// The protocol's functions take no instance, so the service installed in
// the running core is the one they reach (one core runs at a time).

#pragma once

#include <Uefi.h>

#include <Protocol/SystemPassword.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Host/DxeCore/DxeCore.h"
#include "Host/DxeCore/Runtime/VariableStore.h"

namespace host::board {

class SystemPasswordService {
 public:
  static constexpr size_t kRecordSize = 121;
  static constexpr size_t kSaltLow = 0;
  static constexpr size_t kAdminDigest = 16;
  static constexpr size_t kAdminSet = 48;
  static constexpr size_t kUserSet = 49;
  static constexpr size_t kSaltHigh = 53;
  static constexpr size_t kUserDigest = 69;
  static constexpr size_t kBootPassword = 110;
  static constexpr size_t kPasswordValidDays = 112;
  static constexpr size_t kSaltRunSize = 16;
  // The longest password the service takes, in characters.
  static constexpr size_t kMaxLength = 64;

  enum class Type : uint8_t { kAdmin = 0, kUser = 1 };

  struct WriteCall {
    uint32_t boot = 0;
    UINTN type = 0;
    EFI_STATUS status = EFI_SUCCESS;
  };

  explicit SystemPasswordService(dxe::VariableStore& store) : store_(store) {}
  ~SystemPasswordService();
  SystemPasswordService(const SystemPasswordService&) = delete;
  SystemPasswordService& operator=(const SystemPasswordService&) = delete;

  // SysPd with the service's salt, no password and PasswordValidDays 7,
  // unless the store holds it already.
  void EnsureRecord();

  // Host side: set (an empty text clears) and read the passwords.
  void SetPassword(Type type, std::u16string_view password);
  bool HasPassword(Type type) const;
  bool Matches(Type type, std::u16string_view password) const;

  // The next count Write calls fail with status and store nothing;
  // count 0 clears the injection, -1 makes every one fail.
  void FailWrites(EFI_STATUS status, int count);

  // Every Write call, in order; boot is the number given to BeginBoot.
  const std::vector<WriteCall>& writes() const { return writes_; }
  void BeginBoot(uint32_t boot) { boot_ = boot; }

  // Installs both protocols into core on a new handle; Uninstall takes
  // them out again (before the core goes).
  void Install(dxe::DxeCore& core);
  void Uninstall();
  EFI_HANDLE handle() const { return handle_; }
  SYSTEM_PASSWORD_PROTOCOL* protocol() const { return table_; }

 private:
  static EFI_STATUS EFIAPI Write(IN UINTN Type, IN CHAR16* Password);
  static BOOLEAN EFIAPI IsPasswordExist(IN UINTN Type);
  static BOOLEAN EFIAPI Verify(IN UINTN Type, IN CHAR16* Password);
  // The firmware's text, bounded; nothing for NULL or a text longer than
  // kMaxLength.
  static std::optional<std::u16string> ReadText(const CHAR16* text);

  std::vector<uint8_t> Record() const;
  void Store(std::vector<uint8_t> record);
  std::vector<uint8_t> Digest(const std::vector<uint8_t>& record, Type type,
                              std::u16string_view password) const;

  dxe::VariableStore& store_;
  uint32_t boot_ = 0;
  std::vector<WriteCall> writes_;
  EFI_STATUS fail_status_ = EFI_DEVICE_ERROR;
  int fail_count_ = 0;

  dxe::DxeCore* core_ = nullptr;
  SYSTEM_PASSWORD_PROTOCOL* table_ = nullptr;  // model-owned memory of the core's machine
  EFI_HANDLE handle_ = nullptr;

  static SystemPasswordService* installed_;
};

}  // namespace host::board
