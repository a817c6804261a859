// The driver deliverables of the system: the names a board's "drivers" list
// may give (besides the images of the images folder, such as test images).

#pragma once

#include <array>
#include <string_view>

namespace host::sim {

inline constexpr std::array<std::string_view, 39> kDeliverables = {
    "FabricStartDxe",     "BoardLabelDxe",      "SlotQueryDxe",         "OffloadEnableDxe",
    "ConfigMirrorDxe",    "TrustExpiryDxe",     "RomRefreshDxe",        "DefaultsMirrorDxe",
    "AdminCredentialDxe", "NicAddressDxe",      "StorLinkDxe",          "MemVaultDxe",
    "DimmReportDxe",      "DramScanRecordDxe",  "PageRetireDxe",        "CardIdNotifyDxe",
    "CoreHealthDxe",      "LabelRelayDxe",      "BootTimerDxe",         "BootDoneDxe",
    "SlotRecordBuildDxe", "SlotRecordRefreshDxe", "PsuRecordDxe",       "SystemInfoPullDxe",
    "OemStringsDxe",      "TableUploadDxe",     "ErrorSourceTablesDxe", "PartitionTableDxe",
    "PerfControlDxe",     "FaultSentryDxe",     "ApertureReportDxe",    "CoreSelfTestDxe",
    "VideoOutDxe",        "ScreenKeepDxe",      "PhySliceGateDxe",      "CryptoEngineDxe",
    "DeployLaunchDxe",    "LaunchPolicyDxe",    "ImageFlashDxe",
};

}  // namespace host::sim
