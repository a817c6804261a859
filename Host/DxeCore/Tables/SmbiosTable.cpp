/*
 * Keeps SMBIOS records in machine memory, serves them to firmware through the EFI_SMBIOS_PROTOCOL
 * services and packs them into a structure table. A service call enters through a static function,
 * which looks its protocol pointer up in a process-wide map to find the store and goes on to the
 * member of the same name. Add, UpdateString and Remove change the record list and then call
 * Refresh, which does nothing until EntryPoint has published a table and from then on rebuilds it.
 * Records, StructureTable and Blob give host code copies built from the same list.
 */
#include "Host/DxeCore/Tables/SmbiosTable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace host::dxe {
namespace {

using tables_internal::Hex;
using tables_internal::ModelBuffer;

constexpr const char* kSource = "EFI_SMBIOS_PROTOCOL";

// Maps the address of a store's protocol_ member to the store. The constructor enters it and the
// destructor erases it, so a hit means the store is alive.
std::map<const EFI_SMBIOS_PROTOCOL*, SmbiosTable*>& Instances() {
  static std::map<const EFI_SMBIOS_PROTOCOL*, SmbiosTable*> instances;
  return instances;
}

// The size of the record at bytes, formatted area and string set: up to
// and including the double NUL that ends the strings. 0 when the header is
// short or the strings run past limit bytes.
size_t RecordSize(const uint8_t* bytes, size_t limit) {
  size_t length = bytes[1];
  if (length < sizeof(SMBIOS_STRUCTURE)) return 0;
  // The scan starts after the formatted area, whose own zero bytes must not count as the end. With
  // length 4 and the string "AB", the NULs are at 6 and 7 and the size is 8.
  for (size_t i = length; i + 1 < limit; i++) {
    if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
  }
  return 0;
}

// The strings of a record of the given size.
std::vector<std::string> StringsOf(const uint8_t* bytes, size_t size) {
  std::vector<std::string> strings;
  size_t i = bytes[1];
  // A record without strings ends in two NULs right after the formatted area.
  if (i + 2 == size) return strings;
  // The last byte is the NUL that closes the set, so the walk stops there. With length 4 and size
  // 8, "AB" is read from 4, i becomes 7, and 7 + 1 < 8 fails.
  while (i + 1 < size) {
    size_t end = i;
    while (end < size && bytes[end] != 0) end++;
    strings.emplace_back(reinterpret_cast<const char*>(bytes + i), end - i);
    i = end + 1;
  }
  return strings;
}

}  // namespace

// The C entry points of the protocol. They carry no state of their own: an unknown This gives
// EFI_INVALID_PARAMETER, and the other checks are left to the member functions.
struct SmbiosServices {
  static EFI_STATUS EFIAPI Add(IN CONST EFI_SMBIOS_PROTOCOL* This,
                               IN EFI_HANDLE ProducerHandle OPTIONAL,
                               IN OUT EFI_SMBIOS_HANDLE* SmbiosHandle,
                               IN EFI_SMBIOS_TABLE_HEADER* Record) {
    SmbiosTable* table = SmbiosTable::FromThis(This);
    return table != nullptr ? table->Add(ProducerHandle, SmbiosHandle, Record)
                            : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI UpdateString(IN CONST EFI_SMBIOS_PROTOCOL* This,
                                        IN EFI_SMBIOS_HANDLE* SmbiosHandle, IN UINTN* StringNumber,
                                        IN CHAR8* String) {
    SmbiosTable* table = SmbiosTable::FromThis(This);
    return table != nullptr ? table->UpdateString(SmbiosHandle, StringNumber, String)
                            : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI Remove(IN CONST EFI_SMBIOS_PROTOCOL* This,
                                  IN EFI_SMBIOS_HANDLE SmbiosHandle) {
    SmbiosTable* table = SmbiosTable::FromThis(This);
    return table != nullptr ? table->Remove(SmbiosHandle) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI GetNext(IN CONST EFI_SMBIOS_PROTOCOL* This,
                                   IN OUT EFI_SMBIOS_HANDLE* SmbiosHandle,
                                   IN EFI_SMBIOS_TYPE* Type OPTIONAL,
                                   OUT EFI_SMBIOS_TABLE_HEADER** Record,
                                   OUT EFI_HANDLE* ProducerHandle OPTIONAL) {
    SmbiosTable* table = SmbiosTable::FromThis(This);
    return table != nullptr ? table->GetNext(SmbiosHandle, Type, Record, ProducerHandle)
                            : EFI_INVALID_PARAMETER;
  }
};

// The map is keyed by the address of protocol_, so the object must stay where it was built; the
// deleted copy operations ensure that.
SmbiosTable::SmbiosTable(CoreContext& core) : core_(core) {
  protocol_ = EFI_SMBIOS_PROTOCOL{SmbiosServices::Add,    SmbiosServices::UpdateString,
                                  SmbiosServices::Remove, SmbiosServices::GetNext,
                                  kMajorVersion,          kMinorVersion};
  Instances()[&protocol_] = this;
}

SmbiosTable::~SmbiosTable() { Instances().erase(&protocol_); }

// Compares This as a key and does not read through it, so a pointer to a destroyed store is
// reported rather than followed.
SmbiosTable* SmbiosTable::FromThis(const EFI_SMBIOS_PROTOCOL* This) {
  auto it = Instances().find(This);
  if (it != Instances().end()) return it->second;
  // Without a live instance there is no core to report to but the
  // current machine's.
  if (Machine* machine = Machine::CurrentOrNull()) {
    Fault fault;
    fault.kind = FaultKind::kService;
    fault.source = kSource;
    fault.detail = "This " + Hex(reinterpret_cast<uint64_t>(This)) + " is no SMBIOS protocol";
    machine->faults().Record(std::move(fault));
  }
  return nullptr;
}

// The gate at the top of each service: true, with a fault naming the service, once boot services
// have ended. The callers then return EFI_UNSUPPORTED before looking at their arguments.
bool SmbiosTable::Ended(const char* service) {
  if (!core_.BootServicesEnded()) return false;
  core_.RecordFault(FaultKind::kService, kSource, std::string(service) + " after ExitBootServices");
  return true;
}

// Matches the handle kept beside the record, not the one in its bytes, which a driver can edit
// through the pointer from GetNext. Returns end() when there is none.
std::vector<SmbiosTable::Stored>::iterator SmbiosTable::FindRecord(EFI_SMBIOS_HANDLE handle) {
  return std::find_if(records_.begin(), records_.end(),
                      [handle](const Stored& stored) { return stored.handle == handle; });
}

bool SmbiosTable::InUse(EFI_SMBIOS_HANDLE handle) const {
  for (const Stored& stored : records_) {
    if (stored.handle == handle) return true;
  }
  return false;
}

EFI_SMBIOS_HANDLE SmbiosTable::FreeHandle() const {
  // Searching from 0 reuses the handles of removed records: with 0, 1 and 3 taken, the answer is
  // 2. The reserved range is left out.
  for (uint32_t handle = 0; handle < SMBIOS_HANDLE_RESERVED_BEGIN; handle++) {
    if (!InUse(static_cast<EFI_SMBIOS_HANDLE>(handle))) {
      return static_cast<EFI_SMBIOS_HANDLE>(handle);
    }
  }
  return SMBIOS_HANDLE_PI_RESERVED;
}

EFI_STATUS SmbiosTable::Add(EFI_HANDLE producer, EFI_SMBIOS_HANDLE* handle,
                            const EFI_SMBIOS_TABLE_HEADER* record) {
  if (Ended("Add")) return EFI_UNSUPPORTED;
  if (handle == NULL || record == NULL) return EFI_INVALID_PARAMETER;
  // The service is given no length, so the size has to come from the record's own contents.
  size_t size = RecordSize(reinterpret_cast<const uint8_t*>(record), kMaxRecordSize);
  if (size == 0) {
    core_.RecordFault(
        FaultKind::kService, kSource,
        "Add of a type " + std::to_string(record->Type) + " record " +
            (record->Length < sizeof(SMBIOS_STRUCTURE) ? "shorter than its header"
                                                       : "whose strings do not end within 64 KiB"));
    return EFI_INVALID_PARAMETER;
  }

  EFI_SMBIOS_HANDLE assigned = *handle;
  // SMBIOS_HANDLE_PI_RESERVED on input asks the store to choose. Another value is the caller's own
  // choice and must be outside the reserved range and not yet taken.
  if (assigned == SMBIOS_HANDLE_PI_RESERVED) {
    assigned = FreeHandle();
    if (assigned == SMBIOS_HANDLE_PI_RESERVED) return EFI_OUT_OF_RESOURCES;
  } else if (assigned >= SMBIOS_HANDLE_RESERVED_BEGIN) {
    core_.RecordFault(FaultKind::kService, kSource,
                      "Add with the reserved handle " + Hex(assigned));
    return EFI_INVALID_PARAMETER;
  } else if (InUse(assigned)) {
    return EFI_ALREADY_STARTED;
  }

  ModelBuffer copy(core_.machine(), size,
                   "SMBIOS type " + std::to_string(record->Type) + " record");
  if (!copy) return EFI_OUT_OF_RESOURCES;
  std::memcpy(copy.data(), record, size);
  // The handle in the caller's header is ignored; the copy gets the assigned one, so that the
  // structure table agrees with the store. The caller's record is not changed.
  reinterpret_cast<SMBIOS_STRUCTURE*>(copy.data())->Handle = assigned;
  records_.push_back(Stored{assigned, producer, std::move(copy)});
  *handle = assigned;
  // Runs after the record is in the list, since the new table is built from the list.
  Refresh();
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::UpdateString(const EFI_SMBIOS_HANDLE* handle, const UINTN* number,
                                     const CHAR8* string) {
  if (Ended("UpdateString")) return EFI_UNSUPPORTED;
  if (handle == NULL || number == NULL || string == NULL) return EFI_INVALID_PARAMETER;
  auto it = FindRecord(*handle);
  if (it == records_.end()) return EFI_INVALID_PARAMETER;

  const uint8_t* old = it->bytes.data();
  std::vector<std::string> strings = StringsOf(old, it->bytes.size());
  // Strings count from 1, so 0 and numbers past the last string are refused. Past this check the
  // set has at least one string.
  if (*number == 0 || *number > strings.size()) return EFI_NOT_FOUND;

  size_t length = 0;
  while (length < kMaxRecordSize && string[length] != '\0') length++;
  if (length == kMaxRecordSize) return EFI_UNSUPPORTED;
  if (length == 0) {
    // An empty string would end the string set early.
    core_.RecordFault(FaultKind::kService, kSource,
                      "UpdateString of string " + std::to_string(*number) + " of handle " +
                          Hex(*handle) + " with an empty string");
    return EFI_INVALID_PARAMETER;
  }
  strings[*number - 1].assign(string, length);

  // Lays the record out again: the formatted area as it was, each string with its NUL, then one
  // more NUL. Changing "AB" to "XYZ" in a record with length 4 gives 4 + 4 + 1 = 9 bytes.
  std::vector<uint8_t> rebuilt(old, old + old[1]);
  for (const std::string& text : strings) {
    rebuilt.insert(rebuilt.end(), text.begin(), text.end());
    rebuilt.push_back(0);
  }
  rebuilt.push_back(0);
  if (rebuilt.size() > kMaxRecordSize) return EFI_UNSUPPORTED;

  ModelBuffer copy(core_.machine(), rebuilt.size(),
                   "SMBIOS type " + std::to_string(old[0]) + " record");
  if (!copy) return EFI_OUT_OF_RESOURCES;
  std::memcpy(copy.data(), rebuilt.data(), rebuilt.size());
  // Frees the old buffer, so old and pointers that GetNext gave out for this record are dead from
  // here on. The record keeps its handle and its place in the order.
  it->bytes = std::move(copy);
  Refresh();
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::Remove(EFI_SMBIOS_HANDLE handle) {
  if (Ended("Remove")) return EFI_UNSUPPORTED;
  auto it = FindRecord(handle);
  if (it == records_.end()) return EFI_INVALID_PARAMETER;
  // Later entries move down in the vector, but their buffers stay put, so pointers from GetNext to
  // the other records remain valid.
  records_.erase(it);
  Refresh();
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::GetNext(EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_TYPE* type,
                                EFI_SMBIOS_TABLE_HEADER** record, EFI_HANDLE* producer) {
  if (Ended("GetNext")) return EFI_UNSUPPORTED;
  if (handle == NULL || record == NULL) return EFI_INVALID_PARAMETER;
  auto it = records_.begin();
  // The reserved handle starts a walk at the first record; another handle goes on after its
  // record. A handle that is not found, such as one removed during the walk, ends it.
  if (*handle != SMBIOS_HANDLE_PI_RESERVED) {
    it = FindRecord(*handle);
    if (it != records_.end()) ++it;
  }
  for (; it != records_.end(); ++it) {
    // The type is read from the live bytes. With types 1, 4, 1 and a filter of 1, the walk gives
    // the first and third records.
    if (type == NULL || it->bytes.data()[0] == *type) {
      *handle = it->handle;
      *record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(it->bytes.data());
      if (producer != NULL) *producer = it->producer;
      return EFI_SUCCESS;
    }
  }
  *handle = SMBIOS_HANDLE_PI_RESERVED;
  return EFI_NOT_FOUND;
}

//
// Host API
//

std::vector<std::string> SmbiosTable::Record::Strings() const {
  return StringsOf(bytes.data(), bytes.size());
}

// The handle and producer come from the store and the type from the bytes. The copies stay usable
// after the records change or go.
std::vector<SmbiosTable::Record> SmbiosTable::Records() const {
  std::vector<Record> out;
  for (const Stored& stored : records_) {
    Record record;
    record.handle = stored.handle;
    record.type = stored.bytes.data()[0];
    record.producer = stored.producer;
    record.bytes.assign(stored.bytes.data(), stored.bytes.data() + stored.bytes.size());
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<uint8_t> SmbiosTable::StructureTable() const {
  std::vector<uint8_t> table;
  const Stored* end = nullptr;
  for (const Stored& stored : records_) {
    // End-of-table records are held back wherever they were added, and those after the first are
    // dropped: 127(a), 1, 127(b) becomes 1, 127(a).
    if (stored.bytes.data()[0] == EFI_SMBIOS_TYPE_END_OF_TABLE) {
      if (end == nullptr) end = &stored;
      continue;
    }
    table.insert(table.end(), stored.bytes.data(), stored.bytes.data() + stored.bytes.size());
  }
  if (end != nullptr) {
    table.insert(table.end(), end->bytes.data(), end->bytes.data() + end->bytes.size());
  } else {
    // This handle is not entered in the store, so a later Add may take it; the next build then
    // picks another.
    EFI_SMBIOS_HANDLE handle = FreeHandle();
    // A bare header with the handle low byte first, then the two NULs of an empty string set.
    const uint8_t record[] = {EFI_SMBIOS_TYPE_END_OF_TABLE,
                              sizeof(SMBIOS_TABLE_TYPE127),
                              static_cast<uint8_t>(handle),
                              static_cast<uint8_t>(handle >> 8),
                              0,
                              0};
    table.insert(table.end(), record, record + sizeof(record));
  }
  return table;
}

namespace {

SMBIOS_TABLE_3_0_ENTRY_POINT MakeEntryPoint(uint64_t table_address, size_t table_size) {
  SMBIOS_TABLE_3_0_ENTRY_POINT entry{};
  std::memcpy(entry.AnchorString, "_SM3_", 5);
  entry.EntryPointLength = sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT);
  entry.MajorVersion = SmbiosTable::kMajorVersion;
  entry.MinorVersion = SmbiosTable::kMinorVersion;
  entry.DocRev = SmbiosTable::kDocRev;
  entry.EntryPointRevision = SMBIOS_3_0_ENTRY_POINT_REVISION;
  entry.TableMaximumSize = static_cast<UINT32>(table_size);
  entry.TableAddress = table_address;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
  // The checksum field is still zero while summing, so storing the negated sum makes the whole
  // structure add up to 0 modulo 256: a sum of 0x35 gives 0xCB.
  uint8_t sum = 0;
  for (size_t i = 0; i < sizeof(entry); i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  entry.EntryPointStructureChecksum = static_cast<uint8_t>(0 - sum);
  return entry;
}

}  // namespace

std::vector<uint8_t> SmbiosTable::Blob() const {
  std::vector<uint8_t> table = StructureTable();
  std::vector<uint8_t> blob(kBlobTableOffset + table.size(), 0);
  // The address is an offset into the blob here, not a memory address. The bytes between the entry
  // point and the table stay zero.
  SMBIOS_TABLE_3_0_ENTRY_POINT entry = MakeEntryPoint(kBlobTableOffset, table.size());
  std::memcpy(blob.data(), &entry, sizeof(entry));
  std::memcpy(blob.data() + kBlobTableOffset, table.data(), table.size());
  return blob;
}

const SMBIOS_TABLE_3_0_ENTRY_POINT* SmbiosTable::EntryPoint() {
  if (!entry_point_) {
    entry_point_ = ModelBuffer(core_.machine(), sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT),
                               "SMBIOS 3 entry point", 16);
    if (!entry_point_) throw std::runtime_error("no memory for the SMBIOS entry point");
  }
  // Must be set before the call, because Refresh returns at once while it is false.
  published_ = true;
  Refresh();
  return reinterpret_cast<const SMBIOS_TABLE_3_0_ENTRY_POINT*>(entry_point_.data());
}

// Builds the new table beside the old one. When memory runs out, a fault is recorded and the
// previous table and entry point stay as they were.
void SmbiosTable::Refresh() {
  if (!published_) return;
  std::vector<uint8_t> table = StructureTable();
  ModelBuffer copy(core_.machine(), table.size(), "SMBIOS structure table", 16);
  if (!copy) {
    core_.RecordFault(FaultKind::kService, kSource, "no memory for the SMBIOS structure table");
    return;
  }
  std::memcpy(copy.data(), table.data(), table.size());
  SMBIOS_TABLE_3_0_ENTRY_POINT entry = MakeEntryPoint(copy.address(), table.size());
  // The entry point is switched to the new table before the move below frees the old one, so it
  // does not point to freed memory. The address must also be read first, as the move empties copy.
  std::memcpy(entry_point_.data(), &entry, sizeof(entry));
  table_ = std::move(copy);
}

}  // namespace host::dxe
