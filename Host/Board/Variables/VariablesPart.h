// The variable store at power-on and the variable accesses that fail on
// purpose. Board sections "variables" (a list of { "name", "guid",
// "attributes", data }, put in the store before the first boot; later boots
// see what firmware wrote) and "variableFaults" (a list of { "name",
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
  void PowerOn(Board& board) override;
  void BeginBoot(ResetKind reset) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

 private:
  void LoadVariables(const Json& value, const Where& where);
  void LoadFaults(const Json& value, const Where& where);

  struct Variable {
    std::u16string name;
    EFI_GUID guid{};
    uint32_t attributes = 0;
    std::vector<uint8_t> data;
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
