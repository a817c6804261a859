/*
 * Keeps HII package lists published by drivers and answers string and language queries on them. A
 * protocol call enters HiiServices, which uses This to find the owning HiiDatabase and forwards to
 * it. NewPackageList checks and parses a whole list before storing anything, so a refused list
 * leaves the database unchanged; the address of the stored copy becomes the handle that later
 * calls pass to Find. String queries use the maps built during parsing and do not read the raw
 * bytes again. The host methods share Find and Lookup with the protocol services but skip the
 * check for the end of boot services.
 */
#include "Host/DxeCore/Tables/HiiDatabase.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>

namespace host::dxe {
namespace {

using tables_internal::Hex;
using tables_internal::ModelBuffer;

constexpr const char* kDatabaseSource = "EFI_HII_DATABASE_PROTOCOL";
constexpr const char* kStringSource = "EFI_HII_STRING_PROTOCOL";

// Addresses of the protocol records inside live HiiDatabase objects, two for each object. Owner
// consults this set before it reads through a This pointer.
std::set<const void*>& LiveRecords() {
  static std::set<const void*> records;
  return records;
}

// Lowers ASCII letters only and ignores the locale, so that language tags compare without regard
// to case: "EN-us" and "en-US" both become "en-us".
std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Reads a package byte stream with every access checked against its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Written as a subtraction so that a huge count cannot wrap the sum. With size_ 10 and offset 8,
  // a count of 2 fits and 3 does not.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  // This and the other direct accessors do no check themselves; the caller must have asked Has for
  // the same range.
  uint8_t U8(size_t offset) const { return data_[offset]; }
  uint16_t U16(size_t offset) const {
    uint16_t value;
    // Package fields may fall on any byte offset, so the value is copied instead of read through a
    // cast pointer.
    std::memcpy(&value, data_ + offset, 2);
    return value;
  }
  uint32_t U32(size_t offset) const {
    uint32_t value;
    std::memcpy(&value, data_ + offset, 4);
    return value;
  }
  const uint8_t* At(size_t offset) const { return data_ + offset; }

  // A NUL-terminated UCS-2 string at offset; its end (past the NUL) in end.
  bool Ucs2(size_t offset, std::u16string& text, size_t& end) const {
    text.clear();
    // Stops when fewer than two bytes are left, so a lone odd byte at the end counts as a missing
    // terminator. On failure end is not written and text may hold the part read so far.
    for (size_t at = offset; Has(at, 2); at += 2) {
      char16_t c = static_cast<char16_t>(U16(at));
      if (c == 0) {
        end = at + 2;
        return true;
      }
      text += c;
    }
    return false;
  }

  // A NUL-terminated SCSU string at offset, read in the decoder's initial
  // state: bytes below 0x80 are themselves, bytes from 0x80 are in dynamic
  // window 0 (U+0080 to U+00FF), so a string without tag bytes is Latin-1.
  // A tag byte (one that switches windows or quotes) sets compressed.
  bool Scsu(size_t offset, std::u16string& text, size_t& end, bool& compressed) const {
    text.clear();
    for (size_t at = offset; Has(at, 1); at++) {
      uint8_t c = U8(at);
      if (c == 0) {
        end = at + 1;
        return true;
      }
      // Tab, line feed and carriage return stand for themselves; the other bytes below 0x20 make
      // the string undecodable here. compressed is only ever set, so the caller has to start it as
      // false to tell this failure from a missing NUL.
      if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) {
        compressed = true;
        return false;
      }
      text += static_cast<char16_t>(c);
    }
    return false;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Why a package list is refused.
struct Refusal {
  std::string reason;
  // Malformed input keeps this default. Only a well-formed feature the model cannot decode changes
  // the kind, and NewPackageList passes it on to the recorded fault.
  FaultKind kind = FaultKind::kService;
};

}  // namespace

// Parses one string package (size bytes from its header) into package;
// false with the reason in refusal when it is malformed.
static bool ParseStringPackage(const uint8_t* data, size_t size, std::string& language,
                               std::map<EFI_STRING_ID, std::u16string>& strings, Refusal& refusal) {
  Reader in(data, size);
  constexpr size_t kLanguageOffset = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);
  // The header has to reach at least the first language byte before HdrSize and StringInfoOffset
  // can be read.
  if (!in.Has(0, kLanguageOffset + 1)) {
    refusal.reason = "string package shorter than its header";
    return false;
  }
  uint32_t header_size = in.U32(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
  uint32_t info_offset = in.U32(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
  // Bounding HdrSize by the package size also bounds the scan for the language name below, which
  // stops at header_size.
  if (header_size <= kLanguageOffset || header_size > size) {
    refusal.reason = "string package HdrSize " + std::to_string(header_size) + " out of bounds";
    return false;
  }
  const char* name = reinterpret_cast<const char*>(in.At(kLanguageOffset));
  size_t name_length = 0;
  while (kLanguageOffset + name_length < header_size && name[name_length] != '\0') name_length++;
  // Reaching header_size means no NUL was found. Language lies at offset 46, so "en-US" with its
  // NUL fills bytes 46 to 51 and needs an HdrSize of at least 52.
  if (kLanguageOffset + name_length == header_size || name_length == 0) {
    refusal.reason = "string package language is not a NUL-terminated tag within its header";
    return false;
  }
  language.assign(name, name_length);
  // The blocks may not overlap the header, and at least one byte must remain for the end block.
  if (info_offset < header_size || info_offset >= size) {
    refusal.reason =
        "string package StringInfoOffset " + std::to_string(info_offset) + " out of bounds";
    return false;
  }

  // Maps the id of each duplicate to the id it repeats. They are resolved at the end block, so a
  // duplicate may refer to a string that comes later in the package.
  std::map<EFI_STRING_ID, EFI_STRING_ID> duplicates;
  // Blocks carry no ids: a string's id follows from its position, starting at 1. The counter is
  // wider than EFI_STRING_ID so that it can stand at 0x10000 after the last valid id and be
  // refused, instead of wrapping to 0.
  uint32_t id = 1;
  size_t at = info_offset;
  std::u16string text;
  auto add = [&](const std::u16string& string) {
    if (id > 0xFFFF) return false;
    strings[static_cast<EFI_STRING_ID>(id++)] = string;
    return true;
  };
  // Returns false in every case, so a caller can set the reason and leave in one statement. The
  // offset reported is the start of the block, because at moves on only after a block has been
  // read completely.
  auto truncated = [&](const char* what) {
    refusal.reason = std::string(what) + " block at offset " + std::to_string(at) +
                     " runs past the end of the " + language + " string package";
    return false;
  };

  for (;;) {
    if (!in.Has(at, 1)) return truncated("a missing end");
    uint8_t type = in.U8(at);
    switch (type) {
      case EFI_HII_SIBT_END: {
        // Runs in ascending id order and stores each result in strings. If 1 is "Yes", 2 repeats 1
        // and 3 repeats 2, then 2 is filled in first and 3 finds it there.
        for (auto [from, to] : duplicates) {
          auto target = strings.find(to);
          if (target == strings.end()) {
            refusal.reason = "string " + std::to_string(from) + " duplicates string " +
                             std::to_string(to) + ", which is not there";
            return false;
          }
          strings[from] = target->second;
        }
        return true;
      }
      case EFI_HII_SIBT_STRING_UCS2:
      case EFI_HII_SIBT_STRING_UCS2_FONT: {
        // The font variants have a font identifier byte between the type and the text. It is
        // stepped over, since the model keeps no fonts.
        size_t start = at + (type == EFI_HII_SIBT_STRING_UCS2 ? 1 : 2);
        size_t end = 0;
        if (!in.Has(start, 0) || !in.Ucs2(start, text, end)) return truncated("a string");
        if (!add(text)) return truncated("a string");
        at = end;
        break;
      }
      case EFI_HII_SIBT_STRINGS_UCS2:
      case EFI_HII_SIBT_STRINGS_UCS2_FONT: {
        size_t count_at = at + (type == EFI_HII_SIBT_STRINGS_UCS2 ? 1 : 2);
        if (!in.Has(count_at, 2)) return truncated("a strings");
        // A single count precedes the strings, which follow one another and take consecutive ids.
        // A count of zero adds nothing and moves just past the count field.
        uint16_t count = in.U16(count_at);
        size_t next = count_at + 2;
        for (uint16_t i = 0; i < count; i++) {
          size_t end = 0;
          if (!in.Ucs2(next, text, end) || !add(text)) return truncated("a strings");
          next = end;
        }
        at = next;
        break;
      }
      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT: {
        bool font = type == EFI_HII_SIBT_STRING_SCSU_FONT || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
        bool several = type == EFI_HII_SIBT_STRINGS_SCSU || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
        // The four SCSU forms share this code: the optional font byte comes first, then, for the
        // plural forms only, a two-byte count. A singular block is handled as a count of one.
        size_t next = at + 1 + (font ? 1 : 0);
        uint16_t count = 1;
        if (several) {
          if (!in.Has(next, 2)) return truncated("an SCSU strings");
          count = in.U16(next);
          next += 2;
        }
        for (uint16_t i = 0; i < count; i++) {
          size_t end = 0;
          bool compressed = false;
          if (!in.Scsu(next, text, end, compressed)) {
            // A failed read has two causes. Without compressed the string simply ran off the end;
            // with it the data may be valid but beyond the decoder, and the fault becomes
            // kUnsupported.
            if (!compressed) return truncated("an SCSU string");
            refusal.reason = "SCSU string " + std::to_string(id) +
                             " uses window tags, which the model does not decode";
            refusal.kind = FaultKind::kUnsupported;
            return false;
          }
          if (!add(text)) return truncated("an SCSU string");
          next = end;
        }
        at = next;
        break;
      }
      case EFI_HII_SIBT_DUPLICATE: {
        if (!in.Has(at, 3)) return truncated("a duplicate");
        if (id > 0xFFFF) return truncated("a duplicate");
        // The duplicate takes up an id now, although its text is filled in later; otherwise the
        // strings after it would be numbered one too low.
        duplicates[static_cast<EFI_STRING_ID>(id++)] = in.U16(at + 1);
        at += 3;
        break;
      }
      case EFI_HII_SIBT_SKIP1: {
        if (!in.Has(at, 2)) return truncated("a skip");
        // Leaves a gap without storing anything. With the next id at 5, a skip of 3 makes the
        // following string number 8, and 5 to 7 are absent from the map.
        id += in.U8(at + 1);
        at += 2;
        break;
      }
      case EFI_HII_SIBT_SKIP2: {
        if (!in.Has(at, 3)) return truncated("a skip");
        id += in.U16(at + 1);
        at += 3;
        break;
      }
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        // The extended forms differ in the width of their length field: one, two or four bytes
        // after two type bytes, hence headers of 3, 4 and 6 bytes.
        size_t header = type == EFI_HII_SIBT_EXT1 ? 3 : type == EFI_HII_SIBT_EXT2 ? 4 : 6;
        if (!in.Has(at, header)) return truncated("an extended");
        size_t length = type == EFI_HII_SIBT_EXT1   ? in.U8(at + 2)
                        : type == EFI_HII_SIBT_EXT2 ? in.U16(at + 2)
                                                    : in.U32(at + 2);
        // The length counts the header too, so a smaller value is contradictory, and a length of 0
        // would keep the loop on the same block forever. An EXT2 block of length 10 has 6 bytes of
        // content, which are passed over without using an id.
        if (length < header) {
          refusal.reason = "extended block at offset " + std::to_string(at) + " of length " +
                           std::to_string(length);
          return false;
        }
        if (!in.Has(at, length)) return truncated("an extended");
        at += length;
        break;
      }
      default:
        // The size of an unknown block cannot be told, so there is no way to find the next one and
        // parsing has to stop.
        refusal.reason =
            "unknown string block type " + Hex(type) + " at offset " + std::to_string(at);
        return false;
    }
  }
}

// Static functions with the signatures the protocol tables need. Each resolves This first; the
// implemented services answer EFI_INVALID_PARAMETER when that fails, and the rest go through the
// two helpers that report an unsupported service.
struct HiiServices {
  //
  // EFI_HII_DATABASE_PROTOCOL
  //
  static EFI_STATUS EFIAPI NewPackageList(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                          IN CONST EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                          IN EFI_HANDLE DriverHandle OPTIONAL,
                                          OUT EFI_HII_HANDLE* Handle) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->NewPackageList(PackageList, DriverHandle, Handle) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI RemovePackageList(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                             IN EFI_HII_HANDLE Handle) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->RemovePackageList(Handle) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI UpdatePackageList(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                             IN EFI_HII_HANDLE,
                                             IN CONST EFI_HII_PACKAGE_LIST_HEADER*) {
    return DatabaseUnsupported(This, "UpdatePackageList");
  }
  static EFI_STATUS EFIAPI ListPackageLists(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                            IN UINT8 PackageType, IN CONST EFI_GUID* PackageGuid,
                                            IN OUT UINTN* HandleBufferLength,
                                            OUT EFI_HII_HANDLE* Handle) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handle)
              : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI ExportPackageLists(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                              IN EFI_HII_HANDLE, IN OUT UINTN*,
                                              OUT EFI_HII_PACKAGE_LIST_HEADER*) {
    return DatabaseUnsupported(This, "ExportPackageLists");
  }
  static EFI_STATUS EFIAPI RegisterPackageNotify(IN CONST EFI_HII_DATABASE_PROTOCOL* This, IN UINT8,
                                                 IN CONST EFI_GUID*, IN EFI_HII_DATABASE_NOTIFY,
                                                 IN EFI_HII_DATABASE_NOTIFY_TYPE, OUT EFI_HANDLE*) {
    return DatabaseUnsupported(This, "RegisterPackageNotify");
  }
  static EFI_STATUS EFIAPI UnregisterPackageNotify(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                   IN EFI_HANDLE) {
    return DatabaseUnsupported(This, "UnregisterPackageNotify");
  }
  static EFI_STATUS EFIAPI FindKeyboardLayouts(IN EFI_HII_DATABASE_PROTOCOL* This, IN OUT UINT16*,
                                               OUT EFI_GUID*) {
    return DatabaseUnsupported(This, "FindKeyboardLayouts");
  }
  static EFI_STATUS EFIAPI GetKeyboardLayout(IN EFI_HII_DATABASE_PROTOCOL* This, IN CONST EFI_GUID*,
                                             IN OUT UINT16*, OUT EFI_HII_KEYBOARD_LAYOUT*) {
    return DatabaseUnsupported(This, "GetKeyboardLayout");
  }
  static EFI_STATUS EFIAPI SetKeyboardLayout(IN EFI_HII_DATABASE_PROTOCOL* This,
                                             IN CONST EFI_GUID*) {
    return DatabaseUnsupported(This, "SetKeyboardLayout");
  }
  static EFI_STATUS EFIAPI GetPackageListHandle(IN EFI_HII_DATABASE_PROTOCOL* This,
                                                IN EFI_HII_HANDLE PackageListHandle,
                                                OUT EFI_HANDLE* DriverHandle) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->GetPackageListHandle(PackageListHandle, DriverHandle) : EFI_INVALID_PARAMETER;
  }

  // Still resolves This, so a bad pointer is recorded as a fault of its own kind and not as a use
  // of an unsupported service.
  static EFI_STATUS DatabaseUnsupported(const EFI_HII_DATABASE_PROTOCOL* This,
                                        const char* service) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->Unsupported(kDatabaseSource, service) : EFI_UNSUPPORTED;
  }

  //
  // EFI_HII_STRING_PROTOCOL
  //
  static EFI_STATUS EFIAPI NewString(IN CONST EFI_HII_STRING_PROTOCOL* This, IN EFI_HII_HANDLE,
                                     OUT EFI_STRING_ID*, IN CONST CHAR8*, IN CONST CHAR16*,
                                     IN CONST EFI_STRING, IN CONST EFI_FONT_INFO*) {
    return StringUnsupported(This, "NewString");
  }
  static EFI_STATUS EFIAPI GetString(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                     IN CONST CHAR8* Language, IN EFI_HII_HANDLE PackageList,
                                     IN EFI_STRING_ID StringId, OUT EFI_STRING String,
                                     IN OUT UINTN* StringSize,
                                     OUT EFI_FONT_INFO** StringFontInfo OPTIONAL) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->GetString(Language, PackageList, StringId, String, StringSize, StringFontInfo)
              : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI SetString(IN CONST EFI_HII_STRING_PROTOCOL* This, IN EFI_HII_HANDLE,
                                     IN EFI_STRING_ID, IN CONST CHAR8*, IN CONST EFI_STRING,
                                     IN CONST EFI_FONT_INFO*) {
    return StringUnsupported(This, "SetString");
  }
  static EFI_STATUS EFIAPI GetLanguages(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                        IN EFI_HII_HANDLE PackageList, IN OUT CHAR8* Languages,
                                        IN OUT UINTN* LanguagesSize) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->GetLanguages(PackageList, Languages, LanguagesSize) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI GetSecondaryLanguages(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                                 IN EFI_HII_HANDLE, IN CONST CHAR8*, IN OUT CHAR8*,
                                                 IN OUT UINTN*) {
    return StringUnsupported(This, "GetSecondaryLanguages");
  }

  static EFI_STATUS StringUnsupported(const EFI_HII_STRING_PROTOCOL* This, const char* service) {
    HiiDatabase* db = HiiDatabase::FromThis(This);
    return db ? db->Unsupported(kStringSource, service) : EFI_UNSUPPORTED;
  }
};

HiiDatabase::HiiDatabase(CoreContext& core) : core_(core) {
  database_.protocol = EFI_HII_DATABASE_PROTOCOL{
      HiiServices::NewPackageList,          HiiServices::RemovePackageList,
      HiiServices::UpdatePackageList,       HiiServices::ListPackageLists,
      HiiServices::ExportPackageLists,      HiiServices::RegisterPackageNotify,
      HiiServices::UnregisterPackageNotify, HiiServices::FindKeyboardLayouts,
      HiiServices::GetKeyboardLayout,       HiiServices::SetKeyboardLayout,
      HiiServices::GetPackageListHandle};
  // The record places the owner behind the protocol, so the pointer handed to drivers leads back
  // to this object.
  database_.owner = this;
  string_.protocol = EFI_HII_STRING_PROTOCOL{HiiServices::NewString, HiiServices::GetString,
                                             HiiServices::SetString, HiiServices::GetLanguages,
                                             HiiServices::GetSecondaryLanguages};
  string_.owner = this;
  // Makes both records acceptable to Owner. The destructor removes the same two addresses, so a
  // protocol pointer kept beyond the object's life is no longer found.
  LiveRecords().insert(&database_);
  LiveRecords().insert(&string_);
}

HiiDatabase::~HiiDatabase() {
  LiveRecords().erase(&database_);
  LiveRecords().erase(&string_);
}

namespace {

template <typename Record, typename Protocol>
HiiDatabase* Owner(const Protocol* This, const char* source) {
  // The cast below treats the protocol's address as that of its record, which holds only while the
  // protocol is the first member.
  static_assert(offsetof(Record, protocol) == 0);
  // The set is searched by address alone, and This is read only once it is known to be a live
  // record.
  if (LiveRecords().count(This) != 0) return reinterpret_cast<const Record*>(This)->owner;
  // No owner means no core to record through, so the fault goes to the current machine if there is
  // one.
  if (Machine* machine = Machine::CurrentOrNull()) {
    Fault fault;
    fault.kind = FaultKind::kService;
    fault.source = source;
    fault.detail = "This " + Hex(reinterpret_cast<uint64_t>(This)) + " is no " + source;
    machine->faults().Record(std::move(fault));
  }
  return nullptr;
}

}  // namespace

HiiDatabase* HiiDatabase::FromThis(const EFI_HII_DATABASE_PROTOCOL* This) {
  return Owner<DatabaseRecord>(This, kDatabaseSource);
}

HiiDatabase* HiiDatabase::FromThis(const EFI_HII_STRING_PROTOCOL* This) {
  return Owner<StringRecord>(This, kStringSource);
}

// Shared guard of the services of both protocols; the first argument names the protocol to blame
// in the fault. True means the caller must return EFI_UNSUPPORTED.
bool HiiDatabase::Ended(const char* protocol, const char* service) {
  if (!core_.BootServicesEnded()) return false;
  core_.RecordFault(FaultKind::kService, protocol,
                    std::string(service) + " after ExitBootServices");
  return true;
}

EFI_STATUS HiiDatabase::Unsupported(const char* protocol, const char* service) {
  core_.RecordFault(FaultKind::kUnsupported, protocol,
                    std::string(service) + " is not provided by the model");
  return EFI_UNSUPPORTED;
}

// A handle is the address of the list's model-owned copy. It is only compared, not dereferenced,
// so a stale or invented handle yields null.
const HiiDatabase::PackageList* HiiDatabase::Find(EFI_HII_HANDLE handle) const {
  for (const auto& list : lists_) {
    if (list->copy.data() == handle) return list.get();
  }
  return nullptr;
}

EFI_STATUS HiiDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver,
                                       EFI_HII_HANDLE* handle) {
  if (Ended(kDatabaseSource, "NewPackageList")) return EFI_UNSUPPORTED;
  if (list == NULL || handle == NULL) return EFI_INVALID_PARAMETER;
  EFI_HII_PACKAGE_LIST_HEADER header;
  // Copied out so that the caller's list needs no particular alignment. The caller must provide
  // PackageLength readable bytes, since parsing and the final copy both go that far.
  std::memcpy(&header, list, sizeof(header));
  for (const auto& existing : lists_) {
    // Both parts must match: another driver handle may publish the same GUID, and the same driver
    // may publish it again after RemovePackageList.
    if (SameGuid(existing->guid, header.PackageListGuid) && existing->driver == driver) {
      core_.RecordFault(FaultKind::kService, kDatabaseSource,
                        "NewPackageList of a list this driver handle has published already");
      return EFI_INVALID_PARAMETER;
    }
  }

  auto parsed = std::make_unique<PackageList>();
  parsed->guid = header.PackageListGuid;
  parsed->driver = driver;
  Refusal refusal;
  const auto* bytes = reinterpret_cast<const uint8_t*>(list);
  size_t total = header.PackageLength;
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  bool ended = false;
  // Setting the reason here keeps the loop from starting, so the subtraction total - at inside it
  // cannot wrap.
  if (total < at)
    refusal.reason = "PackageLength " + std::to_string(total) + " is below its header";
  while (refusal.reason.empty() && !ended) {
    // Reaching the end of the list without an end package is an error, even if the packages fill
    // PackageLength exactly.
    if (at + sizeof(EFI_HII_PACKAGE_HEADER) > total) {
      refusal.reason = "the package list has no end package within its PackageLength";
      break;
    }
    uint32_t word;
    std::memcpy(&word, bytes + at, sizeof(word));
    // The package header packs a 24-bit length below an 8-bit type: 0x04000040 is a package of
    // type 0x04 that is 0x40 bytes long, header included.
    size_t length = word & 0xFFFFFF;
    UINT8 type = static_cast<UINT8>(word >> 24);
    // The lower bound guarantees that at advances on each pass; the upper bound keeps the package
    // inside the list, so the parsers below can rely on length.
    if (length < sizeof(EFI_HII_PACKAGE_HEADER) || length > total - at) {
      refusal.reason = "package of type " + Hex(type) + " at offset " + std::to_string(at) +
                       " has length " + std::to_string(length);
      break;
    }
    if (type == EFI_HII_PACKAGE_END) {
      ended = true;
    } else if (type == EFI_HII_PACKAGE_TYPE_GUID) {
      if (length < sizeof(EFI_HII_GUID_PACKAGE_HDR)) {
        refusal.reason = "GUID package shorter than its header";
        break;
      }
      EFI_GUID guid;
      std::memcpy(&guid, bytes + at + sizeof(EFI_HII_PACKAGE_HEADER), sizeof(guid));
      parsed->guid_packages.push_back(guid);
    } else if (type == EFI_HII_PACKAGE_STRINGS) {
      StringPackage package;
      // Each false return has filled in refusal.reason, which the check after the loop turns into
      // a fault. The half-filled package is dropped with this scope.
      if (!ParseStringPackage(bytes + at, length, package.language, package.strings, refusal)) {
        break;
      }
      parsed->string_packages.push_back(std::move(package));
    }
    // One entry per package, repeats included, and also for types whose content is not parsed, so
    // that ListPackageLists can find them. The end package is left out, so a search for its type
    // matches nothing.
    if (type != EFI_HII_PACKAGE_END) parsed->package_types.push_back(type);
    at += length;
  }
  // The end package must close the list exactly: if it finishes at offset 96 of a PackageLength of
  // 100, the 4 bytes left over cause a refusal.
  if (refusal.reason.empty() && at != total) {
    refusal.reason = std::to_string(total - at) + " bytes after the end package";
  }
  if (!refusal.reason.empty()) {
    core_.RecordFault(refusal.kind, kDatabaseSource, "NewPackageList refused: " + refusal.reason);
    return EFI_INVALID_PARAMETER;
  }

  // Memory is taken only after the list has been accepted. The copy holds the complete list, and
  // its address serves as the handle.
  parsed->copy = ModelBuffer(core_.machine(), total, "HII package list", 8);
  if (!parsed->copy) return EFI_OUT_OF_RESOURCES;
  std::memcpy(parsed->copy.data(), list, total);
  *handle = parsed->copy.data();
  lists_.push_back(std::move(parsed));
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::RemovePackageList(EFI_HII_HANDLE handle) {
  if (Ended(kDatabaseSource, "RemovePackageList")) return EFI_UNSUPPORTED;
  auto it = std::find_if(lists_.begin(), lists_.end(),
                         [handle](const auto& list) { return list->copy.data() == handle; });
  if (it == lists_.end()) return EFI_NOT_FOUND;
  // Destroys the parsed strings along with the copy, so the handle stops matching and pointers
  // obtained from Lookup become invalid.
  lists_.erase(it);
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::ListPackageLists(UINT8 type, const EFI_GUID* guid, UINTN* length,
                                         EFI_HII_HANDLE* handles) {
  if (Ended(kDatabaseSource, "ListPackageLists")) return EFI_UNSUPPORTED;
  // A zero length with a null buffer is a valid way to ask for the size. It cannot reach the copy
  // below, because at least one match makes needed greater than zero.
  if (length == NULL || (*length > 0 && handles == NULL)) return EFI_INVALID_PARAMETER;
  // A GUID has to be given exactly when GUID packages are asked for; a missing one and a
  // superfluous one are both refused.
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != NULL)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> found;
  for (const auto& list : lists_) {
    bool match = false;
    if (type == EFI_HII_PACKAGE_TYPE_ALL) {
      match = true;
    } else if (type == EFI_HII_PACKAGE_TYPE_GUID) {
      // Compares the GUIDs inside the list's GUID packages, not the GUID of the package list
      // itself.
      match = std::any_of(list->guid_packages.begin(), list->guid_packages.end(),
                          [guid](const EFI_GUID& g) { return SameGuid(g, *guid); });
    } else {
      match = std::find(list->package_types.begin(), list->package_types.end(), type) !=
              list->package_types.end();
    }
    if (match) found.push_back(list->copy.data());
  }
  if (found.empty()) return EFI_NOT_FOUND;
  UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
  // The length is in bytes, not handles: three matches with 8-byte handles need 24. A smaller
  // buffer gets the needed size and no partial result.
  if (*length < needed) {
    *length = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(handles, found.data(), needed);
  *length = needed;
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE* driver) {
  if (Ended(kDatabaseSource, "GetPackageListHandle")) return EFI_UNSUPPORTED;
  if (driver == NULL) return EFI_INVALID_PARAMETER;
  const PackageList* list = Find(handle);
  if (list == nullptr) return EFI_INVALID_PARAMETER;
  *driver = list->driver;
  return EFI_SUCCESS;
}

// Several packages may share a language, so the search goes on after a matching package that lacks
// the id. The pointer it hands out refers into the list and lasts only as long as the list does.
EFI_STATUS HiiDatabase::Lookup(const PackageList& list, std::string_view language, EFI_STRING_ID id,
                               const std::u16string** string) const {
  std::string wanted = Fold(language);
  bool language_found = false;
  for (const StringPackage& package : list.string_packages) {
    // Whole tags must match, apart from case: "en" does not find a package tagged "en-US".
    if (Fold(package.language) != wanted) continue;
    language_found = true;
    auto it = package.strings.find(id);
    if (it != package.strings.end()) {
      *string = &it->second;
      return EFI_SUCCESS;
    }
  }
  if (!language_found) return EFI_INVALID_LANGUAGE;
  // The string exists, but not in this language.
  for (const StringPackage& package : list.string_packages) {
    if (package.strings.count(id) != 0) return EFI_INVALID_LANGUAGE;
  }
  // Reached only when the language exists and no package of the list has the id. An id present
  // under another language alone has already returned EFI_INVALID_LANGUAGE.
  return EFI_NOT_FOUND;
}

EFI_STATUS HiiDatabase::GetString(const CHAR8* language, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                  EFI_STRING string, UINTN* size, EFI_FONT_INFO** font) {
  if (Ended(kStringSource, "GetString")) return EFI_UNSUPPORTED;
  if (language == NULL || size == NULL || (*size > 0 && string == NULL)) {
    return EFI_INVALID_PARAMETER;
  }
  const PackageList* list = Find(handle);
  if (list == nullptr) return EFI_NOT_FOUND;
  const std::u16string* found = nullptr;
  EFI_STATUS status = Lookup(*list, language, id, &found);
  if (EFI_ERROR(status)) return status;
  // The size is in bytes and includes the NUL, so "Boot" needs (4 + 1) * 2 = 10. It is at least 2,
  // so a query with size 0 and a null buffer returns before the copy.
  UINTN needed = (found->size() + 1) * sizeof(CHAR16);
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // c_str supplies the terminating NUL that needed counts.
  std::memcpy(string, found->c_str(), needed);
  *size = needed;
  // The model keeps no fonts.
  if (font != NULL) *font = NULL;
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetLanguages(EFI_HII_HANDLE handle, CHAR8* languages, UINTN* size) {
  if (Ended(kStringSource, "GetLanguages")) return EFI_UNSUPPORTED;
  if (size == NULL || (*size > 0 && languages == NULL)) return EFI_INVALID_PARAMETER;
  // Checked separately because Languages returns an empty vector both for an unknown handle and
  // for a list without string packages. The second case succeeds here with an empty string.
  if (Find(handle) == nullptr) return EFI_NOT_FOUND;
  std::string joined;
  for (const std::string& language : Languages(handle)) {
    if (!joined.empty()) joined += ';';
    joined += language;
  }
  // For "en-US" and "fr-FR" the text is "en-US;fr-FR", 11 characters, so 12 bytes with the NUL.
  UINTN needed = joined.size() + 1;
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(languages, joined.c_str(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

//
// Host API
//

std::vector<EFI_HII_HANDLE> HiiDatabase::Handles() const {
  // Handles come in the order the lists were published, since new lists are appended and removal
  // keeps the order of the others.
  std::vector<EFI_HII_HANDLE> out;
  for (const auto& list : lists_) out.push_back(list->copy.data());
  return out;
}

std::vector<std::string> HiiDatabase::Languages(EFI_HII_HANDLE handle) const {
  std::vector<std::string> out;
  const PackageList* list = Find(handle);
  if (list == nullptr) return out;
  for (const StringPackage& package : list->string_packages) {
    bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& language) {
      // Packages whose tags differ only in case count as one language, as they do in Lookup. The
      // spelling and position of the first one are kept.
      return Fold(language) == Fold(package.language);
    });
    if (!seen) out.push_back(package.language);
  }
  return out;
}

std::optional<std::u16string> HiiDatabase::String(EFI_HII_HANDLE handle, std::string_view language,
                                                  EFI_STRING_ID id) const {
  const PackageList* list = Find(handle);
  if (list == nullptr) return std::nullopt;
  const std::u16string* found = nullptr;
  // An unknown language and an unknown id both become nullopt here; GetString is the call that
  // tells them apart.
  if (EFI_ERROR(Lookup(*list, language, id, &found))) return std::nullopt;
  // Returns a copy, so the result stays valid after the package list is removed.
  return *found;
}

}  // namespace host::dxe
