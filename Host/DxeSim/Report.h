// What dxe-sim reports: report.json and the summary it prints.

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Host/DxeSim/Simulator.h"

namespace host::sim {

// The report of every boot as JSON text (report.json).
std::string ReportJson(const Simulator& simulator);

// A few lines for a person: drivers present, entry statuses, faults,
// virtual time, how each boot ended.
std::string Summary(const Simulator& simulator);

// Why --strict fails the run: the faults of each boot, and every image
// whose entry returned an error other than EFI_UNSUPPORTED (a feature
// switched off). Empty when nothing did.
std::vector<std::string> StrictFailures(const Simulator& simulator);

}  // namespace host::sim
