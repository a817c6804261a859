// The variable store at power-on and the variable accesses that fail on
// purpose. Board sections "variables" (a list of { "name", "guid",
// "attributes", data }, or "builtInDefaults": true in place of data for
// OemConfig and OemConfig1, or "certificates": [ data, ... ] in place of
// data for a certificate store, one signature list per certificate
// (SignatureLists.h); put in the store before the first boot, later
// boots see what firmware wrote; a later entry for the same name and GUID
// replaces an earlier one) and "variableFaults" (a list of { "name",
// "guid", "access", "status", "count" }); an extends chain appends. Each
// boot starts without the volatile variables of the last one. Files:
// variables.txt and variables.bin, the store after each boot.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/DxeCore/Runtime/VariableStore.h"

namespace host::board {

class VariablesPart : public BoardPart {
 public:
  std::string_view Name() const override { return "variables"; }
  std::vector<std::string_view> Sections() const override { return {"variables", "variableFaults"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void Finish() override;
  void PowerOn(Board& board) override;
  void BeginBoot(ResetKind reset) override;
  void AttachMachine(Boot& boot) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

 private:
  void LoadVariables(const Json& value, const Where& where);
  void LoadFaults(const Json& value, const Where& where);

  struct Variable {
    std::u16string name;
    EFI_GUID guid{};
    uint32_t attributes = 0;
    std::vector<uint8_t> data;
    bool built_in_defaults = false;  // the firmware's built-in defaults image, filled on the board
    Where where;                     // for a refusal after the whole board is read
  };
  struct Fault {
    std::u16string name;
    EFI_GUID guid{};
    dxe::VariableStore::Access access = dxe::VariableStore::Access::kWrite;
    EFI_STATUS status = EFI_DEVICE_ERROR;
    int count = 1;  // 0: every access
  };
  std::vector<Variable> variables_;
  std::vector<Fault> faults_;
  dxe::VariableStore* store_ = nullptr;
};

}  // namespace host::board
