// The file store: write and read sessions, remove-after-read, and the
// files/ folder of its outputs.

#include <gtest/gtest.h>

#include <string>

#include "Host/Devices/Bmc/Services/FileStore/BmcFileStore.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Iana;
using bmc_test::Oem;
using bmc_test::Parse;

class BmcFileStoreTest : public testing::MachineTest {
 protected:
  // The reply to OEM 0x92 with these bytes after the enterprise number.
  std::pair<uint8_t, std::vector<uint8_t>> Send(std::vector<uint8_t> after_iana) {
    return Parse(bmc.Exchange(Oem(0x92, after_iana)));
  }

  BmcModel bmc;
  BmcFileStore& store = bmc.AddService<BmcFileStore>();
};

TEST_F(BmcFileStoreTest, AWriteIsStoredOnlyWhenComplete) {
  const uint8_t file = 25;
  // Prepare 3 bytes, send 2 of them, finish.
  EXPECT_EQ(Send({0x09, 0, file, 0x00, 0, 3, 0, 0, 0}).first, 0);
  EXPECT_EQ(Send({0x09, 0, file, 0x01, 0x03, 0, 0, 0, 0, 1, 2}).first, 0);
  EXPECT_EQ(Send({0x09, 0, file, 0x01, 0x00, 2, 0, 0, 0, 9}).first, ipmi_cc::kChecksumMismatch);
  EXPECT_EQ(Send({0x09, 0, file, 0x01, 0x09, 2, 0, 0, 0, 9, 9}).first,
            ipmi_cc::kParameterOutOfRange);
  EXPECT_EQ(Send({0x09, 0, file, 0x03, 0x0C}).first, ipmi_cc::kNotInPresentState);
  EXPECT_EQ(store.File(file), nullptr);
  ASSERT_EQ(store.FileWrites().size(), 1u);
  EXPECT_FALSE(store.FileWrites()[0].complete);
  EXPECT_EQ(store.FileWrites()[0].problem, "1 of 3 bytes never arrived");
  EXPECT_EQ(Send({0x09, 0, file, 0x01, 0x00, 0, 0, 0, 0, 0}).first, ipmi_cc::kNotInPresentState)
      << "the session ended with the finish";

  // A zero-length file is a prepare and a finish.
  EXPECT_EQ(Send({0x09, 0, file, 0x00, 0, 0, 0, 0, 0}).first, 0);
  EXPECT_EQ(Send({0x09, 0, file, 0x03, 0x00}).first, 0);
  ASSERT_NE(store.File(file), nullptr);
  EXPECT_TRUE(store.File(file)->empty());
}

TEST_F(BmcFileStoreTest, ReadsAnnounceTheLengthAndFlagTheLastChunk) {
  store.SetFile(27, std::string(300, 'x'));
  auto [cc, prepare] = Send({0x0A, 0, 27, 0x00});
  EXPECT_EQ(cc, 0);
  std::vector<uint8_t> iana = Iana();
  std::vector<uint8_t> expected = {iana[0], iana[1], iana[2], 0, 0x2C, 0x01, 0, 0};
  EXPECT_EQ(prepare, expected);

  auto [cc1, first] = Send({0x0A, 0, 27, 0x01, 0, 0, 0, 0, 230});
  ASSERT_EQ(first.size(), 3u + 1 + 230 + 1);
  EXPECT_EQ(first[3], 0);
  EXPECT_EQ(first.back(), uint8_t(230 * 'x'));
  auto [cc2, last] = Send({0x0A, 0, 27, 0x01, 230, 0, 0, 0, 230});
  ASSERT_EQ(last.size(), 3u + 1 + 70 + 1);
  EXPECT_EQ(last[3], 1);

  auto [cc3, absent] = Send({0x0A, 0, 99, 0x00});
  EXPECT_EQ(std::vector<uint8_t>(absent.begin() + 3, absent.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(Send({0x0A, 0, 99, 0x01, 0, 0, 0, 0, 230}).first, ipmi_cc::kNotInPresentState);
}

// The certificate request is handed out once: read through, it is gone; a
// read that stopped short leaves it. Other files stay.
TEST_F(BmcFileStoreTest, TheCertificateRequestIsRemovedOnceReadThrough) {
  auto read_file = [&](uint8_t file, bool to_the_end) {
    Send({0x0A, 0, file, 0x00});
    if (to_the_end) Send({0x0A, 0, file, 0x01, 0, 0, 0, 0, 230});
    Send({0x0A, 0, file, 0x03});
  };
  EXPECT_TRUE(store.RemovesAfterRead(43));
  EXPECT_FALSE(store.RemovesAfterRead(27));

  store.SetFile(43, std::string("{}"));
  read_file(43, false);
  EXPECT_NE(store.File(43), nullptr);
  read_file(43, true);
  EXPECT_EQ(store.File(43), nullptr);

  store.SetFile(27, std::string("{}"));
  read_file(27, true);
  EXPECT_NE(store.File(27), nullptr);

  store.SetRemoveAfterRead(43, false);
  store.SetFile(43, std::string("{}"));
  read_file(43, true);
  EXPECT_NE(store.File(43), nullptr);
}

// Every write is an output, numbered per file, marked when it was not
// stored; the folder is there even when nothing was written.
TEST_F(BmcFileStoreTest, EveryWriteIsAnOutputUnderFiles) {
  std::vector<BmcOutputFile> none;
  store.Outputs(none);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].path, "files");
  EXPECT_TRUE(none[0].is_folder);

  auto write = [&](uint8_t file, uint8_t byte, bool finish) {
    Send({0x09, 0, file, 0x00, 0, 1, 0, 0, 0});
    Send({0x09, 0, file, 0x01, byte, 0, 0, 0, 0, byte});
    if (finish) Send({0x09, 0, file, 0x03, byte});
  };
  write(26, 'z', true);
  write(25, 'a', false);  // abandoned by the next prepare
  write(26, 'y', true);

  std::vector<BmcOutputFile> outputs = bmc.Outputs();
  std::vector<std::string> paths;
  for (const BmcOutputFile& output : outputs) paths.push_back(output.path.generic_string());
  EXPECT_EQ(paths, (std::vector<std::string>{"ipmi-transcript.txt", "files", "files/26-1.bin",
                                             "files/25-1.incomplete.bin", "files/26-2.bin"}));
  EXPECT_EQ(bmc_test::Text(outputs[2]), "z");
  EXPECT_EQ(bmc_test::Text(outputs[3]), "a");
  EXPECT_EQ(bmc_test::Text(outputs[4]), "y");
}

}  // namespace
}  // namespace host
