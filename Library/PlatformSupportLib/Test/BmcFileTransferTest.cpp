// BMC file transfer against the BMC model over BT: writes and reads at the
// chunk boundaries, the retries per chunk, the finish and read-end requests
// that are always sent, injected faults, and the setting hand-shake.

#include <BmcFiles.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/BmcFileTransfer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "BmcChannelFixture.h"

namespace bmc_channel_test {
namespace {

using host::BmcFault;
using host::BmcFaultRule;
using host::BmcFileStore;
using host::IpmiMatch;

constexpr uint8_t kFile = BMC_FILE_SETTING_RESULT;
constexpr uint8_t kWrite = 0x09;
constexpr uint8_t kRead = 0x0A;
constexpr uint8_t kPrepare = 0x00;
constexpr uint8_t kData = 0x01;
constexpr uint8_t kEnd = 0x03;

// The pattern repeats only every 256 bytes, which is not a multiple of the 230-byte chunk. Byte 0
// is 3 but byte 230 is 77, so a chunk stored at the wrong place or sent twice shows up in the
// comparison.
std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

// Adds the bytes modulo 256, over one chunk or, with the default arguments, over the whole file.
// The loop stops at the end of the vector, so a count that is too large does no harm.
uint8_t Sum8(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
  uint8_t sum = 0;
  for (size_t i = from; i < bytes.size() && i - from < count; ++i) sum = uint8_t(sum + bytes[i]);
  return sum;
}

// The caller must make sure that four bytes exist from at. The top byte is widened to unsigned
// before the shift, since shifting it as an int could reach the sign bit.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

class BmcFileTransferTest : public BmcChannelTest {
 protected:
  // Lists the exchanges recorded since the last ClearTranscript. Each BT attempt is an exchange of
  // its own, so one send that fails completely appears three times.
  std::vector<host::IpmiExchange> Steps(uint8_t sub, uint8_t step, uint8_t file = kFile) {
    return bmc().Exchanges(IpmiMatch::FileStep(sub, file, step));
  }
  EFI_STATUS Write(const std::vector<uint8_t>& data, uint8_t file = kFile) {
    return WriteFileToBmc(reinterpret_cast<const CHAR8*>(data.data()),
                          static_cast<UINT32>(data.size()), file);
  }
  // Reads kFile; on success the content without the NUL, which is checked.
  EFI_STATUS Read(std::vector<uint8_t>* content) {
    CHAR8* buffer = nullptr;
    UINT32 size = 0;
    // The pool level before the call is the baseline for the leak check on failure, when the
    // caller gets no buffer to free.
    uint64_t pool_before = core().boot().BytesAllocated();
    EFI_STATUS status = ReadFileFromBmc(&buffer, &size, kFile);
    if (EFI_ERROR(status)) {
      EXPECT_EQ(core().boot().BytesAllocated(), pool_before) << "the buffer is freed on failure";
      return status;
    }
    EXPECT_NE(buffer, nullptr);
    // The returned size includes the added NUL: a 230-byte file gives size 231, and 230 bytes are
    // copied to content.
    EXPECT_EQ(buffer[size - 1], '\0');
    content->assign(buffer, buffer + size - 1);
    FreePool(buffer);
    return status;
  }
};

TEST_F(BmcFileTransferTest, WritesAreCutIntoChunksAtTheChunkBoundaries) {
  const BmcFileStore& store = bmc().Service<BmcFileStore>();
  // An empty file still needs its prepare and finish but has no data chunk. 230 and 460 fill their
  // chunks exactly, and 231 leaves one byte for a second chunk. 24577 is one byte more than a read
  // accepts, yet it can be written.
  const size_t sizes[] = {0, 1, 230, 231, 460, 24577};
  for (size_t size : sizes) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    bmc().ClearTranscript();
    std::vector<uint8_t> data = Pattern(size);
    ASSERT_EQ(Write(data), EFI_SUCCESS);

    std::vector<host::IpmiExchange> prepare = Steps(kWrite, kPrepare);
    ASSERT_EQ(prepare.size(), 1u);
    // The length is sent in four bytes, lowest first. The upper two are 0 because every size here
    // is below 65536; 24577 is 0x6001 and goes out as 01 60 00 00.
    EXPECT_EQ(prepare[0].request.data, Oem({kWrite, 0x00, kFile, kPrepare, 0x00,
                                            uint8_t(size), uint8_t(size >> 8), 0, 0}));
    std::vector<host::IpmiExchange> chunks = Steps(kWrite, kData);
    // Rounds up to whole chunks: 0 gives 0, 230 gives 1, 231 gives 2 and 24577 gives 107, the last
    // one with 197 bytes.
    ASSERT_EQ(chunks.size(), (size + 229) / 230);
    for (size_t i = 0; i < chunks.size(); ++i) {
      const std::vector<uint8_t>& r = chunks[i].request.data;
      size_t offset = i * 230;
      size_t length = std::min<size_t>(230, size - offset);
      // Twelve bytes come before the data: three of maker number, the sub-command, a zero, the
      // file, the step, the chunk's checksum at index 7 and the four-byte offset from index 8. The
      // size is asserted first because the checks below index into it.
      ASSERT_EQ(r.size(), 12 + length);
      EXPECT_EQ(Le32(r, 8), offset);
      EXPECT_EQ(r[7], Sum8(data, offset, length));
      EXPECT_TRUE(std::equal(r.begin() + 12, r.end(), data.begin() + long(offset)));
    }
    std::vector<host::IpmiExchange> finish = Steps(kWrite, kEnd);
    ASSERT_EQ(finish.size(), 1u);
    // Unlike the checksum in each chunk, this one covers the whole file.
    EXPECT_EQ(finish[0].request.data, Oem({kWrite, 0x00, kFile, kEnd, Sum8(data)}));
    EXPECT_EQ(bmc().Transcript().back().number, finish[0].number) << "the finish comes last";

    ASSERT_NE(store.File(kFile), nullptr);
    EXPECT_EQ(*store.File(kFile), data);
    EXPECT_TRUE(store.FileWrites().back().complete);
  }
}

// chunks_sent counts data exchanges on the wire, failed BT attempts included, not distinct chunks.
// logged is null where success is expected.
struct WriteFaultCase {
  const char* what;
  BmcFaultRule rule;
  EFI_STATUS status;
  size_t chunks_sent;
  const char* logged;
};

TEST_F(BmcFileTransferTest, EachChunkIsSentAtMostFourTimesAndTheFinishAlways) {
  BmcFileStore& store = bmc().Service<BmcFileStore>();
  // A send fails when its three BT attempts all get a completion code.
  const IpmiMatch prepare = IpmiMatch::FileStep(kWrite, kFile, kPrepare);
  // Chunk at offset 230 of a 460-byte file.
  const IpmiMatch second = IpmiMatch::Oem(0x92, {kWrite, 0x00, kFile, kData});
  // The two numbers after the fault are how many matching requests pass first and how many then
  // fail. Passing one lets the chunk at offset 0 through. Three failures use up one send. Eleven
  // use up three sends and two attempts of the fourth, whose last attempt succeeds: 1 + 11 + 1 =
  // 13 exchanges. Twelve use up all four sends.
  const WriteFaultCase cases[] = {
      {"one send of the second chunk fails", {second, BmcFault::kCompletionCode, 1, 3, 0xC0, 0},
       EFI_SUCCESS, 2 + 3, nullptr},
      {"the fourth send of the second chunk goes through",
       {second, BmcFault::kCompletionCode, 1, 11, 0xC0, 0}, EFI_SUCCESS, 2 + 11, nullptr},
      {"four sends of the second chunk fail",
       {second, BmcFault::kCompletionCode, 1, 12, 0xC0, 0}, EFI_DEVICE_ERROR, 1 + 12,
       "WriteFileToBmc:"},
      {"the prepare fails three times",
       {prepare, BmcFault::kCompletionCode, 0, BmcFaultRule::kForever, 0xC0, 0}, EFI_DEVICE_ERROR,
       0, "WriteFileToBmc_SendPrepare:"},
  };
  for (const WriteFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    bmc().ClearFaults();
    bmc().ClearTranscript();
    // The file from the previous case has to go, or a failed write could still find matching
    // content in the store.
    store.RemoveFile(kFile);
    host::testing::ClearCapturedSerialOutput();
    bmc().Inject(c.rule);
    std::vector<uint8_t> data = Pattern(460);

    EXPECT_EQ(Write(data), c.status);
    EXPECT_EQ(Steps(kWrite, kData).size(), c.chunks_sent);
    // The finish is sent whatever happened before; the BMC refuses it for an
    // incomplete file, so its three attempts show.
    EXPECT_EQ(Steps(kWrite, kEnd).size(), c.status == EFI_SUCCESS ? 1u : 3u);
    EXPECT_EQ(Logged("IPMI (Write Finish) failed."), c.status != EFI_SUCCESS);
    if (c.status == EFI_SUCCESS) {
      ASSERT_NE(store.File(kFile), nullptr);
      EXPECT_EQ(*store.File(kFile), data);
    } else {
      EXPECT_EQ(store.File(kFile), nullptr);
      EXPECT_TRUE(Logged(c.logged)) << Log();
      // With no data exchange the failure must have come from the prepare, so the count also
      // selects which message to expect.
      EXPECT_TRUE(Logged(std::string(c.chunks_sent ? "IPMI(Write Data)" : "IPMI(Prepare Write)") +
                         " Fail 3 Times"))
          << Log();
      if (c.chunks_sent == 0) {
        EXPECT_EQ(Steps(kWrite, kPrepare).size(), 9u) << "three sends of three attempts";
      }
    }
  }
}

TEST_F(BmcFileTransferTest, ReadsUpToTheLargestFileAtTheChunkBoundaries) {
  const size_t sizes[] = {1, 230, 231, 24576};
  for (size_t size : sizes) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    bmc().ClearTranscript();
    std::vector<uint8_t> data = Pattern(size);
    // The file is put into the store directly, so the read is tested without relying on the write
    // path.
    bmc().Service<BmcFileStore>().SetFile(kFile, data);

    std::vector<uint8_t> content;
    ASSERT_EQ(Read(&content), EFI_SUCCESS);
    EXPECT_EQ(content, data);
    std::vector<host::IpmiExchange> chunks = Steps(kRead, kData);
    ASSERT_EQ(chunks.size(), (size + 229) / 230);
    for (size_t i = 0; i < chunks.size(); ++i) {
      // Every request asks for the full 0xE6, or 230, bytes, even when less is left; the BMC
      // shortens the last chunk. For 24576 bytes the last request starts at 24380 and gets 196
      // bytes.
      EXPECT_EQ(chunks[i].request.data,
                Oem({kRead, 0x00, kFile, kData, uint8_t(i * 230), uint8_t((i * 230) >> 8), 0, 0,
                     0xE6}));
    }
    EXPECT_EQ(Steps(kRead, kEnd).size(), 1u);
    // The length is logged in upper-case hex, so 24576 appears as 6000.
    EXPECT_TRUE(Logged("File Length = 0x" + [&] {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "%zX byte ", size);
      return std::string(hex);
    }()));
  }
}

// data_requests counts exchanges, so repeats at either level are included. prepared is cleared
// where the prepare itself fails, because the pool message is expected only after that step.
struct ReadFaultCase {
  const char* what;
  size_t file_size;
  std::vector<BmcFaultRule> rules;
  EFI_STATUS status;
  size_t data_requests;
  const char* logged;
  bool prepared = true;  // the prepare went through
};

TEST_F(BmcFileTransferTest, ReadFailuresAreBoundedAndAlwaysEndTheRead) {
  const IpmiMatch data = IpmiMatch::FileStep(kRead, kFile, kData);
  const IpmiMatch prepare = IpmiMatch::FileStep(kRead, kFile, kPrepare);
  const uint32_t forever = BmcFaultRule::kForever;
  // A 460-byte file needs two data requests, so one bad or short reply makes three. A bad checksum
  // on the second chunk is tried four times in all, giving 1 + 4. An early last-chunk flag ends
  // the 231-byte read after one request, at offset 0xE6, one byte short. The oversized file is
  // refused from its announced length, before any data request.
  const ReadFaultCase cases[] = {
      {"a bad checksum, then good", 460, {{data, BmcFault::kBadChecksum, 1, 1, 0, 0}},
       EFI_SUCCESS, 3, nullptr},
      {"a bad checksum four times", 460, {{data, BmcFault::kBadChecksum, 1, 4, 0, 0}},
       EFI_DEVICE_ERROR, 1 + 4, "ReadData failed > 3 times"},
      {"a completion code once (the BT attempt is retried)", 460,
       {{data, BmcFault::kCompletionCode, 0, 1, 0xC0, 0}}, EFI_SUCCESS, 2 + 1, nullptr},
      {"a short reply, then good", 460, {{data, BmcFault::kShortReply, 0, 1, 0, 100}},
       EFI_SUCCESS, 3, nullptr},
      {"the last chunk comes early", 231, {{data, BmcFault::kEarlyLastChunk, 0, 1, 0, 0}},
       EFI_DEVICE_ERROR, 1, "Receive file fail,offset= 0xE6 "},
      {"four-byte replies flagged last", 231,
       {{data, BmcFault::kEarlyLastChunk, 0, forever, 0, 0},
        {data, BmcFault::kShortReply, 0, forever, 0, 4}},
       EFI_DEVICE_ERROR, 4, "ReadData failed > 3 times"},
      {"four-byte replies that never end the file", 231,
       {{data, BmcFault::kShortReply, 0, forever, 0, 4}}, EFI_DEVICE_ERROR, 4,
       "ReadData failed > 3 times"},
      {"the file is above the largest read", 24577, {}, EFI_BUFFER_TOO_SMALL, 0,
       "File Length = 0x6001 byte"},
      {"the prepare is never answered", 10, {{prepare, BmcFault::kNoAnswer, 0, forever, 0, 0}},
       EFI_DEVICE_ERROR, 0, "ReadFileFromBmc_SendPrepare:", false},
      {"a prepare reply too short for the length", 10,
       {{prepare, BmcFault::kShortReply, 0, forever, 0, 5}}, EFI_DEVICE_ERROR, 0,
       "IPMI(Read Prepare) Fail 3 Times", false},
  };
  for (const ReadFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    bmc().ClearFaults();
    bmc().ClearTranscript();
    host::testing::ClearCapturedSerialOutput();
    // A case may inject several rules for the same request; their effects combine, as in the
    // four-byte replies that are also flagged last.
    for (const BmcFaultRule& rule : c.rules) bmc().Inject(rule);
    std::vector<uint8_t> file = Pattern(c.file_size);
    bmc().Service<BmcFileStore>().SetFile(kFile, file);

    std::vector<uint8_t> content;
    EXPECT_EQ(Read(&content), c.status);
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ(content, file);
    }
    EXPECT_EQ(Steps(kRead, kData).size(), c.data_requests);
    // This holds even when the prepare failed or the file was refused, so the BMC isn't left with
    // an open read.
    EXPECT_EQ(Steps(kRead, kEnd).size(), 1u) << "the read end is always sent";
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << Log();
    }
    EXPECT_EQ(Logged("Not enough pool for file"), c.status != EFI_SUCCESS && c.prepared)
        << "logged on every failure after the prepare";
  }
}

TEST_F(BmcFileTransferTest, ChunksThatDoNotKeepToTheAnnouncedLength) {
  // A BMC whose prepare understates the file: the first chunk would run past
  // the buffer.
  bmc().Service<BmcFileStore>().SetFile(kFile, Pattern(300));
  // The handler takes over the whole read sub-command, so it must answer all three steps. Its
  // payload starts after the sub-command: the step is at index 2 and the offset begins at index 3.
  // The prepare announces 100 bytes although the stored file has 300.
  bmc().SetOemHandler(0x92, kRead, [this](const host::IpmiRequest&,
                                        std::span<const uint8_t> payload) {
    if (payload[2] == kPrepare) return host::IpmiResponse{0, {0x00, 100, 0, 0, 0}};
    if (payload[2] == kEnd) return host::IpmiResponse{};
    // Serve chunks of the 300-byte file.
    uint32_t offset = payload[3] | payload[4] << 8;
    const std::vector<uint8_t>& file = *bmc().Service<BmcFileStore>().File(kFile);
    std::vector<uint8_t> reply = {0};
    uint8_t sum = 0;
    // The first reply carries 230 bytes with a correct checksum, so only the announced length can
    // make the read fail.
    for (uint32_t i = offset; i < std::min<uint32_t>(offset + 230, 300); ++i) {
      reply.push_back(file.at(i));
      sum = uint8_t(sum + file.at(i));
    }
    reply.push_back(sum);
    return host::IpmiResponse{0, reply};
  });
  std::vector<uint8_t> content;
  EXPECT_EQ(Read(&content), EFI_DEVICE_ERROR);
  // 0xEB is 235: the 230 data bytes and five others, among them the handler's flag and checksum.
  // ExpectLen 0x64 is the announced 100.
  EXPECT_TRUE(Logged(
      "ReadData failed, Offset:0x0, ResponseLength:0xEB, ExpectLen:0x64, DataFlag:0"))
      << Log();
  EXPECT_EQ(Steps(kRead, kEnd).size(), 1u);

  // A BMC that keeps answering "no data, not the end" cannot hold the read.
  bmc().SetOemHandler(0x92, kRead, [](const host::IpmiRequest&, std::span<const uint8_t> payload) {
    if (payload[2] == kPrepare) return host::IpmiResponse{0, {0x00, 10, 0, 0, 0}};
    if (payload[2] == kEnd) return host::IpmiResponse{};
    // Flag 0 means that more is to come, and 0 is the right checksum for no data. The reply is
    // well formed but makes no progress, so it has to use up the retries.
    return host::IpmiResponse{0, {0x00, 0x00}};
  });
  // Without this the data requests of the first read would be added to the four expected below.
  bmc().ClearTranscript();
  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(Read(&content), EFI_DEVICE_ERROR);
  EXPECT_EQ(Steps(kRead, kData).size(), 4u);
  EXPECT_TRUE(Logged("ReadData failed > 3 times"));
}

TEST_F(BmcFileTransferTest, AMissingFileIsNotFound) {
  BmcFileStore& store = bmc().Service<BmcFileStore>();
  store.RemoveFile(kFile);
  std::vector<uint8_t> content;
  EXPECT_EQ(Read(&content), EFI_NOT_FOUND);
  EXPECT_TRUE(Logged("File is not exit"));
  EXPECT_TRUE(Steps(kRead, kData).empty());
  EXPECT_EQ(Steps(kRead, kEnd).size(), 1u);

  // A file that exists with no bytes must give the same status as the removed one above.
  store.SetFile(kFile, std::vector<uint8_t>{});
  EXPECT_EQ(Read(&content), EFI_NOT_FOUND) << "an empty file counts as absent";
}

TEST_F(BmcFileTransferTest, IsFileChangedAndChangeFinished) {
  struct Case {
    const char* what;
    bool changed;
    std::vector<BmcFaultRule> rules;
    BOOLEAN expected;
    const char* logged;
  };
  host::BmcSettingFlag& flag = bmc().Service<host::BmcSettingFlag>();
  const IpmiMatch query = IpmiMatch::Oem(0x92, {0x0C});
  const uint32_t forever = BmcFaultRule::kForever;
  // Both short-reply cases set the flag to the opposite of the expected result. A 2-byte reply
  // reads as changed although the flag is clear, and a 3-byte reply reads as unchanged although it
  // is set. With no answer the result is FALSE.
  const Case cases[] = {
      {"changed", true, {}, TRUE, "File changed "},
      {"not changed", false, {}, FALSE, "File is not changed "},
      {"a 2-byte reply", false, {{query, BmcFault::kShortReply, 0, forever, 0, 2}}, TRUE,
       "File changed "},
      {"a 3-byte reply reads the cleared flag", true,
       {{query, BmcFault::kShortReply, 0, forever, 0, 3}}, FALSE, "File is not changed "},
      {"no answer", true, {{query, BmcFault::kNoAnswer, 0, forever, 0, 0}}, FALSE,
       "IsFileChanged BMC request failed. Status  Device Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bmc().ClearFaults();
    host::testing::ClearCapturedSerialOutput();
    for (const BmcFaultRule& rule : c.rules) bmc().Inject(rule);
    flag.SetSettingFileChanged(c.changed);
    EXPECT_EQ(IsFileChanged(), c.expected);
    EXPECT_TRUE(Logged(c.logged)) << Log();
  }

  // The last case leaves a fault that never expires, so it is cleared before the normal
  // ChangeFinished call.
  bmc().ClearFaults();
  flag.SetSettingFileChanged(true);
  bmc().ClearTranscript();
  EXPECT_EQ(ChangeFinished(), EFI_SUCCESS);
  // Success must show on the BMC side too: the flag is cleared and exactly one finish request is
  // counted.
  EXPECT_FALSE(flag.setting_file_changed());
  EXPECT_EQ(flag.change_finished_count(), 1u);
  EXPECT_EQ(bmc().Transcript().back().request.data, Oem({0x0B, 0x00, 0x00, 0x00, 0x00}));

  // When the BMC stays silent, ChangeFinished passes the error to its caller, whereas
  // IsFileChanged turns it into FALSE.
  bmc().Inject({IpmiMatch::Oem(0x92, {0x0B}), BmcFault::kNoAnswer, 0, forever, 0, 0});
  EXPECT_EQ(ChangeFinished(), EFI_DEVICE_ERROR);
}

}  // namespace
}  // namespace bmc_channel_test
