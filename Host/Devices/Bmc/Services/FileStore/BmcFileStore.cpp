/*
 * Serves numbered files to firmware and takes files from it, each transfer running as prepare,
 * data steps and end. At most one write and one read are open at a time, each with its own buffer,
 * so a file being written becomes visible in the store only once its end step succeeds. Data steps
 * need a prepare for the same file first. Each ended write, stored or not, also goes to a history
 * from which the output files are made.
 */
#include "Host/Devices/Bmc/Services/FileStore/BmcFileStore.h"


#include <algorithm>

namespace host {
namespace {

constexpr uint8_t kSubFileWrite = 0x09;
constexpr uint8_t kSubFileRead = 0x0A;

constexpr uint8_t kStepPrepare = 0x00;
constexpr uint8_t kStepData = 0x01;
constexpr uint8_t kStepEnd = 0x03;
constexpr size_t kMaxChunk = 230;

// Adds modulo 256: 230 bytes of 0x78 sum to 27600, which leaves 0xD0. An empty span gives 0, the
// sum a zero-length file must be finished with.
uint8_t Sum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

// Needs at least four bytes, which callers ensure by checking the payload size first. The bytes 2C
// 01 00 00 give 300. Widening before the shift keeps a high top byte out of the sign bit of an
// int.
uint32_t Le32(std::span<const uint8_t> bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// The certificate request: the BMC hands each one out once.
constexpr uint8_t kCertificateRequestFile = 43;

// Set before any board settings apply, so a board that gives its own list has to clear this entry.
BmcFileStore::BmcFileStore() { remove_after_read_.insert(kCertificateRequestFile); }

void BmcFileStore::Register(BmcModel& bmc) {
  bmc_ = &bmc;
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubFileWrite,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) { return Write(p); });
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubFileRead,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) { return Read(p); });
}

void BmcFileStore::SetFile(uint8_t file, std::vector<uint8_t> content) {
  files_[file] = std::move(content);
}

void BmcFileStore::SetFile(uint8_t file, std::string_view text) {
  files_[file] = std::vector<uint8_t>(text.begin(), text.end());
}

void BmcFileStore::RemoveFile(uint8_t file) { files_.erase(file); }

// Null means the BMC has no such file; an empty file gives a pointer to an empty vector. The
// pointer is good until the file is removed, and its content changes when the file is replaced.
const std::vector<uint8_t>* BmcFileStore::File(uint8_t file) const {
  auto it = files_.find(file);
  return it == files_.end() ? nullptr : &it->second;
}

void BmcFileStore::SetRemoveAfterRead(uint8_t file, bool remove) {
  if (remove) {
    remove_after_read_.insert(file);
  } else {
    remove_after_read_.erase(file);
  }
}

// Payload: 0x00, file, step, then per step
//   prepare  0x00, UINT32 length
//   data     sum8 of the chunk, UINT32 offset, chunk (1..230 bytes)
//   finish   sum8 of the whole file
IpmiResponse BmcFileStore::Write(std::span<const uint8_t> p) {
  if (p.size() < 3) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
  uint8_t file = p[1];
  uint8_t step = p[2];
  switch (step) {
    case kStepPrepare: {
      if (p.size() != 8) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      // The open write is recorded as incomplete before its session is overwritten, even when the
      // new prepare names the same file. The length check comes first, so a malformed prepare
      // leaves the open write alone.
      if (writing_) EndWrite(false, "abandoned: a new write was prepared");
      uint32_t length = Le32(p.subspan(4, 4));
      // Content starts as zeros with no byte marked received. With length 0 there is nothing to
      // wait for, and the end step can follow at once.
      writing_ = WriteSession{file, std::vector<uint8_t>(length), std::vector<bool>(length)};
      return IpmiResponse::Code(ipmi_cc::kOk);
    }
    case kStepData: {
      // Three header bytes, the sum, four offset bytes and at least one chunk byte make 9, so an
      // empty chunk is refused.
      if (p.size() < 9) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      if (!writing_ || writing_->file != file) {
        return IpmiResponse::Code(ipmi_cc::kNotInPresentState);
      }
      std::span<const uint8_t> chunk = p.subspan(8);
      if (chunk.size() > kMaxChunk) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      // Held in 64 bits so that adding the chunk size cannot wrap: offset 0xFFFFFFFF plus 1 would
      // be 0 in 32 bits and pass the range check.
      uint64_t offset = Le32(p.subspan(4, 4));
      if (offset + chunk.size() > writing_->content.size()) {
        return IpmiResponse::Code(ipmi_cc::kParameterOutOfRange);
      }
      // Checked before anything is copied. A refused chunk changes nothing and the session stays
      // open, so firmware can send it again.
      if (Sum8(chunk) != p[3]) return IpmiResponse::Code(ipmi_cc::kChecksumMismatch);
      // Marking each byte lets chunks arrive in any order, overlap or repeat without upsetting the
      // count of missing bytes.
      for (size_t i = 0; i < chunk.size(); ++i) {
        writing_->content[offset + i] = chunk[i];
        writing_->received[offset + i] = true;
      }
      return IpmiResponse::Code(ipmi_cc::kOk);
    }
    case kStepEnd: {
      if (p.size() != 4) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      if (!writing_ || writing_->file != file) {
        return IpmiResponse::Code(ipmi_cc::kNotInPresentState);
      }
      // Three bytes prepared and two received leave missing at 1, recorded as "1 of 3 bytes never
      // arrived". Failing here or on the file sum closes the session, so firmware must start again
      // from prepare.
      size_t missing = 0;
      for (bool got : writing_->received) missing += got ? 0 : 1;
      if (missing != 0) {
        EndWrite(false, std::to_string(missing) + " of " +
                            std::to_string(writing_->content.size()) + " bytes never arrived");
        return IpmiResponse::Code(ipmi_cc::kNotInPresentState);
      }
      if (Sum8(writing_->content) != p[3]) {
        EndWrite(false, "the file sum does not match");
        return IpmiResponse::Code(ipmi_cc::kChecksumMismatch);
      }
      EndWrite(true, {});
      return IpmiResponse::Code(ipmi_cc::kOk);
    }
    default:
      return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  }
}

// Closes the open write, which must exist: callers check writing_ first. An incomplete write goes
// into the history only, with zeros where bytes never arrived, and the stored file of that number
// keeps its earlier content.
void BmcFileStore::EndWrite(bool complete, std::string problem) {
  BmcFileWrite write;
  write.file = writing_->file;
  write.boot = bmc_->boot();
  write.time_ns = bmc_->Now();
  write.content = writing_->content;
  write.complete = complete;
  write.problem = std::move(problem);
  // Must come before the push_back below, which moves the content out of write.
  if (complete) files_[write.file] = write.content;
  file_writes_.push_back(std::move(write));
  writing_.reset();
}

// Payload: 0x00, file, step, then for data UINT32 offset and the most bytes
// wanted. Replies (after the enterprise number):
//   prepare  absent flag, UINT32 length
//   data     last-chunk flag, data, sum8 of the data
//   end      nothing
IpmiResponse BmcFileStore::Read(std::span<const uint8_t> p) {
  if (p.size() < 3) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
  uint8_t file = p[1];
  switch (p[2]) {
    case kStepPrepare: {
      if (p.size() != 3) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      const std::vector<uint8_t>* content = File(file);
      std::vector<uint8_t> data;
      if (content == nullptr) {
        // Drops any earlier read too, so data requests after an absent reply are refused until a
        // prepare succeeds.
        reading_.reset();
        data = {1, 0, 0, 0, 0};
      } else {
        // The session takes a copy, so replacing or removing the file during the read does not
        // change the bytes or length firmware was told of.
        reading_ = ReadSession{file, *content};
        data.push_back(0);
        PutLe32(data, static_cast<uint32_t>(content->size()));
      }
      return {ipmi_cc::kOk, data};
    }
    case kStepData: {
      if (p.size() != 8) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      if (!reading_ || reading_->file != file) {
        return IpmiResponse::Code(ipmi_cc::kNotInPresentState);
      }
      uint64_t offset = Le32(p.subspan(3, 4));
      // The request byte can ask for up to 255; the reply carries at most 230.
      size_t wanted = std::min<size_t>(p[7], kMaxChunk);
      const std::vector<uint8_t>& content = reading_->content;
      // An offset equal to the size is allowed and gives an empty chunk with the last flag set,
      // which is how a zero-length file is read through.
      if (offset > content.size()) return IpmiResponse::Code(ipmi_cc::kParameterOutOfRange);
      size_t n = std::min<size_t>(wanted, content.size() - offset);
      std::span<const uint8_t> chunk(content.data() + offset, n);
      std::vector<uint8_t> data;
      // For 300 bytes, offset 0 serves 230 with flag 0, and offset 230 serves the remaining 70
      // with flag 1.
      data.push_back(offset + n >= content.size() ? 1 : 0);
      if (offset + n >= content.size()) reading_->served_last = true;
      data.insert(data.end(), chunk.begin(), chunk.end());
      data.push_back(Sum8(chunk));
      return {ipmi_cc::kOk, data};
    }
    case kStepEnd:
      if (p.size() != 3) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
      // Removal needs an open read of this very file that reached its end; otherwise the file
      // stays. The reply is success either way, even with no read open.
      if (reading_ && reading_->file == file && reading_->served_last && RemovesAfterRead(file)) {
        RemoveFile(file);
      }
      reading_.reset();
      return IpmiResponse::Code(ipmi_cc::kOk);
    default:
      return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  }
}

void BmcFileStore::Outputs(std::vector<BmcOutputFile>& files) const {
  files.push_back(BmcOutputFile::Folder("files"));
  // Numbers run per file, not overall: writes of 26, 25 and 26, the second abandoned, become
  // 26-1.bin, 25-1.incomplete.bin and 26-2.bin. A write still open is not listed.
  std::map<uint8_t, unsigned> writes_of;
  for (const BmcFileWrite& write : file_writes_) {
    unsigned n = ++writes_of[write.file];
    std::string name = std::to_string(write.file) + "-" + std::to_string(n) +
                       (write.complete ? ".bin" : ".incomplete.bin");
    files.push_back({std::filesystem::path("files") / name, write.content, false});
  }
}

}  // namespace host
