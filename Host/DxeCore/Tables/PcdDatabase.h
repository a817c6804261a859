// The dynamic PCDs of the DXE core model: tokens by number, each with a
// type and a value, served to firmware through PCD_PROTOCOL.
//
// The board defines the tokens and their defaults before any driver runs.
// Values live in model-owned memory, so GetPtr hands out a stable physical
// address. There is one token space: the Ex forms ignore the GUID.
//
// Access is checked by width, as the PCD database of a real core checks
// it: Get8 of a BOOLEAN token is allowed (both are one byte), Get16 of it
// is not. Pointer tokens are read with GetPtr and written with SetPtr; any
// token can be read with GetPtr (a pointer to its value).

#pragma once

#include <Protocol/Pcd.h>
#include <Uefi.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Tables/TablesInternal.h"

namespace host::dxe {

enum class PcdType : uint8_t { kUint8, kUint16, kUint32, kUint64, kBool, kPointer };

const char* PcdTypeName(PcdType type);

class PcdDatabase {
 public:
  explicit PcdDatabase(CoreContext& core);
  ~PcdDatabase();
  PcdDatabase(const PcdDatabase&) = delete;
  PcdDatabase& operator=(const PcdDatabase&) = delete;

  // The database PCD_PROTOCOL acts on: the most recently constructed one.
  // std::logic_error when there is none.
  static PcdDatabase& Current();
  static PcdDatabase* CurrentOrNull();

  PCD_PROTOCOL* protocol() { return &protocol_; }

  // Board set-up. std::invalid_argument for token 0, a token defined twice,
  // a value that does not fit the type, or a pointer value longer than its
  // maximum size.
  void Define(UINTN token, PcdType type, uint64_t value = 0);
  void DefinePointer(UINTN token, UINTN max_size, std::span<const uint8_t> value = {});
  // A pointer token holding a NUL-terminated UCS-2 string.
  void DefineString(UINTN token, UINTN max_size, std::u16string_view value);

  bool IsDefined(UINTN token) const { return tokens_.count(token) != 0; }
  // The defined tokens in increasing order.
  std::vector<UINTN> Tokens() const;

  // Host access; std::invalid_argument for an undefined token, and for
  // Value/SetValue of a pointer token. The setters call no callbacks.
  PcdType TypeOf(UINTN token) const;
  uint64_t Value(UINTN token) const;
  std::vector<uint8_t> Bytes(UINTN token) const;  // the current size
  UINTN MaxSize(UINTN token) const;
  void SetValue(UINTN token, uint64_t value);
  void SetBytes(UINTN token, std::span<const uint8_t> value);

 private:
  friend struct PcdServices;

  struct Token {
    PcdType type = PcdType::kUint8;
    UINTN size = 0;      // of the current value
    UINTN max_size = 0;  // of the storage
    tables_internal::ModelBuffer storage;
    std::vector<PCD_PROTOCOL_CALLBACK> callbacks;
  };

  Token& Require(UINTN token);
  const Token& Require(UINTN token) const;
  Token& NewToken(UINTN token, PcdType type, UINTN max_size);

  // The services behind the protocol members.
  Token* Find(UINTN token, const char* service, const char* what);
  uint64_t Get(UINTN token, UINTN width, const char* service);
  VOID* GetPtr(UINTN token, const char* service);
  UINTN GetSize(UINTN token, const char* service);
  EFI_STATUS Set(const EFI_GUID* guid, UINTN token, UINTN width, uint64_t value,
                 const char* service);
  EFI_STATUS SetPtr(const EFI_GUID* guid, UINTN token, UINTN* size, const VOID* buffer,
                    const char* service);
  EFI_STATUS Callback(UINTN token, PCD_PROTOCOL_CALLBACK function, bool add, const char* service);
  EFI_STATUS NextToken(UINTN* token, const char* service);
  bool Ended(const char* service);
  void Notify(const EFI_GUID* guid, UINTN token, Token& entry);

  CoreContext& core_;
  PCD_PROTOCOL protocol_;
  std::map<UINTN, Token> tokens_;
  PcdDatabase* previous_;
};

}  // namespace host::dxe
