// Helpers shared by the platform tables part of the DXE core model; not
// part of its interface.

#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "Host/Machine/Machine.h"

namespace host::dxe::tables_internal {

// A zeroed buffer in the machine's memory, owned by the core (so pointers
// to it are physical addresses firmware may use), freed when it goes.
// Empty (false) when the machine has no memory for it.
class ModelBuffer {
 public:
  ModelBuffer() = default;
  ModelBuffer(Machine& machine, uint64_t size, std::string tag, uint64_t alignment = 8)
      : machine_(&machine), size_(size) {
    base_ = static_cast<uint8_t*>(
        machine.memory().Allocate(size, alignment, UINT64_MAX, /*owner=*/0, std::move(tag)));
    if (base_ == nullptr) {
      size_ = 0;
      return;
    }
    std::memset(base_, 0, size == 0 ? 1 : size);
  }
  ~ModelBuffer() { Release(); }

  ModelBuffer(ModelBuffer&& other) noexcept { *this = std::move(other); }
  ModelBuffer& operator=(ModelBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      machine_ = std::exchange(other.machine_, nullptr);
      base_ = std::exchange(other.base_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ModelBuffer(const ModelBuffer&) = delete;
  ModelBuffer& operator=(const ModelBuffer&) = delete;

  uint8_t* data() const { return base_; }
  uint64_t size() const { return size_; }
  uint64_t address() const { return reinterpret_cast<uint64_t>(base_); }
  explicit operator bool() const { return base_ != nullptr; }

 private:
  void Release() {
    if (base_ != nullptr) machine_->memory().Free(base_, "DXE core platform tables");
    base_ = nullptr;
    size_ = 0;
  }

  Machine* machine_ = nullptr;
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
};

// UCS-2 text as UTF-8, for host reports and test messages.
inline std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline std::string Hex(uint64_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + out;
}

}  // namespace host::dxe::tables_internal
