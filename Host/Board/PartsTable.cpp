#include "Host/Board/PartsTable.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"
#include "Host/Board/DebugGate/DebugGatePart.h"
#include "Host/Board/Hobs/HobsPart.h"
#include "Host/Board/Ipmi/IpmiPart.h"
#include "Host/Board/Mba/MbaPart.h"
#include "Host/Board/Pcds/PcdsPart.h"
#include "Host/Board/Rtc/RtcPart.h"
#include "Host/Board/SystemPassword/SystemPasswordPart.h"
#include "Host/Board/SpiFlash/SpiFlashPart.h"
#include "Host/Board/Variables/VariablesPart.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Devices/Flash/FlashPart.h"
#include "Host/Devices/I2c/I2cPart.h"
#include "Host/Devices/L3TagBist/L3TagBistPart.h"
#include "Host/Devices/Pci/PciPart.h"
#include "Host/Devices/Pcie/PcieControllerPart.h"
#include "Host/Devices/Pl011Uart/Pl011UartPart.h"
#include "Host/Devices/Qmv/QmvPart.h"
#include "Host/Devices/Sas/SasPart.h"
#include "Host/Devices/SecureFirmware/SecureFirmwarePart.h"
#include "Host/Devices/Serdes/SerdesPart.h"
#include "Host/Devices/SocketVersion/SocketVersionPart.h"
#include "Host/Devices/Trng/TrngPart.h"

namespace host::board {
namespace {

template <typename Part>
std::unique_ptr<BoardPart> Make() {
  return std::make_unique<Part>();
}

// In the order a boot goes through them: the machine's RAM and devices in
// the order the earlier boot stages leave them, then what goes into the
// DXE core. A part that another reaches (the BMC for the IPMI road) may sit
// anywhere: every part is powered on before any boot is built.
using Factory = std::unique_ptr<BoardPart> (*)();
const Factory kParts[] = {
    Make<BootConfigBlockPart>,
    Make<DebugGatePart>,
    Make<Pl011UartPart>,
    Make<CpldPart>,
    Make<TrngPart>,
    Make<SocketVersionPart>,
    Make<QmvPart>,
    Make<L3TagBistPart>,
    Make<BmcPart>,
    Make<IpmiPart>,
    Make<I2cPart>,
    Make<SerdesPart>,  // after i2c: the bridge hangs on one of its controllers
    Make<PcieControllerPart>,
    Make<FlashPart>,
    Make<SasPart>,
    Make<SpiFlashPart>,
    Make<SecureFirmwarePart>,
    Make<pci::PciPart>,
    Make<VariablesPart>,
    Make<RtcPart>,
    Make<PcdsPart>,
    Make<HobsPart>,
    Make<SystemPasswordPart>,
    Make<MbaPart>,
};

}  // namespace

std::vector<std::unique_ptr<BoardPart>> MakeBoardParts() {
  std::vector<std::unique_ptr<BoardPart>> parts;
  for (Factory make : kParts) parts.push_back(make());
  return parts;
}

std::vector<std::unique_ptr<BoardPart>> MakeBoardParts(const std::vector<std::string_view>& names) {
  std::vector<std::unique_ptr<BoardPart>> parts;
  for (Factory make : kParts) {
    std::unique_ptr<BoardPart> part = make();
    if (std::find(names.begin(), names.end(), part->Name()) != names.end()) parts.push_back(std::move(part));
  }
  for (std::string_view name : names) {
    bool found = std::any_of(parts.begin(), parts.end(), [&](const auto& p) { return p->Name() == name; });
    if (!found) throw std::invalid_argument("no board part named " + std::string(name));
  }
  return parts;
}

}  // namespace host::board
