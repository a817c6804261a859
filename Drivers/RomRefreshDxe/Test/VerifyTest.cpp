// Verify over data signed by the openssl command line: the build's test
// key (whose private half is committed) is the trusted one; another key is
// made with openssl genrsa for each run.

#include <gtest/gtest.h>

#include <PlatformBuildSettings.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RomRefreshFixture.h"

namespace rom_refresh_test {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged through stream buffer iterators. A file that can't be opened compares
// equal to the end iterator at once, so the result is an empty vector and not an error.
std::vector<uint8_t> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs one openssl command with its output discarded; on a non-zero exit the command line itself
// is the failure message. The assertion returns from this helper only, so a caller goes on to its
// next command after a failure.
void Openssl(const std::string& arguments) {
  std::string command = std::string(OPENSSL_COMMAND) + " " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A signature block: the 0x28-byte head, the key, the signature at the
// next multiple of 4.
std::vector<uint8_t> Block(const std::vector<uint8_t>& key, const std::vector<uint8_t>& signature) {
  // Rounding up with +3 and the mask puts the signature on a multiple of 4: a 270-byte key takes
  // 272 bytes, so its signature starts at 0x28 + 272 = 0x138. The 0xA5 fill leaves the unused head
  // bytes and the padding non-zero.
  std::vector<uint8_t> block(0x28 + ((key.size() + 3) & ~size_t{3}) + signature.size(), 0xA5);
  // The key length goes to 0x1C and the signature length to 0x20. The key length is the one before
  // padding, so a reader of the block has to round it up again to find the signature.
  uint32_t lengths[2] = {static_cast<uint32_t>(key.size()), static_cast<uint32_t>(signature.size())};
  std::memcpy(block.data() + 0x1C, lengths, sizeof(lengths));
  std::memcpy(block.data() + 0x28, key.data(), key.size());
  std::memcpy(block.data() + 0x28 + ((key.size() + 3) & ~size_t{3}), signature.data(), signature.size());
  return block;
}

// The inputs shared by the tests of the suite. Both signatures are over the same data, so the
// pairs differ only in the key.
struct Material {
  std::vector<uint8_t> data;
  std::vector<uint8_t> trusted_key, signature;       // the build's test key
  std::vector<uint8_t> other_key, other_signature;  // a key of this run
};

// Keys and signatures are made once for the suite, because they need several openssl processes;
// the tests only read them and build their own blocks from copies.
class VerifyTest : public RomRefreshTest {
 protected:
  // Runs before the first test of the suite. The process id in the directory name keeps parallel
  // runs apart, and everything is read into memory before the directory is removed.
  static void SetUpTestSuite() {
    fs::path dir = fs::path(testing::TempDir()) / ("rom-refresh-verify-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Material& m = material();
    m.data.resize(70000);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 after the cast.
    for (size_t i = 0; i < m.data.size(); ++i) m.data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before openssl reads it.
    std::ofstream(dir / "data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(m.data.data()), static_cast<std::streamsize>(m.data.size()));
    const std::string d = dir.string() + "/";
    const std::string key = TEST_UPDATE_SIGNING_KEY;
    // -RSAPublicKey_out writes the bare PKCS#1 key (modulus and exponent) without an algorithm
    // header, the form the platform's key bytes are compared with.
    Openssl("rsa -in " + key + " -RSAPublicKey_out -outform DER -out " + d + "trusted.der");
    Openssl("dgst -sha256 -sign " + key + " -out " + d + "data.sig " + d + "data.bin");
    Openssl("genrsa -out " + d + "other.pem 2048");
    Openssl("rsa -in " + d + "other.pem -RSAPublicKey_out -outform DER -out " + d + "other.der");
    Openssl("dgst -sha256 -sign " + d + "other.pem -out " + d + "other.sig " + d + "data.bin");
    m.trusted_key = ReadFile(dir / "trusted.der");
    m.signature = ReadFile(dir / "data.sig");
    m.other_key = ReadFile(dir / "other.der");
    m.other_signature = ReadFile(dir / "other.sig");
    fs::remove_all(dir);
  }
  // A function-local static, built on first use, and returned by reference so that the suite setup
  // fills the same object the tests read.
  static Material& material() {
    static Material m;
    return m;
  }

  // One step, its request at an odd address as a caller may lay it out.
  EFI_STATUS Step(UINT8 operation, const void* data, UINT32 size = 0) {
    // The array is 8-aligned, so bytes + 1 is odd. Within the request the operation is at 0, the
    // data pointer at 1 and the size at 9; the last two go in with memcpy because they are
    // unaligned.
    alignas(8) uint8_t bytes[1 + sizeof(FLASH_VERIFY_REQUEST)] = {};
    auto* request = reinterpret_cast<FLASH_VERIFY_REQUEST*>(bytes + 1);
    bytes[1] = operation;
    uint64_t pointer = reinterpret_cast<uint64_t>(data);
    std::memcpy(bytes + 2, &pointer, 8);
    std::memcpy(bytes + 10, &size, 4);
    return service()->Verify(service(), request);
  }
};

TEST_F(VerifyTest, TheBuildsTestKeyIsTheTrustedOne) {
  if (!PLATFORM_TRUSTED_UPDATE_KEY_IS_TEST_KEY) GTEST_SKIP() << "this build trusts its own key";
  const uint8_t trusted[] = {PLATFORM_TRUSTED_UPDATE_KEY_BYTES};
  EXPECT_EQ(material().trusted_key, std::vector<uint8_t>(trusted, trusted + sizeof(trusted)));
}

TEST_F(VerifyTest, StepsOverSignedData) {
  if (!PLATFORM_TRUSTED_UPDATE_KEY_IS_TEST_KEY) GTEST_SKIP() << "the data is signed with the test key";
  const Material& m = material();
  const EFI_GUID sha256 = FLASH_VERIFY_SHA256_GUID;
  const EFI_GUID other_guid = {0x8A841796, 0x27F1, 0x4045, {0xB1, 0x5B, 0xD5, 0x60, 0xDD, 0xDC, 0xE3, 0xD9}};
  std::vector<uint8_t> corrupted = m.signature;
  // One flipped bit leaves the length right, so this case is about the signature's value, while
  // the shortened copy below is about its length.
  corrupted[corrupted.size() / 2] ^= 0x01;
  std::vector<uint8_t> short_signature(m.signature.begin(), m.signature.end() - 1);
  const std::vector<uint8_t> good = Block(m.trusted_key, m.signature);
  const std::vector<uint8_t> bad_signature = Block(m.trusted_key, corrupted);
  const std::vector<uint8_t> another_key = Block(m.other_key, m.other_signature);
  // The key in this block is the trusted one, so the refusal has to come from checking the
  // signature and not from comparing keys.
  const std::vector<uint8_t> other_signer = Block(m.trusted_key, m.other_signature);
  const std::vector<uint8_t> too_short = Block(m.trusted_key, short_signature);
  const UINT32 all = static_cast<UINT32>(m.data.size());
  // 4097 is 64 * 64 + 1, so the first piece ends one byte into a SHA-256 block and the hash has to
  // carry that byte over to the next piece.
  const UINT32 first = 4097;
  const uint8_t* rest = m.data.data() + first;

  struct S {
    UINT8 operation;
    const void* data;
    UINT32 size;
    EFI_STATUS status;
  };
  struct Case {
    const char* what;
    std::vector<S> steps;
  };
  // Operation 1 begins with a digest GUID, 2 adds data and 3 finishes with a signature block. The
  // steps hold raw pointers into the vectors above, which must outlive the table. Once a step has
  // failed or a finish is done, the later steps of a case expect EFI_ABORTED until a new begin.
  const Case cases[] = {
      {"signed with the trusted key", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                                       {3, good.data(), 0, EFI_SUCCESS}}},
      {"the data in pieces, one of them empty",
       {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), first, EFI_SUCCESS}, {2, rest, 0, EFI_SUCCESS},
        {2, rest, all - first, EFI_SUCCESS}, {3, good.data(), 0, EFI_SUCCESS}}},
      {"a begin starts over", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), first, EFI_SUCCESS},
                               {1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                               {3, good.data(), 0, EFI_SUCCESS}}},
      {"another digest GUID", {{1, &other_guid, 0, EFI_ABORTED}, {2, m.data.data(), all, EFI_ABORTED}}},
      {"a corrupted signature", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                                 {3, bad_signature.data(), 0, EFI_ABORTED}}},
      {"other data", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), first, EFI_SUCCESS},
                      {3, good.data(), 0, EFI_ABORTED}}},
      {"another key with its own signature", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                                              {3, another_key.data(), 0, EFI_ABORTED}}},
      {"the trusted key, another signer", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                                           {3, other_signer.data(), 0, EFI_ABORTED}}},
      {"a signature shorter than the modulus", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                                                {3, too_short.data(), 0, EFI_ABORTED}}},
      {"data before a begin", {{2, m.data.data(), all, EFI_ABORTED}, {3, good.data(), 0, EFI_ABORTED}}},
      {"a second finish", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                           {3, good.data(), 0, EFI_SUCCESS}, {3, good.data(), 0, EFI_ABORTED}}},
      {"operation 4 ends the check", {{1, &sha256, 0, EFI_SUCCESS}, {2, m.data.data(), all, EFI_SUCCESS},
                                      {4, m.data.data(), 0, EFI_ABORTED}, {3, good.data(), 0, EFI_ABORTED}}},
      {"a step without data ends the check",
       {{1, &sha256, 0, EFI_SUCCESS}, {2, nullptr, 0, EFI_INVALID_PARAMETER}, {2, m.data.data(), all, EFI_ABORTED}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const S& s = c.steps[i];
      EXPECT_EQ(Step(s.operation, s.data, s.size), s.status) << "step " << i;
    }
    // The service keeps its state between calls. A check left open here could let the case that
    // sends data before a begin succeed.
    Step(4, &sha256);  // a clean start for the next case
  }
  EXPECT_EQ(service()->Verify(service(), nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(VerifyTest, EachStepLogsItsResult) {
  const EFI_GUID sha256 = FLASH_VERIFY_SHA256_GUID;
  const EFI_GUID zero = {};
  const Material& m = material();
  EXPECT_EQ(Step(1, &zero), EFI_ABORTED);
  EXPECT_TRUE(Logged("init Err:255\r\n"));
  ASSERT_EQ(Step(1, &sha256), EFI_SUCCESS);
  ASSERT_EQ(Step(2, m.data.data(), 16), EFI_SUCCESS);
  char line[64];
  // The size is logged in hexadecimal, so 16 bytes appear as 10. The update line carries 1 for a
  // step that succeeded, whereas the refused begin above logged 255.
  std::snprintf(line, sizeof(line), "Buffer:%llX, Size:10\r\nupdate Err:1\r\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m.data.data())));
  EXPECT_TRUE(Logged(line)) << line;
  std::vector<uint8_t> another_key = Block(m.other_key, m.other_signature);
  // The signature covers all the data and only 16 bytes were hashed, so the status alone wouldn't
  // tell why it failed; the log line checked next ties the refusal to the key.
  EXPECT_EQ(Step(3, another_key.data()), EFI_ABORTED);
  EXPECT_TRUE(Logged("is not the platform's update key\r\nfinal Err:4\r\n"));
}

}  // namespace
}  // namespace rom_refresh_test
