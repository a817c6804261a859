// The SMBIOS store of the DXE core model: the records drivers add through
// EFI_SMBIOS_PROTOCOL, and the structure table built from them.
//
// Records are kept in the order they were added, in model-owned memory
// (GetNext hands out pointers to them). The structure table is the records
// in that order followed by one end-of-table record (type 127): the first
// one a driver added, or one the store makes with a free handle.

#pragma once

#include <IndustryStandard/SmBios.h>
#include <Protocol/Smbios.h>
#include <Uefi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Tables/TablesInternal.h"

namespace host::dxe {

class SmbiosTable {
 public:
  static constexpr UINT8 kMajorVersion = 3;
  static constexpr UINT8 kMinorVersion = 4;
  static constexpr UINT8 kDocRev = 0;
  // The largest record Add takes, formatted area and strings together;
  // a record whose string set does not end within it is malformed.
  static constexpr size_t kMaxRecordSize = 64 * 1024;
  // Where Blob() puts the structure table.
  static constexpr size_t kBlobTableOffset = 0x20;

  explicit SmbiosTable(CoreContext& core);
  ~SmbiosTable();
  SmbiosTable(const SmbiosTable&) = delete;
  SmbiosTable& operator=(const SmbiosTable&) = delete;

  EFI_SMBIOS_PROTOCOL* protocol() { return &protocol_; }

  struct Record {
    EFI_SMBIOS_HANDLE handle = 0;
    UINT8 type = 0;
    EFI_HANDLE producer = nullptr;
    std::vector<uint8_t> bytes;  // formatted area and string set
    // The strings, numbered from 1 in the record (Strings()[0] is string 1).
    std::vector<std::string> Strings() const;
  };
  // The records as they are now, in the order they were added.
  std::vector<Record> Records() const;

  // The structure table: every record, then the end-of-table record.
  std::vector<uint8_t> StructureTable() const;
  // What `dmidecode --from-dump` reads: an SMBIOS 3 entry point at offset 0
  // whose table address is kBlobTableOffset, and the structure table there.
  std::vector<uint8_t> Blob() const;
  // An entry point and structure table in model-owned memory, for the
  // SMBIOS 3 configuration table. Once asked for, they follow every change
  // made through the protocol; the entry point stays where it is, the
  // table moves. Calling it again rebuilds the table from the records as
  // they are (drivers may have edited them in place).
  const SMBIOS_TABLE_3_0_ENTRY_POINT* EntryPoint();

 private:
  friend struct SmbiosServices;

  struct Stored {
    EFI_SMBIOS_HANDLE handle;
    EFI_HANDLE producer;
    tables_internal::ModelBuffer bytes;
  };

  static SmbiosTable* FromThis(const EFI_SMBIOS_PROTOCOL* This);

  EFI_STATUS Add(EFI_HANDLE producer, EFI_SMBIOS_HANDLE* handle,
                 const EFI_SMBIOS_TABLE_HEADER* record);
  EFI_STATUS UpdateString(const EFI_SMBIOS_HANDLE* handle, const UINTN* number,
                          const CHAR8* string);
  EFI_STATUS Remove(EFI_SMBIOS_HANDLE handle);
  EFI_STATUS GetNext(EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_TYPE* type,
                     EFI_SMBIOS_TABLE_HEADER** record, EFI_HANDLE* producer);
  bool Ended(const char* service);

  std::vector<Stored>::iterator FindRecord(EFI_SMBIOS_HANDLE handle);
  bool InUse(EFI_SMBIOS_HANDLE handle) const;
  // The lowest handle no record has, or SMBIOS_HANDLE_PI_RESERVED.
  EFI_SMBIOS_HANDLE FreeHandle() const;
  void Refresh();

  CoreContext& core_;
  EFI_SMBIOS_PROTOCOL protocol_;
  std::vector<Stored> records_;
  bool published_ = false;
  tables_internal::ModelBuffer entry_point_;
  tables_internal::ModelBuffer table_;
};

}  // namespace host::dxe
