// The BMC's numbered file store: the file write and file read transfers
// (OEM 0x92 sub-commands 0x09 and 0x0A), the files the BMC holds, and every
// write the firmware finished or abandoned.
//
// Its outputs are the folder files/ with each write as <file>-<n>.bin (n
// counting the writes of that file), .incomplete.bin when it was not stored.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

// A file the firmware wrote, complete or not.
struct BmcFileWrite {
  uint8_t file = 0;
  uint32_t boot = 0;
  uint64_t time_ns = 0;
  std::vector<uint8_t> content;  // what arrived (all of it when complete)
  bool complete = false;
  std::string problem;  // why it was not stored
};

class BmcFileStore : public BmcService {
 public:
  static constexpr std::string_view kName = "file store";
  // The most a file the BMC holds can take.
  static constexpr size_t kMaxFileBytes = 1u << 20;

  BmcFileStore();

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;
  void Outputs(std::vector<BmcOutputFile>& files) const override;

  void SetFile(uint8_t file, std::vector<uint8_t> content);
  void SetFile(uint8_t file, std::string_view text);
  void RemoveFile(uint8_t file);
  const std::vector<uint8_t>* File(uint8_t file) const;
  // Files the BMC removes once firmware has read them through: the last
  // chunk was served and the read-end request followed. A read that stops
  // short leaves the file for the next boot. By default this is the
  // certificate request (43): the BMC hands each request out once, so that
  // its operations are not carried out again at every boot. Every other
  // file stays until it is replaced.
  void SetRemoveAfterRead(uint8_t file, bool remove);
  bool RemovesAfterRead(uint8_t file) const { return remove_after_read_.count(file) != 0; }
  // Every write the firmware finished or abandoned, in order.
  const std::vector<BmcFileWrite>& FileWrites() const { return file_writes_; }

 private:
  struct WriteSession {
    uint8_t file = 0;
    std::vector<uint8_t> content;
    std::vector<bool> received;
  };
  struct ReadSession {
    uint8_t file = 0;
    std::vector<uint8_t> content;
    bool served_last = false;
  };

  IpmiResponse Write(std::span<const uint8_t> payload);
  IpmiResponse Read(std::span<const uint8_t> payload);
  void EndWrite(bool complete, std::string problem);

  BmcModel* bmc_ = nullptr;
  std::map<uint8_t, std::vector<uint8_t>> files_;
  std::set<uint8_t> remove_after_read_;
  std::vector<BmcFileWrite> file_writes_;
  std::optional<WriteSession> writing_;
  std::optional<ReadSession> reading_;
};

}  // namespace host
