/*
 * Publishes ACPI tables to code under test through two UEFI protocols and lets the host inspect
 * the result. Protocol calls enter the static functions of AcpiServices, which find an AcpiTables
 * instance and forward to its private methods. Installing copies the caller's table into model
 * memory and appends it to tables_; installing and removing both rebuild the XSDT and point the
 * RSDP at it, and installing then calls the registered notifications. The install protocol finds
 * its instance through This, while the read-back protocol has no This and uses the instance in
 * gCurrent. After boot services end, the implemented services record a fault and refuse.
 */
#include "Host/DxeCore/Tables/AcpiTables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace host::dxe {
namespace {

using tables_internal::Hex;
using tables_internal::ModelBuffer;

constexpr const char* kTableSource = "EFI_ACPI_TABLE_PROTOCOL";
constexpr const char* kSdtSource = "EFI_ACPI_SDT_PROTOCOL";
// The FACS is 64 bytes and must be 64-byte aligned.
constexpr UINTN kFacsLength = 64;

// The top of a stack of instances linked through previous_. The constructor pushes and the
// destructor pops, so nested instances have to be destroyed in reverse order of construction.
AcpiTables* gCurrent = nullptr;

// Maps the address of each live instance's table_protocol_ to the instance. A function-local
// static is built on first use, so it does not depend on initialisation order between source
// files.
std::map<const EFI_ACPI_TABLE_PROTOCOL*, AcpiTables*>& Instances() {
  static std::map<const EFI_ACPI_TABLE_PROTOCOL*, AcpiTables*> instances;
  return instances;
}

uint8_t Sum(const uint8_t* bytes, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Sets the byte at checksum_offset so the size bytes sum to zero.
void FixChecksum(uint8_t* bytes, size_t size, size_t checksum_offset) {
  // The old value must not count towards the sum, so it is cleared first. If the other bytes add
  // up to 0x1F0, Sum returns 0xF0 and the checksum becomes 0x10, which brings the total to 0x200,
  // zero in its low byte.
  bytes[checksum_offset] = 0;
  bytes[checksum_offset] = static_cast<uint8_t>(0 - Sum(bytes, size));
}

// Copies the signature in memory order, so the first letter comes from its first byte. Bytes are
// taken as they are, printable or not.
std::string SignatureText(UINT32 signature) {
  std::string text(4, ' ');
  std::memcpy(text.data(), &signature, 4);
  return text;
}

// Decides only what RebuildXsdt lists. An unlisted table is still kept in tables_ and is returned
// by GetTable and Tables.
bool ListedInXsdt(UINT32 signature) {
  return signature != EFI_ACPI_DIFFERENTIATED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE &&
         signature != EFI_ACPI_FIRMWARE_ACPI_CONTROL_STRUCTURE_SIGNATURE;
}

// Tables the system has at most one of.
bool Unique(UINT32 signature) {
  // Any other signature, such as that of an SSDT, can be installed repeatedly, and each copy gets
  // its own key.
  return signature == EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE_SIGNATURE ||
         signature == EFI_ACPI_DIFFERENTIATED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE ||
         signature == EFI_ACPI_FIRMWARE_ACPI_CONTROL_STRUCTURE_SIGNATURE;
}

}  // namespace

// Adapts the plain function pointers of the protocols to member calls. It is a friend of
// AcpiTables because the methods it forwards to are private.
struct AcpiServices {
  static EFI_STATUS EFIAPI InstallAcpiTable(IN EFI_ACPI_TABLE_PROTOCOL* This,
                                            IN VOID* AcpiTableBuffer, IN UINTN AcpiTableBufferSize,
                                            OUT UINTN* TableKey) {
    AcpiTables* tables = AcpiTables::FromThis(This);
    return tables != nullptr ? tables->Install(AcpiTableBuffer, AcpiTableBufferSize, TableKey)
                             : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI UninstallAcpiTable(IN EFI_ACPI_TABLE_PROTOCOL* This, IN UINTN TableKey) {
    AcpiTables* tables = AcpiTables::FromThis(This);
    return tables != nullptr ? tables->Uninstall(TableKey) : EFI_INVALID_PARAMETER;
  }

  static AcpiTables* Sdt() { return AcpiTables::CurrentOrNull(); }

  static EFI_STATUS EFIAPI GetAcpiTable(IN UINTN Index, OUT EFI_ACPI_SDT_HEADER** Table,
                                        OUT EFI_ACPI_TABLE_VERSION* Version, OUT UINTN* TableKey) {
    return Sdt() ? Sdt()->GetTable(Index, Table, Version, TableKey) : EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI RegisterNotify(IN BOOLEAN Register,
                                          IN EFI_ACPI_NOTIFICATION_FN Notification) {
    return Sdt() ? Sdt()->RegisterNotify(Register, Notification) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI Open(IN VOID*, OUT EFI_ACPI_HANDLE*) { return Refuse("Open"); }
  static EFI_STATUS EFIAPI OpenSdt(IN UINTN, OUT EFI_ACPI_HANDLE*) { return Refuse("OpenSdt"); }
  static EFI_STATUS EFIAPI Close(IN EFI_ACPI_HANDLE) { return Refuse("Close"); }
  static EFI_STATUS EFIAPI GetChild(IN EFI_ACPI_HANDLE, IN OUT EFI_ACPI_HANDLE*) {
    return Refuse("GetChild");
  }
  static EFI_STATUS EFIAPI GetOption(IN EFI_ACPI_HANDLE, IN UINTN, OUT EFI_ACPI_DATA_TYPE*,
                                     OUT CONST VOID**, OUT UINTN*) {
    return Refuse("GetOption");
  }
  static EFI_STATUS EFIAPI SetOption(IN EFI_ACPI_HANDLE, IN UINTN, IN CONST VOID*, IN UINTN) {
    return Refuse("SetOption");
  }
  static EFI_STATUS EFIAPI FindPath(IN EFI_ACPI_HANDLE, IN VOID*, OUT EFI_ACPI_HANDLE*) {
    return Refuse("FindPath");
  }

  // With a live instance the call is recorded as a fault there; without one there is nowhere to
  // record it, and only the status tells the caller.
  static EFI_STATUS Refuse(const char* service) {
    return Sdt() ? Sdt()->Unsupported(service) : EFI_UNSUPPORTED;
  }
};

AcpiTables::AcpiTables(CoreContext& core) : core_(core), previous_(gCurrent) {
  table_protocol_ =
      EFI_ACPI_TABLE_PROTOCOL{AcpiServices::InstallAcpiTable, AcpiServices::UninstallAcpiTable};
  sdt_protocol_ = EFI_ACPI_SDT_PROTOCOL{kVersions,
                                        AcpiServices::GetAcpiTable,
                                        AcpiServices::RegisterNotify,
                                        AcpiServices::Open,
                                        AcpiServices::OpenSdt,
                                        AcpiServices::Close,
                                        AcpiServices::GetChild,
                                        AcpiServices::GetOption,
                                        AcpiServices::SetOption,
                                        AcpiServices::FindPath};

  // Allocated once and afterwards changed in place, which is what keeps the RSDP address constant.
  // The last argument asks for the 16-byte alignment ACPI requires of this structure.
  rsdp_ = ModelBuffer(core.machine(), sizeof(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER),
                      "ACPI RSDP", 16);
  if (!rsdp_) throw std::runtime_error("no memory for the RSDP");
  auto* rsdp = reinterpret_cast<EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER*>(rsdp_.data());
  rsdp->Signature = EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_SIGNATURE;
  std::memcpy(rsdp->OemId, kOemId, sizeof(rsdp->OemId));
  rsdp->Revision = EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_REVISION;
  rsdp->RsdtAddress = 0;
  rsdp->Length = sizeof(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER);
  // Has to follow the field assignments above, because it also computes both RSDP checksums over
  // them. With no tables yet it produces an XSDT that is only a header.
  RebuildXsdt();

  // Registration comes last: when the constructor throws, the destructor does not run, and an
  // earlier entry would be left pointing at a dead object.
  Instances()[&table_protocol_] = this;
  gCurrent = this;
}

AcpiTables::~AcpiTables() {
  Instances().erase(&table_protocol_);
  gCurrent = previous_;
}

AcpiTables& AcpiTables::Current() {
  if (gCurrent == nullptr) throw std::logic_error("no ACPI tables");
  return *gCurrent;
}

AcpiTables* AcpiTables::CurrentOrNull() { return gCurrent; }

// Looks This up by address and does not dereference it, so a wrong pointer ends in a recorded
// fault and a null result. The fault goes to the current machine because no instance, and so no
// core_, is known here.
AcpiTables* AcpiTables::FromThis(const EFI_ACPI_TABLE_PROTOCOL* This) {
  auto it = Instances().find(This);
  if (it != Instances().end()) return it->second;
  if (Machine* machine = Machine::CurrentOrNull()) {
    Fault fault;
    fault.kind = FaultKind::kService;
    fault.source = kTableSource;
    fault.detail = "This " + Hex(reinterpret_cast<uint64_t>(This)) + " is no ACPI table protocol";
    machine->faults().Record(std::move(fault));
  }
  return nullptr;
}

// Guard called first by the implemented services. It returns true, with the fault already
// recorded, when the caller must give up with EFI_UNSUPPORTED.
bool AcpiTables::Ended(const char* service) {
  if (!core_.BootServicesEnded()) return false;
  core_.RecordFault(FaultKind::kService, kTableSource,
                    std::string(service) + " after ExitBootServices");
  return true;
}

EFI_STATUS AcpiTables::Install(const VOID* buffer, UINTN size, UINTN* key) {
  if (Ended("InstallAcpiTable")) return EFI_UNSUPPORTED;
  if (buffer == NULL || key == NULL) return EFI_INVALID_PARAMETER;
  // Signature and Length must be readable before the checks that depend on them. The header is
  // copied out because the caller's buffer may have any alignment.
  if (size < sizeof(EFI_ACPI_COMMON_HEADER)) return EFI_INVALID_PARAMETER;
  EFI_ACPI_COMMON_HEADER header;
  std::memcpy(&header, buffer, sizeof(header));
  bool facs = header.Signature == EFI_ACPI_FIRMWARE_ACPI_CONTROL_STRUCTURE_SIGNATURE;
  UINTN least = facs ? kFacsLength : sizeof(EFI_ACPI_DESCRIPTION_HEADER);
  // The buffer may be larger than the table but not smaller. With Length 76, a 100-byte buffer is
  // accepted and 76 bytes are kept, while a 60-byte buffer is refused.
  if (size < least || header.Length < least || size < header.Length) {
    return EFI_INVALID_PARAMETER;
  }
  if (header.Signature == EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE ||
      header.Signature == EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_TABLE_SIGNATURE) {
    core_.RecordFault(FaultKind::kService, kTableSource,
                      "InstallAcpiTable of an " + SignatureText(header.Signature) +
                          ": the core builds the root tables");
    return EFI_INVALID_PARAMETER;
  }
  // Compares only with tables installed now, so after Uninstall a table with the same signature is
  // accepted again.
  if (Unique(header.Signature)) {
    for (const Installed& table : tables_) {
      if (table.signature == header.Signature) return EFI_ACCESS_DENIED;
    }
  }

  ModelBuffer copy(core_.machine(), header.Length, "ACPI " + SignatureText(header.Signature),
                   facs ? 64 : 8);
  if (!copy) return EFI_OUT_OF_RESOURCES;
  std::memcpy(copy.data(), buffer, header.Length);
  // In a FACS the offset of Checksum falls inside the hardware signature, so a checksum written
  // there would damage the table.
  if (!facs) {
    FixChecksum(copy.data(), header.Length, OFFSET_OF(EFI_ACPI_DESCRIPTION_HEADER, Checksum));
  }
  // Keys count up from 1 and removal does not give them back, so a key kept after Uninstall does
  // not come to mean a newer table.
  UINTN new_key = next_key_++;
  // Taken before copy is moved into tables_. The notifications below get this pointer, so it
  // relies on the move leaving the buffer's memory in place.
  auto* table = reinterpret_cast<EFI_ACPI_SDT_HEADER*>(copy.data());
  tables_.push_back(Installed{new_key, header.Signature, std::move(copy)});
  // The XSDT and the caller's key are updated before the notifications run, so a callback that
  // reads the tables back finds the new one.
  RebuildXsdt();
  *key = new_key;

  // A notification may register or remove others.
  std::vector<EFI_ACPI_NOTIFICATION_FN> notifications = notifications_;
  for (EFI_ACPI_NOTIFICATION_FN notification : notifications) {
    notification(table, kVersions, new_key);
  }
  return EFI_SUCCESS;
}

EFI_STATUS AcpiTables::Uninstall(UINTN key) {
  if (Ended("UninstallAcpiTable")) return EFI_UNSUPPORTED;
  auto it = std::find_if(tables_.begin(), tables_.end(),
                         [key](const Installed& table) { return table.key == key; });
  if (it == tables_.end()) return EFI_NOT_FOUND;
  // Later tables move down one index, but their keys stay the same. No notification is sent for a
  // removal.
  tables_.erase(it);
  RebuildXsdt();
  return EFI_SUCCESS;
}

EFI_STATUS AcpiTables::GetTable(UINTN index, EFI_ACPI_SDT_HEADER** table,
                                EFI_ACPI_TABLE_VERSION* version, UINTN* key) {
  if (Ended("GetAcpiTable")) return EFI_UNSUPPORTED;
  if (table == NULL || version == NULL || key == NULL) return EFI_INVALID_PARAMETER;
  // Callers enumerate by counting up from 0 until EFI_NOT_FOUND. The index is a position in
  // install order, and a removal during the walk shifts what follows.
  if (index >= tables_.size()) return EFI_NOT_FOUND;
  const Installed& installed = tables_[index];
  *table = reinterpret_cast<EFI_ACPI_SDT_HEADER*>(installed.bytes.data());
  *version = kVersions;
  *key = installed.key;
  return EFI_SUCCESS;
}

EFI_STATUS AcpiTables::RegisterNotify(BOOLEAN add, EFI_ACPI_NOTIFICATION_FN notification) {
  if (Ended("RegisterNotify")) return EFI_UNSUPPORTED;
  if (notification == NULL) return EFI_INVALID_PARAMETER;
  auto it = std::find(notifications_.begin(), notifications_.end(), notification);
  if (add) {
    // Registering the same function twice leaves one entry, so it is called once per install and
    // one removal is enough. Tables installed earlier are not reported to it.
    if (it == notifications_.end()) notifications_.push_back(notification);
    return EFI_SUCCESS;
  }
  if (it == notifications_.end()) return EFI_INVALID_PARAMETER;
  notifications_.erase(it);
  return EFI_SUCCESS;
}

EFI_STATUS AcpiTables::Unsupported(const char* service) {
  core_.RecordFault(FaultKind::kUnsupported, kSdtSource,
                    std::string(service) + ": the model does not parse AML");
  return EFI_UNSUPPORTED;
}

// Builds a complete new XSDT in its own buffer, then switches the RSDP to it, and only then lets
// go of the old one. Both root structures therefore depend on tables_ being up to date before the
// call.
void AcpiTables::RebuildXsdt() {
  std::vector<uint64_t> entries;
  for (const Installed& table : tables_) {
    if (ListedInXsdt(table.signature)) entries.push_back(table.bytes.address());
  }
  // The header is 36 bytes and each entry 8, so three listed tables give 36 + 24 = 60 bytes.
  UINTN length = sizeof(EFI_ACPI_DESCRIPTION_HEADER) + entries.size() * sizeof(uint64_t);
  ModelBuffer xsdt(core_.machine(), length, "ACPI XSDT", 8);
  if (!xsdt) {
    core_.RecordFault(FaultKind::kService, kTableSource, "no memory for the XSDT");
    return;
  }
  EFI_ACPI_DESCRIPTION_HEADER header{};
  header.Signature = EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE;
  header.Length = static_cast<UINT32>(length);
  header.Revision = EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_REVISION;
  std::memcpy(header.OemId, kOemId, sizeof(header.OemId));
  std::memcpy(&header.OemTableId, kOemTableId, sizeof(header.OemTableId));
  header.OemRevision = 1;
  header.CreatorId = SIGNATURE_32('Z', 'E', 'M', 'A');
  header.CreatorRevision = 1;
  std::memcpy(xsdt.data(), &header, sizeof(header));
  if (!entries.empty()) {
    // Copied as bytes because the entries begin at offset 36, which is not a multiple of 8.
    std::memcpy(xsdt.data() + sizeof(header), entries.data(), entries.size() * sizeof(uint64_t));
  }
  FixChecksum(xsdt.data(), length, OFFSET_OF(EFI_ACPI_DESCRIPTION_HEADER, Checksum));

  auto* rsdp = reinterpret_cast<EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER*>(rsdp_.data());
  rsdp->XsdtAddress = xsdt.address();
  // The first checksum covers only the 20 bytes of the ACPI 1.0 layout. It must be set before the
  // extended one, whose range is the whole structure and includes this byte.
  FixChecksum(rsdp_.data(), EFI_ACPI_1_0_ROOT_SYSTEM_DESCRIPTION_POINTER_LENGTH,
              OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, Checksum));
  FixChecksum(rsdp_.data(), sizeof(*rsdp),
              OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, ExtendedChecksum));
  // Replaces the previous buffer last, when the RSDP no longer refers to it. Pointers obtained
  // earlier from Xsdt must be fetched again.
  xsdt_ = std::move(xsdt);
}

//
// Host API
//

std::string AcpiTables::Table::SignatureText() const { return host::dxe::SignatureText(signature); }

std::vector<AcpiTables::Table> AcpiTables::Tables() const {
  std::vector<Table> out;
  for (const Installed& installed : tables_) {
    Table table;
    table.key = installed.key;
    table.signature = installed.signature;
    // The bytes are a snapshot that outlives a removal, whereas address below refers to the
    // model's own copy.
    table.bytes.assign(installed.bytes.data(), installed.bytes.data() + installed.bytes.size());
    table.address = installed.bytes.data();
    out.push_back(std::move(table));
  }
  return out;
}

const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER* AcpiTables::Rsdp() const {
  return reinterpret_cast<const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER*>(rsdp_.data());
}

const EFI_ACPI_DESCRIPTION_HEADER* AcpiTables::Xsdt() const {
  return reinterpret_cast<const EFI_ACPI_DESCRIPTION_HEADER*>(xsdt_.data());
}

std::vector<uint64_t> AcpiTables::XsdtEntries() const {
  const auto* header = Xsdt();
  // Derived from the header alone: a Length of 60 gives (60 - 36) / 8 = 3 entries.
  size_t count = (header->Length - sizeof(EFI_ACPI_DESCRIPTION_HEADER)) / sizeof(uint64_t);
  std::vector<uint64_t> entries(count);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count != 0) {
    std::memcpy(entries.data(), xsdt_.data() + sizeof(EFI_ACPI_DESCRIPTION_HEADER),
                count * sizeof(uint64_t));
  }
  return entries;
}

}  // namespace host::dxe
