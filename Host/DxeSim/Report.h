// What dxe-sim writes: the output folder (serial.log, report.json, the
// ACPI tables, the SMBIOS dump, the variable store) and the summary it
// prints.

#pragma once

#include <filesystem>
#include <string>

#include "Host/DxeSim/Simulator.h"

namespace host::sim {

// The report of every boot as JSON text (report.json).
std::string ReportJson(const Simulator& simulator);

// Writes the output folder. With one boot its files are at the top; with
// more, the top holds the last boot's tables and store, serial.log holds
// every boot in order, and boot-<N>/ holds each boot's own files.
void WriteOutputs(const Simulator& simulator, const std::filesystem::path& out_dir);

// A few lines for a person: drivers present, entry statuses, faults,
// virtual time, how each boot ended.
std::string Summary(const Simulator& simulator);

// True when any boot recorded a fault, or an image that ran returned an
// error other than EFI_UNSUPPORTED (a feature switched off).
bool AnyFailure(const Simulator& simulator);

}  // namespace host::sim
