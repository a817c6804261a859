// The ACPI tables of the DXE core model: EFI_ACPI_TABLE_PROTOCOL to
// install and remove them, EFI_ACPI_SDT_PROTOCOL to read them back, and
// the RSDP and XSDT that publish them.
//
// Each table is copied into model-owned memory and kept exactly as it was
// installed, except that its checksum is set so the bytes sum to zero (the
// FACS has no checksum and is kept as it is). The XSDT lists the installed
// tables in install order, except the DSDT and the FACS, which the FADT
// points to; the FADT is not rewritten, so its DSDT and FACS addresses
// are the ones its producer filled in.
//
// The RSDP (revision 2, no RSDT) stays at one address for the life of the
// model; the XSDT moves as tables come and go.

#pragma once

#include <IndustryStandard/Acpi.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
#include <Uefi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Tables/TablesInternal.h"

namespace host::dxe {

class AcpiTables {
 public:
  // The versions every table is published for: through the XSDT.
  static constexpr EFI_ACPI_TABLE_VERSION kVersions =
      EFI_ACPI_TABLE_VERSION_2_0 | EFI_ACPI_TABLE_VERSION_3_0 | EFI_ACPI_TABLE_VERSION_4_0 |
      EFI_ACPI_TABLE_VERSION_5_0;
  static constexpr char kOemId[] = "ZEMA  ";
  static constexpr char kOemTableId[] = "ZEMA    ";

  explicit AcpiTables(CoreContext& core);
  ~AcpiTables();
  AcpiTables(const AcpiTables&) = delete;
  AcpiTables& operator=(const AcpiTables&) = delete;

  // The instance EFI_ACPI_SDT_PROTOCOL acts on (its members take no This):
  // the most recently constructed one. std::logic_error when there is none.
  static AcpiTables& Current();
  static AcpiTables* CurrentOrNull();

  EFI_ACPI_TABLE_PROTOCOL* table_protocol() { return &table_protocol_; }
  EFI_ACPI_SDT_PROTOCOL* sdt_protocol() { return &sdt_protocol_; }

  struct Table {
    UINTN key = 0;
    UINT32 signature = 0;
    std::vector<uint8_t> bytes;         // as kept, checksum fixed
    const void* address = nullptr;      // of the model-owned copy
    std::string SignatureText() const;  // "FACP"
  };
  // The installed tables in install order.
  std::vector<Table> Tables() const;

  // For the ACPI 2.0 configuration table.
  const EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER* Rsdp() const;
  const EFI_ACPI_DESCRIPTION_HEADER* Xsdt() const;
  // The table addresses the XSDT lists, in order.
  std::vector<uint64_t> XsdtEntries() const;

 private:
  friend struct AcpiServices;

  struct Installed {
    UINTN key;
    UINT32 signature;
    tables_internal::ModelBuffer bytes;
  };

  static AcpiTables* FromThis(const EFI_ACPI_TABLE_PROTOCOL* This);

  EFI_STATUS Install(const VOID* buffer, UINTN size, UINTN* key);
  EFI_STATUS Uninstall(UINTN key);
  EFI_STATUS GetTable(UINTN index, EFI_ACPI_SDT_HEADER** table, EFI_ACPI_TABLE_VERSION* version,
                      UINTN* key);
  EFI_STATUS RegisterNotify(BOOLEAN add, EFI_ACPI_NOTIFICATION_FN notification);
  EFI_STATUS Unsupported(const char* service);
  bool Ended(const char* service);
  void RebuildXsdt();

  CoreContext& core_;
  EFI_ACPI_TABLE_PROTOCOL table_protocol_;
  EFI_ACPI_SDT_PROTOCOL sdt_protocol_;
  std::vector<Installed> tables_;
  std::vector<EFI_ACPI_NOTIFICATION_FN> notifications_;
  UINTN next_key_ = 1;
  tables_internal::ModelBuffer rsdp_;
  tables_internal::ModelBuffer xsdt_;
  AcpiTables* previous_;
};

}  // namespace host::dxe
