/*
 * Serves IPMI commands to firmware drivers through a protocol instance that lies inside a record
 * in machine memory. The constructor fills the record and installs the protocol, and the
 * destructor takes both back, so the object has to outlive the calls made through the protocol. A
 * call enters at the static ExecuteIpmiCmd, which finds the object from the instance pointer, and
 * goes on to Execute, which patches a copy of the request, runs the attempts against the BMC model
 * and charges virtual time for them.
 */
#include "Host/Board/Ipmi/IpmiProvider.h"

#include <PlatformBuildSettings.h>

#include <cstring>
#include <stdexcept>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host::board {

// Private must stay the first member: ExecuteIpmiCmd casts a pointer to it straight to a Record to
// reach owner.
struct IpmiProvider::Record {
  IPMI_BT_PRIVATE_DATA Private;
  IpmiProvider* owner;
};

namespace {

constexpr uint8_t kNetFnOem = 0x30;
constexpr uint8_t kNetFnTransport = 0x0C;
constexpr uint8_t kCmdSetLanConfig = 0x01;
constexpr unsigned kAttempts = 3;
constexpr uint64_t kPollWaitNs = 5'000'000;
constexpr size_t kResponseHeader = 4;  // NetFnLun, sequence, command, completion code

// The selectors whose data ReplaceEnterpriseNumber searches for an enterprise number; a LAN
// command with another selector goes out as given.
bool IsOemLanParameter(uint8_t selector) {
  return selector == 0xCC || selector == 0xCD || selector == 0xCE || selector == 0xD0 ||
         selector == 0xD7;
}

}  // namespace

IpmiProvider::IpmiProvider(dxe::DxeCore& core, BmcModel& bmc, Config config)
    : core_(core), bmc_(bmc), config_(config) {
  void* memory = core_.machine().memory().Allocate(sizeof(Record), 8, ~uint64_t{0},
                                                   dxe::kCoreImage, "IPMI provider record");
  if (memory == nullptr) throw std::runtime_error("IPMI provider: no memory for its record");
  record_ = static_cast<Record*>(memory);
  // Zeroing starts the sequence counter at 0 and clears the fields not set below.
  std::memset(record_, 0, sizeof(Record));
  record_->Private.Signature = IPMI_BT_PRIVATE_DATA_SIGNATURE;
  record_->Private.IpmiInterface.ExecuteIpmiCmd = &IpmiProvider::ExecuteIpmiCmd;
  record_->Private.BtBasePort = config_.bt_base_port;
  record_->Private.PollCount = config_.poll_count;
  record_->owner = this;

  // Installed last, when the record is complete, because a driver that finds the instance may call
  // it at once.
  EFI_STATUS status = core_.boot().InstallProtocol(&handle_, gIpmiInterfaceProtocolGuid,
                                                   &record_->Private.IpmiInterface,
                                                   dxe::kCoreImage);
  if (EFI_ERROR(status)) {
    // The destructor does not run when the constructor throws, so the record is freed here.
    core_.machine().memory().Free(record_, "IPMI provider");
    throw std::runtime_error("IPMI provider: the protocol could not be installed");
  }
}

IpmiProvider::~IpmiProvider() {
  // After ExitBootServices the protocol database is closed; the record goes
  // with the boot.
  if (!core_.BootServicesEnded()) {
    core_.boot().UninstallProtocol(handle_, gIpmiInterfaceProtocolGuid,
                                   &record_->Private.IpmiInterface);
  }
  // Freed only after the uninstall, so that an open protocol database never points at freed
  // memory.
  core_.machine().memory().Free(record_, "IPMI provider");
}

IPMI_BT_PRIVATE_DATA* IpmiProvider::private_data() const { return &record_->Private; }

IPMI_INTERFACE_PROTOCOL* IpmiProvider::protocol() const {
  return &record_->Private.IpmiInterface;
}

EFI_STATUS EFIAPI IpmiProvider::ExecuteIpmiCmd(IN IPMI_INTERFACE_PROTOCOL* This,
                                               IN IPMI_CMD_HEADER Header, IN UINT8* Request,
                                               IN UINT8 RequestLength, OUT UINT8* Response,
                                               IN OUT UINT8* ResponseLength, IN VOID*) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  IPMI_BT_PRIVATE_DATA* record = BASE_CR(This, IPMI_BT_PRIVATE_DATA, IpmiInterface);
  // Checked before owner is read, since a foreign instance has no Record around it.
  if (record->Signature != IPMI_BT_PRIVATE_DATA_SIGNATURE) return EFI_INVALID_PARAMETER;
  IpmiProvider* provider = reinterpret_cast<Record*>(record)->owner;
  // Counts calls that Execute then rejects, but not those turned away above.
  ++provider->calls_;
  return provider->Execute(Header, Request, RequestLength, Response, ResponseLength);
}

// Changes the data only when the override differs from the maker's number, the command is one
// known to carry it, and the maker's three bytes really stand at the expected position.
void IpmiProvider::ReplaceEnterpriseNumber(IPMI_CMD_HEADER header,
                                           std::vector<uint8_t>& data) const {
  const uint8_t* word = core_.machine().bus().RamPointer(memory_map::kEnterpriseNumberOverrideWord, 4);
  if (word == nullptr) return;
  uint32_t override_number;
  std::memcpy(&override_number, word, 4);
  if (override_number == MAKER_IANA_ENTERPRISE_NUMBER) return;

  uint8_t netfn = header.NetFnLun >> 2;
  size_t position;
  if (netfn == kNetFnOem && (header.Cmd == 0x92 || header.Cmd == 0x93)) {
    // The number opens the data of these OEM commands; in the LAN command it follows two bytes,
    // the second being the selector.
    position = 0;
  } else if (netfn == kNetFnTransport && header.Cmd == kCmdSetLanConfig && data.size() >= 2 &&
             IsOemLanParameter(data[1])) {
    position = 2;
  } else {
    return;
  }
  if (data.size() < position + 3) return;
  for (size_t i = 0; i < 3; ++i) {
    if (data[position + i] != static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER >> (8 * i))) {
      return;
    }
  }
  // Low byte first, top byte dropped: an override of 0x00123456 is stored as 56 34 12.
  for (size_t i = 0; i < 3; ++i) {
    data[position + i] = static_cast<uint8_t>(override_number >> (8 * i));
  }
}

EFI_STATUS IpmiProvider::Execute(IPMI_CMD_HEADER header, const UINT8* request,
                                 UINT8 request_length, UINT8* response, UINT8* response_length) {
  // The length pointer is tested first because the next condition reads through it. A null
  // response is accepted with capacity 0, a null request with length 0.
  if (response_length == nullptr || (response == nullptr && *response_length != 0) ||
      (request == nullptr && request_length != 0) ||
      request_length > IPMI_BT_MAX_REQUEST_LENGTH) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<uint8_t> data(request, request + request_length);
  ReplaceEnterpriseNumber(header, data);
  // Saved because a failed attempt may set *response_length to 1, which the next attempt must not
  // take for the capacity.
  const UINT8 capacity = *response_length;
  const uint8_t netfn = header.NetFnLun >> 2;
  VirtualClock& clock = core_.machine().clock();

  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    IpmiRequest ipmi;
    ipmi.netfn = netfn;
    ipmi.lun = header.NetFnLun & 3;
    // Advances on each attempt, so three failures use three numbers.
    ipmi.seq = record_->Private.SequenceNumber++;
    ipmi.cmd = header.Cmd;
    ipmi.data = data;
    ipmi.road = IpmiRoad::kProtocol;

    std::optional<std::vector<uint8_t>> frame = bmc_.Exchange(ipmi);
    if (!frame) {
      clock.Advance(uint64_t{record_->Private.PollCount} * kPollWaitNs);
      continue;
    }
    clock.Advance(config_.exchange_ns);
    if (frame->size() < kResponseHeader) continue;
    size_t length = frame->size() - kResponseHeader;
    // A reply that does not fit is never cut short; the attempt fails and the caller's length
    // stays as it was.
    if (length > capacity) continue;

    *response_length = static_cast<UINT8>(length);
    if (length != 0) std::memcpy(response, frame->data() + kResponseHeader, length);
    uint8_t completion = (*frame)[3];
    if (completion != 0) {
      // The code overwrites the first data byte and stays there if the later attempts bring
      // nothing to replace it.
      if (capacity != 0) {
        response[0] = completion;
        *response_length = 1;
      } else {
        *response_length = 0;
      }
      continue;
    }
    // A response carries the request's network function with the low bit set, so 0x06 must come
    // back as 0x07; otherwise the attempt has failed.
    if (((*frame)[0] >> 2) != (netfn | 1)) continue;
    return EFI_SUCCESS;
  }
  return EFI_DEVICE_ERROR;
}

}  // namespace host::board
