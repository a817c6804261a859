#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"

#include <BootConfigBlock.h>
#include <PlatformBuildSettings.h>

#include "Host/Machine/Machine.h"

namespace host::board {

void BootConfigBlockPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& entry = value[i];
    if (!entry.is_object() || !entry.contains("offset")) at.Fail("needs an offset");
    uint64_t offset = Number(entry["offset"], at.At("offset"));
    std::vector<uint8_t> bytes = Data(entry, at);
    if (offset > BOOT_CONFIG_BLOCK_SIZE || bytes.size() > BOOT_CONFIG_BLOCK_SIZE - offset) {
      at.Fail("data at offset " + std::to_string(offset) + " runs past the block");
    }
    bytes_.push_back({offset, std::move(bytes)});
  }
}

void BootConfigBlockPart::AttachMachine(Boot& boot) {
  block_ = &boot.machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE,
                                      "boot configuration block");
  // The earlier boot stages leave the maker's own number in the override
  // word, so OEM requests go out unchanged unless a board says otherwise.
  uint32_t own_number = MAKER_IANA_ENTERPRISE_NUMBER;
  block_->Write(BOOT_CONFIG_BLOCK_BASE + BootConfigEnterpriseNumberOverride.Offset, &own_number,
                sizeof(own_number));
  for (const Bytes& entry : bytes_) {
    if (entry.bytes.empty()) continue;
    block_->Write(BOOT_CONFIG_BLOCK_BASE + entry.offset, entry.bytes.data(), entry.bytes.size());
  }
}

}  // namespace host::board
