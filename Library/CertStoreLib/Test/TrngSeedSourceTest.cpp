// OpenSSL's random generator seeded from the TRNG model: random bytes come
// only after TRNG words were read, and a TRNG without output makes them
// fail.

#include <Library/CertStoreLib.h>

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include "Host/Devices/Trng/Trng.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace {

class TrngSeedTest : public host::testing::MachineTest {
 protected:
  void SetUp() override {
    trng = &host::AddTrng(machine);
  }
  host::Trng* trng = nullptr;
};

TEST_F(TrngSeedTest, RandomBytesAreSeededFromTheTrng) {
  ASSERT_EQ(CertStoreUseTrngSeedSource(), EFI_SUCCESS);

  // No output at all: seeding fails, and with it the request.
  trng->SetNoOutput(0, 1'000'000);
  unsigned char bytes[32] = {};
  EXPECT_NE(RAND_bytes(bytes, sizeof(bytes)), 1);
  EXPECT_NE(host::testing::CapturedSerialOutput().find("RandCanary GetRandomNumber failed!"),
            std::string::npos);

  // With output the next request seeds and succeeds.
  trng->SetNoOutput(0, 0);
  uint64_t before = trng->TotalReads();
  EXPECT_EQ(RAND_bytes(bytes, sizeof(bytes)), 1);
  EXPECT_GT(trng->TotalReads(), before);

  // A second installation is refused while the first is in use.
  EXPECT_EQ(CertStoreUseTrngSeedSource(), EFI_ALREADY_STARTED);
  CertStoreReleaseTrngSeedSource();
}

// As two boots in one process: after a release OpenSSL no longer reaches
// the TRNG, and a new installation seeds afresh from it.
TEST_F(TrngSeedTest, AReleasedSourceLeavesOpenSslAloneAndCanBeInstalledAgain) {
  unsigned char bytes[32] = {};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(CertStoreUseTrngSeedSource(), EFI_SUCCESS);
    uint64_t before = trng->TotalReads();
    EXPECT_EQ(RAND_bytes(bytes, sizeof(bytes)), 1);
    EXPECT_GT(trng->TotalReads(), before);
    CertStoreReleaseTrngSeedSource();

    before = trng->TotalReads();
    trng->SetNoOutput(0, 1'000'000);
    EXPECT_EQ(RAND_bytes(bytes, sizeof(bytes)), 1) << "the process's own generator";
    EXPECT_EQ(trng->TotalReads(), before);
    trng->SetNoOutput(0, 0);
  }
  CertStoreReleaseTrngSeedSource();  // a second release does nothing
}

}  // namespace
