/*
 * Serves register reads and writes from one byte vector per region; both directions go through the
 * same bounds check, after which a refused read gives all ones and a refused write is dropped.
 */
#include "Host/Devices/Pci/BarMemory.h"

#include <cstring>

namespace host::pci {

uint8_t* BarMemory::Bytes(unsigned region, uint64_t offset, unsigned width, bool write,
                          uint64_t value) {
  auto it = regions_.find(region);
  // Subtracting after the offset check cannot wrap: with 16 bytes, offset 14 and width 4, only 2
  // remain.
  if (it == regions_.end() || offset >= it->second.size() || it->second.size() - offset < width) {
    Misuse(offset, width, write, value, "no register behind BAR " + std::to_string(region) + " there");
    return nullptr;
  }
  return it->second.data() + offset;
}

uint64_t BarMemory::ReadRegion(unsigned region, uint64_t offset, unsigned width) {
  const uint8_t* bytes = Bytes(region, offset, width, false, 0);
  if (bytes == nullptr) return ~uint64_t{0};
  uint64_t value = 0;
  std::memcpy(&value, bytes, width);
  return value;
}

void BarMemory::WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value) {
  if (uint8_t* bytes = Bytes(region, offset, width, true, value)) std::memcpy(bytes, &value, width);
}

}  // namespace host::pci
