// The HII database of the DXE core model: the package lists drivers
// publish (EFI_HII_DATABASE_PROTOCOL) and the strings of their string
// packages (EFI_HII_STRING_PROTOCOL).
//
// A package list is copied into model-owned memory; its EFI_HII_HANDLE is
// the address of the copy. String packages are parsed when the list is
// published, block by block within the package's length, and a list with a
// malformed package is refused. Forms, fonts, images and the other package
// types are kept but not read. Languages match exactly after ASCII case
// folding: "en-US" finds "EN-us" and nothing else.

#pragma once

#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>
#include <Uefi.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Tables/TablesInternal.h"

namespace host::dxe {

class HiiDatabase {
 public:
  explicit HiiDatabase(CoreContext& core);
  ~HiiDatabase();
  HiiDatabase(const HiiDatabase&) = delete;
  HiiDatabase& operator=(const HiiDatabase&) = delete;

  EFI_HII_DATABASE_PROTOCOL* database_protocol() { return &database_.protocol; }
  EFI_HII_STRING_PROTOCOL* string_protocol() { return &string_.protocol; }

  // The published package lists in publishing order.
  std::vector<EFI_HII_HANDLE> Handles() const;
  // The languages of a list's string packages, in package order.
  std::vector<std::string> Languages(EFI_HII_HANDLE handle) const;
  // A string as GetString finds it; nullopt when there is none.
  std::optional<std::u16string> String(EFI_HII_HANDLE handle, std::string_view language,
                                       EFI_STRING_ID id) const;

 private:
  friend struct HiiServices;

  // The protocol records: the EFI structure first, so This leads back to
  // the database.
  struct DatabaseRecord {
    EFI_HII_DATABASE_PROTOCOL protocol;
    HiiDatabase* owner;
  };
  struct StringRecord {
    EFI_HII_STRING_PROTOCOL protocol;
    HiiDatabase* owner;
  };

  struct StringPackage {
    std::string language;
    std::map<EFI_STRING_ID, std::u16string> strings;
  };
  struct PackageList {
    tables_internal::ModelBuffer copy;
    EFI_GUID guid;
    EFI_HANDLE driver;
    std::vector<UINT8> package_types;
    std::vector<EFI_GUID> guid_packages;  // of the EFI_HII_PACKAGE_TYPE_GUID packages
    std::vector<StringPackage> string_packages;
  };

  static HiiDatabase* FromThis(const EFI_HII_DATABASE_PROTOCOL* This);
  static HiiDatabase* FromThis(const EFI_HII_STRING_PROTOCOL* This);

  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver,
                            EFI_HII_HANDLE* handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  EFI_STATUS ListPackageLists(UINT8 type, const EFI_GUID* guid, UINTN* length,
                              EFI_HII_HANDLE* handles);
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE* driver);
  EFI_STATUS GetString(const CHAR8* language, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                       EFI_STRING string, UINTN* size, EFI_FONT_INFO** font);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE handle, CHAR8* languages, UINTN* size);
  EFI_STATUS Unsupported(const char* protocol, const char* service);
  bool Ended(const char* protocol, const char* service);

  const PackageList* Find(EFI_HII_HANDLE handle) const;
  // The string and the status GetString returns for it.
  EFI_STATUS Lookup(const PackageList& list, std::string_view language, EFI_STRING_ID id,
                    const std::u16string** string) const;

  CoreContext& core_;
  DatabaseRecord database_;
  StringRecord string_;
  std::vector<std::unique_ptr<PackageList>> lists_;
};

}  // namespace host::dxe
