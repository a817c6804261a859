/*
 * Stores typed values under token numbers and serves them in two ways: host code calls C++ methods
 * that throw on misuse, and drivers go through a PCD_PROTOCOL table whose functions return a
 * status or a zero value instead. The protocol functions get no context argument, so they reach
 * the database through one process-wide pointer that construction sets and destruction restores.
 * Host code has to define a token before either side can use it, and its type and maximum size are
 * fixed from then on. Both sides work on the same storage, but only sets made through the protocol
 * run the registered callbacks, and only the protocol calls are refused once boot services have
 * ended.
 */
#include "Host/DxeCore/Tables/PcdDatabase.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host::dxe {
namespace {

using tables_internal::Hex;
using tables_internal::ModelBuffer;

constexpr const char* kSource = "PCD_PROTOCOL";

// The database the protocol functions act on. Each database remembers the one it displaced, so
// nested databases form a stack with the innermost on top.
PcdDatabase* gCurrent = nullptr;

// Bytes of a fixed-width type; 0 for a pointer.
UINTN WidthOf(PcdType type) {
  switch (type) {
    case PcdType::kUint8:
      return 1;
    case PcdType::kUint16:
      return 2;
    case PcdType::kUint32:
      return 4;
    case PcdType::kUint64:
      return 8;
    case PcdType::kBool:
      return 1;
    case PcdType::kPointer:
      return 0;
  }
  return 0;
}

// Tells whether a host-supplied value can be stored in the type without losing bits. A pointer
// type never fits, since its value is a byte buffer and not a number.
bool Fits(PcdType type, uint64_t value) {
  switch (type) {
    case PcdType::kBool:
      return value <= 1;
    case PcdType::kPointer:
      return false;
    default: {
      UINTN width = WidthOf(type);
      // For UINT8 the limit is 1 << 8 = 256, so 255 fits and 256 does not. Width 8 is tested first
      // because shifting a 64-bit value by 64 is undefined, and every uint64_t fits there anyway.
      return width == 8 || value < (uint64_t{1} << (8 * width));
    }
  }
}

std::string TokenText(UINTN token) { return "token " + Hex(token); }

}  // namespace

const char* PcdTypeName(PcdType type) {
  switch (type) {
    case PcdType::kUint8:
      return "UINT8";
    case PcdType::kUint16:
      return "UINT16";
    case PcdType::kUint32:
      return "UINT32";
    case PcdType::kUint64:
      return "UINT64";
    case PcdType::kBool:
      return "BOOLEAN";
    case PcdType::kPointer:
      return "VOID*";
  }
  // Reached only for a value outside the enumeration; the name goes into messages, so it must
  // still be a valid string.
  return "?";
}

// The protocol members: they take no This, so they act on the current
// database.
struct PcdServices {
  // May be null, as a driver can keep the protocol pointer and call it while no database exists.
  // Each member below therefore tests it before use.
  static PcdDatabase* Db() { return PcdDatabase::CurrentOrNull(); }

  // Accepted and ignored: a token holds a single value, so there is nothing for a SKU to select.
  static VOID EFIAPI SetSku(IN UINTN) {}

  // The getters differ only in the width they pass to Get, which refuses a token of another width,
  // so the narrowing casts drop no set bits. With no current database they return 0, FALSE or NULL
  // and record no fault, because the context that takes faults is reached through the database.
  static UINT8 EFIAPI Get8(IN UINTN Token) {
    return Db() ? static_cast<UINT8>(Db()->Get(Token, 1, "Get8")) : 0;
  }
  static UINT16 EFIAPI Get16(IN UINTN Token) {
    return Db() ? static_cast<UINT16>(Db()->Get(Token, 2, "Get16")) : 0;
  }
  static UINT32 EFIAPI Get32(IN UINTN Token) {
    return Db() ? static_cast<UINT32>(Db()->Get(Token, 4, "Get32")) : 0;
  }
  static UINT64 EFIAPI Get64(IN UINTN Token) { return Db() ? Db()->Get(Token, 8, "Get64") : 0; }
  static VOID* EFIAPI GetPtr(IN UINTN Token) { return Db() ? Db()->GetPtr(Token, "GetPtr") : NULL; }
  static BOOLEAN EFIAPI GetBool(IN UINTN Token) {
    return Db() ? static_cast<BOOLEAN>(Db()->Get(Token, 1, "GetBool")) : FALSE;
  }
  static UINTN EFIAPI GetSize(IN UINTN Token) { return Db() ? Db()->GetSize(Token, "GetSize") : 0; }

  // The Ex getters drop the GUID: all tokens live in one space, so the token number alone
  // identifies the value.
  static UINT8 EFIAPI Get8Ex(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? static_cast<UINT8>(Db()->Get(Token, 1, "Get8Ex")) : 0;
  }
  static UINT16 EFIAPI Get16Ex(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? static_cast<UINT16>(Db()->Get(Token, 2, "Get16Ex")) : 0;
  }
  static UINT32 EFIAPI Get32Ex(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? static_cast<UINT32>(Db()->Get(Token, 4, "Get32Ex")) : 0;
  }
  static UINT64 EFIAPI Get64Ex(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? Db()->Get(Token, 8, "Get64Ex") : 0;
  }
  static VOID* EFIAPI GetPtrEx(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? Db()->GetPtr(Token, "GetPtrEx") : NULL;
  }
  static BOOLEAN EFIAPI GetBoolEx(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? static_cast<BOOLEAN>(Db()->Get(Token, 1, "GetBoolEx")) : FALSE;
  }
  static UINTN EFIAPI GetSizeEx(IN CONST EFI_GUID*, IN UINTN Token) {
    return Db() ? Db()->GetSize(Token, "GetSizeEx") : 0;
  }

  // The setters without a GUID hand NULL on to the callbacks, which can tell them from the Ex
  // calls by it.
  static EFI_STATUS EFIAPI Set8(IN UINTN Token, IN UINT8 Value) {
    return Db() ? Db()->Set(NULL, Token, 1, Value, "Set8") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Set16(IN UINTN Token, IN UINT16 Value) {
    return Db() ? Db()->Set(NULL, Token, 2, Value, "Set16") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Set32(IN UINTN Token, IN UINT32 Value) {
    return Db() ? Db()->Set(NULL, Token, 4, Value, "Set32") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Set64(IN UINTN Token, IN UINT64 Value) {
    return Db() ? Db()->Set(NULL, Token, 8, Value, "Set64") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI SetPtr(IN UINTN Token, IN OUT UINTN* Size, IN VOID* Buffer) {
    return Db() ? Db()->SetPtr(NULL, Token, Size, Buffer, "SetPtr") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI SetBool(IN UINTN Token, IN BOOLEAN Value) {
    return Db() ? Db()->Set(NULL, Token, 1, Value, "SetBool") : EFI_NOT_FOUND;
  }

  // The GUID plays no part in finding the token; it is only passed through to the callbacks.
  static EFI_STATUS EFIAPI Set8Ex(IN CONST EFI_GUID* Guid, IN UINTN Token, IN UINT8 Value) {
    return Db() ? Db()->Set(Guid, Token, 1, Value, "Set8Ex") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Set16Ex(IN CONST EFI_GUID* Guid, IN UINTN Token, IN UINT16 Value) {
    return Db() ? Db()->Set(Guid, Token, 2, Value, "Set16Ex") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Set32Ex(IN CONST EFI_GUID* Guid, IN UINTN Token, IN UINT32 Value) {
    return Db() ? Db()->Set(Guid, Token, 4, Value, "Set32Ex") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Set64Ex(IN CONST EFI_GUID* Guid, IN UINTN Token, IN UINT64 Value) {
    return Db() ? Db()->Set(Guid, Token, 8, Value, "Set64Ex") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI SetPtrEx(IN CONST EFI_GUID* Guid, IN UINTN Token, IN OUT UINTN* Size,
                                    IN VOID* Buffer) {
    return Db() ? Db()->SetPtr(Guid, Token, Size, Buffer, "SetPtrEx") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI SetBoolEx(IN CONST EFI_GUID* Guid, IN UINTN Token, IN BOOLEAN Value) {
    return Db() ? Db()->Set(Guid, Token, 1, Value, "SetBoolEx") : EFI_NOT_FOUND;
  }

  // Registration is per token whatever the GUID, so the function is also called for sets made
  // through the plain setters, then with a NULL GUID.
  static EFI_STATUS EFIAPI CallbackOnSet(IN CONST EFI_GUID*, IN UINTN Token,
                                         IN PCD_PROTOCOL_CALLBACK Function) {
    return Db() ? Db()->Callback(Token, Function, true, "CallbackOnSet") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI CancelCallback(IN CONST EFI_GUID*, IN UINTN Token,
                                          IN PCD_PROTOCOL_CALLBACK Function) {
    return Db() ? Db()->Callback(Token, Function, false, "CancelCallback") : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI GetNextToken(IN CONST EFI_GUID*, IN OUT UINTN* Token) {
    return Db() ? Db()->NextToken(Token, "GetNextToken") : EFI_NOT_FOUND;
  }
  // One token space, the default one, which has no GUID to return.
  static EFI_STATUS EFIAPI GetNextTokenSpace(IN OUT CONST EFI_GUID**) { return EFI_NOT_FOUND; }
};

// Saves the current database before replacing it, so the destructor can put it back.
PcdDatabase::PcdDatabase(CoreContext& core) : core_(core), previous_(gCurrent) {
  // The initializers are positional and must follow the member order of PCD_PROTOCOL. Some members
  // share a signature, such as Get8 and GetBool, so the compiler does not catch every swap.
  protocol_ = PCD_PROTOCOL{
      PcdServices::SetSku,
      PcdServices::Get8,
      PcdServices::Get16,
      PcdServices::Get32,
      PcdServices::Get64,
      PcdServices::GetPtr,
      PcdServices::GetBool,
      PcdServices::GetSize,
      PcdServices::Get8Ex,
      PcdServices::Get16Ex,
      PcdServices::Get32Ex,
      PcdServices::Get64Ex,
      PcdServices::GetPtrEx,
      PcdServices::GetBoolEx,
      PcdServices::GetSizeEx,
      PcdServices::Set8,
      PcdServices::Set16,
      PcdServices::Set32,
      PcdServices::Set64,
      PcdServices::SetPtr,
      PcdServices::SetBool,
      PcdServices::Set8Ex,
      PcdServices::Set16Ex,
      PcdServices::Set32Ex,
      PcdServices::Set64Ex,
      PcdServices::SetPtrEx,
      PcdServices::SetBoolEx,
      PcdServices::CallbackOnSet,
      PcdServices::CancelCallback,
      PcdServices::GetNextToken,
      PcdServices::GetNextTokenSpace,
  };
  gCurrent = this;
}

// Databases must be destroyed in the reverse order of their construction; otherwise the pointer
// would be set back to a database that is already gone, or away from one still in use.
PcdDatabase::~PcdDatabase() { gCurrent = previous_; }

PcdDatabase& PcdDatabase::Current() {
  if (gCurrent == nullptr) throw std::logic_error("no PCD database");
  return *gCurrent;
}

PcdDatabase* PcdDatabase::CurrentOrNull() { return gCurrent; }

//
// Host API
//

PcdDatabase::Token& PcdDatabase::NewToken(UINTN token, PcdType type, UINTN max_size) {
  // Zero is reserved because NextToken uses it both to start an enumeration and to mark its end.
  if (token == PCD_INVALID_TOKEN_NUMBER) throw std::invalid_argument("PCD token 0 is invalid");
  if (IsDefined(token)) throw std::invalid_argument("PCD " + TokenText(token) + " defined twice");
  Token entry;
  entry.type = type;
  entry.max_size = max_size;
  // A fixed-width value always occupies its full width, while a pointer value has a current size
  // that DefinePointer sets after the copy.
  entry.size = type == PcdType::kPointer ? 0 : max_size;
  // Eight bytes at least, so a fixed-width value is always naturally aligned.
  entry.storage =
      ModelBuffer(core_.machine(), std::max<UINTN>(max_size, 8), "PCD " + TokenText(token), 8);
  if (!entry.storage) throw std::runtime_error("no memory for PCD " + TokenText(token));
  return tokens_.emplace(token, std::move(entry)).first->second;
}

// Checks type and range before NewToken, so a refused value leaves no half-defined token behind.
void PcdDatabase::Define(UINTN token, PcdType type, uint64_t value) {
  if (type == PcdType::kPointer) {
    throw std::invalid_argument("pointer PCDs are defined with DefinePointer");
  }
  if (!Fits(type, value)) {
    throw std::invalid_argument("value " + Hex(value) + " does not fit " + PcdTypeName(type));
  }
  Token& entry = NewToken(token, type, WidthOf(type));
  // Copies the low bytes of the value, which relies on a little-endian host: 0x1234 in a UINT16
  // token takes two bytes, 34 then 12.
  std::memcpy(entry.storage.data(), &value, entry.size);
}

// The maximum size is fixed here and bounds every later set, while the current size starts at the
// length of the given value. An empty value is allowed and gives size 0.
void PcdDatabase::DefinePointer(UINTN token, UINTN max_size, std::span<const uint8_t> value) {
  if (value.size() > max_size) {
    throw std::invalid_argument("the value of PCD " + TokenText(token) +
                                " is longer than its maximum size");
  }
  Token& entry = NewToken(token, PcdType::kPointer, max_size);
  if (!value.empty()) std::memcpy(entry.storage.data(), value.data(), value.size());
  entry.size = value.size();
}

// Stores the string with its terminating NUL, which counts towards max_size: "ab" becomes 3 * 2 =
// 6 bytes and is refused if max_size is below 6.
void PcdDatabase::DefineString(UINTN token, UINTN max_size, std::u16string_view value) {
  std::vector<uint8_t> bytes((value.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(bytes.data(), value.data(), value.size() * sizeof(char16_t));
  DefinePointer(token, max_size, bytes);
}

std::vector<UINTN> PcdDatabase::Tokens() const {
  std::vector<UINTN> out;
  for (const auto& [token, entry] : tokens_) out.push_back(token);
  return out;
}

// Lookup for the host API, where an undefined token is an error in the calling code and throws.
// The services use Find, which records a fault instead.
PcdDatabase::Token& PcdDatabase::Require(UINTN token) {
  auto it = tokens_.find(token);
  if (it == tokens_.end())
    throw std::invalid_argument("PCD " + TokenText(token) + " is not defined");
  return it->second;
}

const PcdDatabase::Token& PcdDatabase::Require(UINTN token) const {
  // The non-const overload only looks the token up, so casting const away modifies nothing.
  return const_cast<PcdDatabase*>(this)->Require(token);
}

PcdType PcdDatabase::TypeOf(UINTN token) const { return Require(token).type; }

uint64_t PcdDatabase::Value(UINTN token) const {
  const Token& entry = Require(token);
  if (entry.type == PcdType::kPointer) {
    throw std::invalid_argument("PCD " + TokenText(token) + " is a pointer; use Bytes");
  }
  // Cleared first because only entry.size bytes are copied over it; a UINT8 token leaves the upper
  // seven bytes at zero.
  uint64_t value = 0;
  std::memcpy(&value, entry.storage.data(), entry.size);
  return value;
}

// Works for every type and returns a copy of the current size, not of the storage: a UINT32 token
// gives 4 bytes although 8 are allocated.
std::vector<uint8_t> PcdDatabase::Bytes(UINTN token) const {
  const Token& entry = Require(token);
  return std::vector<uint8_t>(entry.storage.data(), entry.storage.data() + entry.size);
}

UINTN PcdDatabase::MaxSize(UINTN token) const { return Require(token).max_size; }

// Changes the value without running callbacks and without the boot services check, unlike Set.
void PcdDatabase::SetValue(UINTN token, uint64_t value) {
  Token& entry = Require(token);
  if (entry.type == PcdType::kPointer) {
    throw std::invalid_argument("PCD " + TokenText(token) + " is a pointer; use SetBytes");
  }
  if (!Fits(entry.type, value)) {
    throw std::invalid_argument("value " + Hex(value) + " does not fit " + PcdTypeName(entry.type));
  }
  std::memcpy(entry.storage.data(), &value, entry.size);
}

void PcdDatabase::SetBytes(UINTN token, std::span<const uint8_t> value) {
  Token& entry = Require(token);
  // A fixed-width token needs exactly its width, while a pointer token takes anything up to its
  // maximum: UINT16 accepts only 2 bytes, a pointer with maximum 16 accepts 0 to 16.
  if (entry.type != PcdType::kPointer ? value.size() != entry.size
                                      : value.size() > entry.max_size) {
    throw std::invalid_argument("value of the wrong size for PCD " + TokenText(token));
  }
  // Clears the whole storage so that a shorter value leaves no tail of the old one. As this
  // precedes the copy, value must not point into the token's own storage.
  std::memset(entry.storage.data(), 0, entry.storage.size());
  if (!value.empty()) std::memcpy(entry.storage.data(), value.data(), value.size());
  entry.size = value.size();
}

//
// Services
//

bool PcdDatabase::Ended(const char* service) {
  if (!core_.BootServicesEnded()) return false;
  core_.RecordFault(FaultKind::kService, kSource, std::string(service) + " after ExitBootServices");
  return true;
}

// Records the fault when the token is missing, with what as the reason at the end of the message;
// callers just return their error on null.
PcdDatabase::Token* PcdDatabase::Find(UINTN token, const char* service, const char* what) {
  auto it = tokens_.find(token);
  if (it != tokens_.end()) return &it->second;
  core_.RecordFault(FaultKind::kService, kSource,
                    std::string(service) + " of " + TokenText(token) + ": " + what);
  return nullptr;
}

uint64_t PcdDatabase::Get(UINTN token, UINTN width, const char* service) {
  if (Ended(service)) return 0;
  Token* entry = Find(token, service, "the token is not defined");
  if (entry == nullptr) return 0;
  // Pointer tokens are refused by type and the others by width, so a one-byte read accepts both
  // UINT8 and BOOLEAN tokens.
  if (entry->type == PcdType::kPointer || WidthOf(entry->type) != width) {
    core_.RecordFault(FaultKind::kService, kSource,
                      std::string(service) + " of " + TokenText(token) + ": the token is " +
                          PcdTypeName(entry->type));
    return 0;
  }
  uint64_t value = 0;
  std::memcpy(&value, entry->storage.data(), width);
  return value;
}

// Returns the live storage for a token of any type. Later sets copy into the same storage, so the
// pointer stays good and shows the new value, but a write through it runs no callbacks and does
// not change the recorded size.
VOID* PcdDatabase::GetPtr(UINTN token, const char* service) {
  if (Ended(service)) return NULL;
  Token* entry = Find(token, service, "the token is not defined");
  return entry != nullptr ? entry->storage.data() : NULL;
}

// Gives the current size, not the maximum: a pointer token defined with 4 bytes and a maximum of
// 16 reports 4.
UINTN PcdDatabase::GetSize(UINTN token, const char* service) {
  if (Ended(service)) return 0;
  Token* entry = Find(token, service, "the token is not defined");
  return entry != nullptr ? entry->size : 0;
}

void PcdDatabase::Notify(const EFI_GUID* guid, UINTN token, Token& entry) {
  // A callback may cancel itself or set the token again.
  std::vector<PCD_PROTOCOL_CALLBACK> callbacks = entry.callbacks;
  // Iterating over a copy keeps the loop valid when a callback changes the list, but a callback
  // cancelled by an earlier one in the same round is still called. Data and size are read anew for
  // each call, so after a nested set the remaining callbacks see the newer value.
  for (PCD_PROTOCOL_CALLBACK callback : callbacks) {
    callback(guid, token, entry.storage.data(), entry.size);
  }
}

EFI_STATUS PcdDatabase::Set(const EFI_GUID* guid, UINTN token, UINTN width, uint64_t value,
                            const char* service) {
  if (Ended(service)) return EFI_UNSUPPORTED;
  Token* entry = Find(token, service, "the token is not defined");
  if (entry == nullptr) return EFI_NOT_FOUND;
  if (entry->type == PcdType::kPointer || WidthOf(entry->type) != width) {
    core_.RecordFault(FaultKind::kService, kSource,
                      std::string(service) + " of " + TokenText(token) + ": the token is " +
                          PcdTypeName(entry->type));
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(entry->storage.data(), &value, width);
  // Runs after the store, so callbacks see the new value, and runs even if the value did not
  // change.
  Notify(guid, token, *entry);
  return EFI_SUCCESS;
}

EFI_STATUS PcdDatabase::SetPtr(const EFI_GUID* guid, UINTN token, UINTN* size, const VOID* buffer,
                               const char* service) {
  if (Ended(service)) return EFI_UNSUPPORTED;
  // Checked before the token lookup, since the size is read from here on. A NULL buffer is
  // accepted only with size 0.
  if (size == NULL || (*size > 0 && buffer == NULL)) {
    core_.RecordFault(FaultKind::kService, kSource,
                      std::string(service) + " of " + TokenText(token) +
                          (size == NULL ? ": SizeOfBuffer is NULL" : ": Buffer is NULL"));
    return EFI_INVALID_PARAMETER;
  }
  Token* entry = Find(token, service, "the token is not defined");
  if (entry == nullptr) return EFI_NOT_FOUND;
  if (entry->type == PcdType::kPointer) {
    // With a maximum of 16, a request of 20 bytes changes nothing, sets *size to 16 and returns
    // the error, so the caller can retry with a value that fits.
    if (*size > entry->max_size) {
      // The caller learns the maximum; not a misuse.
      *size = entry->max_size;
      return EFI_INVALID_PARAMETER;
    }
  } else if (*size != entry->size) {
    // Recorded before *size is overwritten, so the message shows the count the caller passed.
    core_.RecordFault(FaultKind::kService, kSource,
                      std::string(service) + " of " + TokenText(token) + " with " +
                          std::to_string(*size) + " bytes: the token is " +
                          PcdTypeName(entry->type));
    *size = entry->size;
    return EFI_INVALID_PARAMETER;
  }
  // The buffer may overlap the value (a caller passing back GetPtr).
  std::memmove(entry->storage.data(), buffer, *size);
  // Zeroes what a longer earlier value left behind: with 16 bytes of storage, a 4-byte value
  // clears bytes 4 to 15. This must follow the move, as clearing first could destroy an
  // overlapping source.
  if (*size < entry->storage.size()) {
    std::memset(entry->storage.data() + *size, 0, entry->storage.size() - *size);
  }
  entry->size = *size;
  Notify(guid, token, *entry);
  return EFI_SUCCESS;
}

// Adds or cancels a callback, depending on add. A NULL function is refused without recording a
// fault.
EFI_STATUS PcdDatabase::Callback(UINTN token, PCD_PROTOCOL_CALLBACK function, bool add,
                                 const char* service) {
  if (Ended(service)) return EFI_UNSUPPORTED;
  if (function == NULL) return EFI_INVALID_PARAMETER;
  Token* entry = Find(token, service, "the token is not defined");
  if (entry == nullptr) return EFI_NOT_FOUND;
  auto& callbacks = entry->callbacks;
  auto it = std::find(callbacks.begin(), callbacks.end(), function);
  if (add) {
    // Registering the same function twice succeeds but keeps one entry, so it runs once per set
    // and a single cancel removes it.
    if (it == callbacks.end()) callbacks.push_back(function);
    return EFI_SUCCESS;
  }
  if (it == callbacks.end()) return EFI_INVALID_PARAMETER;
  // Erasing keeps the others in registration order, which is the order Notify calls them in.
  callbacks.erase(it);
  return EFI_SUCCESS;
}

// Steps through the tokens in the order of tokens_, with 0 as both start and end. If 5 is the only
// token, 0 yields 5 and 5 yields 0, both with EFI_SUCCESS, so callers must stop on the 0 and not
// on the status. An empty database yields 0 at once.
EFI_STATUS PcdDatabase::NextToken(UINTN* token, const char* service) {
  if (Ended(service)) return EFI_UNSUPPORTED;
  if (token == NULL) return EFI_INVALID_PARAMETER;
  auto it = tokens_.begin();
  if (*token != PCD_INVALID_TOKEN_NUMBER) {
    it = tokens_.find(*token);
    // An unknown starting token is reported by status alone, without a fault, and *token keeps its
    // value.
    if (it == tokens_.end()) return EFI_NOT_FOUND;
    ++it;
  }
  *token = it != tokens_.end() ? it->first : PCD_INVALID_TOKEN_NUMBER;
  return EFI_SUCCESS;
}

}  // namespace host::dxe
