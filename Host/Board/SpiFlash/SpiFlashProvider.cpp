/*
 * Serves the flash protocol's calls from a FlashImage. The constructor places a record in the
 * machine's memory, whose first member is the protocol table firmware sees; each call finds its
 * provider back through that record. The call is then checked, given a chance to fail by the
 * board's rules, carried out, charged in virtual time and logged, whether it succeeded or not. The
 * destructor uses the core, so the core must outlive the provider.
 */
#include "Host/Board/SpiFlash/SpiFlashProvider.h"

#include <Library/PrintLib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Machine/Machine.h"

namespace host::board {

namespace {

constexpr uint32_t kSignature = 0x66697073;  // "spif"

std::string StatusText(EFI_STATUS status) {
  CHAR8 text[48];
  AsciiSPrint(text, sizeof(text), "%r", status);
  return text;
}

}  // namespace

// Protocol has to stay the first member: From casts the protocol pointer firmware passes straight
// back to a Record.
struct SpiFlashProvider::Record {
  ZEMA_SPI_FLASH_PROTOCOL Protocol;
  uint32_t Signature;
  SpiFlashProvider* Owner;
};

struct SpiFlashProvider::Members {
  static EFI_STATUS EFIAPI Erase(ZEMA_SPI_FLASH_PROTOCOL* This, UINT32 Offset, UINTN Length) {
    SpiFlashProvider* self = From(This);
    return self == nullptr ? EFI_INVALID_PARAMETER : self->Act(SpiFlashCall::kErase, Offset, nullptr, Length);
  }
  static EFI_STATUS EFIAPI Write(ZEMA_SPI_FLASH_PROTOCOL* This, UINT32 Offset, VOID* Buffer, UINTN Length) {
    SpiFlashProvider* self = From(This);
    return self == nullptr ? EFI_INVALID_PARAMETER : self->Act(SpiFlashCall::kWrite, Offset, Buffer, Length);
  }
  static EFI_STATUS EFIAPI Read(ZEMA_SPI_FLASH_PROTOCOL* This, UINT32 Offset, VOID* Buffer, UINTN Length) {
    SpiFlashProvider* self = From(This);
    return self == nullptr ? EFI_INVALID_PARAMETER : self->Act(SpiFlashCall::kRead, Offset, Buffer, Length);
  }
};

SpiFlashProvider::SpiFlashProvider(dxe::DxeCore& core, FlashImage& flash, SpiFlashFaults& faults)
    : core_(core), flash_(flash), faults_(faults) {
  // Taken from the machine's memory, not the C++ heap, because From looks the record up among that
  // memory's allocations.
  void* memory = core_.machine().memory().Allocate(sizeof(Record), 8, ~uint64_t{0}, dxe::kCoreImage,
                                                   "SPI flash protocol");
  if (memory == nullptr) throw std::runtime_error("SPI flash protocol: no memory for its record");
  record_ = static_cast<Record*>(memory);
  std::memset(record_, 0, sizeof(Record));
  record_->Protocol.Erase = &Members::Erase;
  record_->Protocol.Write = &Members::Write;
  record_->Protocol.Read = &Members::Read;
  record_->Signature = kSignature;
  record_->Owner = this;
  EFI_STATUS status =
      core_.boot().InstallProtocol(&handle_, gZemaSpiFlashProtocolGuid, &record_->Protocol, dxe::kCoreImage);
  if (EFI_ERROR(status)) {
    // A constructor that throws gets no destructor call, so the record is freed here.
    core_.machine().memory().Free(record_, "SPI flash protocol");
    throw std::runtime_error("SPI flash protocol: could not be installed");
  }
}

SpiFlashProvider::~SpiFlashProvider() {
  // Once boot services have ended the protocol is left installed and only the memory is given
  // back.
  if (!core_.BootServicesEnded()) {
    core_.boot().UninstallProtocol(handle_, gZemaSpiFlashProtocolGuid, &record_->Protocol);
  }
  // Cleared before the free so that bytes left behind can't pass for a live record in From.
  record_->Signature = 0;
  core_.machine().memory().Free(record_, "SPI flash protocol");
}

ZEMA_SPI_FLASH_PROTOCOL* SpiFlashProvider::protocol() const { return &record_->Protocol; }

SpiFlashProvider* SpiFlashProvider::From(ZEMA_SPI_FLASH_PROTOCOL* This) {
  // Only a record of ours is read: This must be the start of a live
  // allocation as large as one.
  uint64_t address = reinterpret_cast<uint64_t>(This);
  // The lookup comes before any field is read, so a stray pointer yields null instead of a bad
  // access. The signature then tells a record from another allocation of the same size.
  const Allocation* allocation = This == nullptr ? nullptr : Machine::Current().memory().Find(address);
  if (allocation == nullptr || allocation->base != address || allocation->size != sizeof(Record)) {
    return nullptr;
  }
  auto* record = reinterpret_cast<Record*>(This);
  return record->Signature == kSignature ? record->Owner : nullptr;
}

EFI_STATUS SpiFlashProvider::Act(SpiFlashCall call, UINT32 offset, void* buffer, UINTN length) {
  Machine& machine = core_.machine();
  // The time and the running image are taken before the call acts, so the log shows when a call
  // began, not when it ended.
  Call record{call, offset, length, EFI_SUCCESS, machine.clock().Now(),
              core_.ImageName(core_.RunningImage())};
  record.status = Checked(call, offset, buffer, length);
  if (record.status == EFI_SUCCESS && length != 0) {
    switch (call) {
      case SpiFlashCall::kErase:
        flash_.Erase(offset, length);
        // Rounds up to whole blocks: 0x10001 bytes give (65537 + 65535) / 65536 = 2 blocks, 300
        // ms. Checked has bounded length by the flash size, so the sum can't overflow.
        machine.clock().Advance((length + kEraseBlock - 1) / kEraseBlock * kEraseBlockNs);
        break;
      case SpiFlashCall::kWrite:
        flash_.Program(offset, std::span(static_cast<const uint8_t*>(buffer), length));
        machine.clock().Advance(length * kWriteByteNs);
        break;
      case SpiFlashCall::kRead: {
        std::memcpy(buffer, flash_.image().data() + offset, length);
        machine.clock().Advance(length * kReadByteNs);
        break;
      }
    }
  }
  // Refused and injected failures are counted and logged too.
  ++counts_[static_cast<size_t>(call)];
  calls_.push_back(std::move(record));
  return calls_.back().status;
}

EFI_STATUS SpiFlashProvider::Checked(SpiFlashCall call, UINT32 offset, const void* buffer, UINTN length) {
  const char* problem = nullptr;
  // Compares with the room left instead of adding: offset 1 with a length of all ones would wrap
  // to 0 and look valid. Testing offset first keeps size() - offset from going below zero. An
  // offset equal to the size is accepted with length 0.
  if (offset > flash_.size() || length > flash_.size() - offset) {
    problem = "runs past the end of the flash";
  } else if (call != SpiFlashCall::kErase && buffer == nullptr && length != 0) {
    problem = "has no buffer";
  }
  if (problem != nullptr) {
    char detail[160];
    std::snprintf(detail, sizeof(detail), "%s of %" PRIu64 " bytes at 0x%X %s", SpiFlashCallName(call),
                  static_cast<uint64_t>(length), offset, problem);
    core_.RecordFault(FaultKind::kDevice, "SPI flash protocol", detail);
    return EFI_INVALID_PARAMETER;
  }
  // Asked only after the range and buffer pass, so a refused call uses up none of a rule's skip or
  // count. A call of length 0 does count.
  if (std::optional<EFI_STATUS> injected = faults_.Next(call)) return *injected;
  return EFI_SUCCESS;
}

std::string SpiFlashProvider::Transcript() const {
  std::string text;
  for (const Call& c : calls_) {
    char line[200];
    // The member name is padded to five characters, so "Read" is followed by two spaces; tests
    // match on this layout.
    std::snprintf(line, sizeof(line), "%12.6f ms  %-20s %-5s offset 0x%06X length 0x%06" PRIX64 "  %s\n",
                  static_cast<double>(c.time_ns) / 1e6, c.image.empty() ? "-" : c.image.c_str(),
                  SpiFlashCallName(c.call), c.offset, c.length, StatusText(c.status).c_str());
    text += line;
  }
  return text;
}

}  // namespace host::board
