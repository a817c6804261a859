// Board files read into the full parts table: every kind of setting lands
// where its part puts it (a certificate store built from certificate files
// as efitools builds it), extends chains merge, names resolve, and every
// mistake names the file and the key.

#include <gtest/gtest.h>

#include <BootConfigBlock.h>

#include <cstdlib>

#include <filesystem>
#include <unistd.h>
#include <fstream>

#include "CertFixtures.h"
#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"
#include "Host/Board/Rtc/RtcPart.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Bmc/Services/StandardBmcServices.h"
#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Devices/Flash/FlashPart.h"

namespace host::board {
namespace {

namespace fs = std::filesystem;

// Each test writes board files into a temporary folder, loads them through a Board with the full
// parts table, and checks either the resulting state or the error. Loading alone fills info() and
// finds the mistakes. Tests that look at memory, variables, PCDs or devices start a boot first and
// then read the values back from the machine, the core or the part. The fixture's Write and Load
// work on the same folder, so a file has to be written before the board that names or extends it
// is loaded.
constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

class BoardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Its own folder: other runs of the tests (another build tree) may
    // use the temporary folder at the same time.
    dir_ = fs::path(::testing::TempDir()) /
           ("boards-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(getpid()));
    // These two folders are the search roots that Load passes on. The Scenarios folder has to
    // exist beforehand because an ofstream does not create missing directories.
    fs::create_directories(dir_ / "Boards");
    fs::create_directories(dir_ / "Drivers" / "SomeDxe" / "Scenarios");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Takes the name without its extension and replaces a file of the same name, which the loop over
  // the mistakes relies on. The temporary stream closes at the end of the statement, so the text
  // is on disk before a following Load reads it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "Boards" / (name + ".json")) << text;
  }
  // Builds a new board each time, so nothing carries over between loads in one test. A BoardError
  // passes through to the caller.
  std::unique_ptr<Board> Load(const std::string& name) {
    auto board = std::make_unique<Board>(MakeBoardParts());
    board->Load(name, BoardSearch{dir_ / "Boards", dir_ / "Drivers"});
    return board;
  }
  fs::path dir_;
};

TEST_F(BoardFileTest, EverySettingReachesTheBootItIsFor) {
  Write("base", R"({
    // comments are allowed
    "drivers": ["A", "B"],
    "bootConfigBlock": [ {"offset": "0x1170", "u32": 2}, {"offset": 16, "hex": "55 aa:01"} ],
    "debugGateWord": "0x55",
    "variables": [ {"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "hex": "01"} ],
    "pcds": [ {"token": 9, "type": "bool", "value": true},
              {"token": 8, "type": "pointer", "maxSize": 8, "ascii": "Tolq"} ],
    "rtc": "2026-02-28T23:59:30",
    "bmc": {"removeAfterRead": [43, 27], "registryVersion": "V4.68"},
    "cpld": {"registers": [{"register": "0x74", "u8": 2}]},
    "flash": {"size": "0x10000", "contents": [{"offset": "0x8000", "hex": "30 82"}]},
    "variableFaults": [ {"name": "OemConfig", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                         "status": "writeProtected", "count": 0} ]
  })");
  std::unique_ptr<Board> board = Load("base");
  EXPECT_EQ(board->info().name, "base");
  EXPECT_EQ(board->info().drivers, (std::vector<std::string>{"A", "B"}));
  board->StartBoot(ResetKind::kPowerOn);

  Machine& machine = board->machine();
  uint32_t count = 0;
  // Copied out through the host pointer to RAM, while the next two checks read over the bus; both
  // ways must show the board's bytes.
  std::memcpy(&count, machine.bus().RamPointer(BOOT_CONFIG_BLOCK_BASE + 0x1170, 4), 4);
  EXPECT_EQ(count, 2u);
  // The text "55 aa:01" gives the bytes 55, AA and 01: spaces and colons separate, and either
  // letter case is taken. A two-byte little-endian read of the first two is 0xAA55.
  EXPECT_EQ(machine.bus().Read(BOOT_CONFIG_BLOCK_BASE + 16, 2), 0xAA55u);
  EXPECT_EQ(machine.bus().Read(0x4F000C28, 4), 0x55u);

  const dxe::StoredVariable* setup = board->variables().Find(u"Setup", kSetupGuid);
  ASSERT_NE(setup, nullptr);
  // The board gives no attributes for Setup. The default 7 is the sum of non-volatile (1), boot
  // service (2) and runtime (4) access.
  EXPECT_EQ(setup->attributes, 7u) << "non-volatile, boot and runtime by default";
  EXPECT_EQ(board->variables().TakeFailure(u"OemConfig", kSetupGuid, dxe::VariableStore::Access::kWrite),
            EFI_WRITE_PROTECTED)
      << "writes fail unless the board says read";

  // A bool PCD reads back as the number 1. The pointer PCD below holds just the four characters
  // given: maxSize 8 is a limit, and the value is neither padded to it nor ended with a zero.
  EXPECT_EQ(board->core().pcds().Value(9), 1u);
  EXPECT_EQ(board->core().pcds().Bytes(8), (std::vector<uint8_t>{'T', 'o', 'l', 'q'}));
  EFI_TIME now = board->rtc()->Now();
  EXPECT_EQ(now.Month, 2);
  EXPECT_EQ(now.Second, 30);
  // The text has no zone, and the clock must say so: a TimeZone of 0 would claim UTC instead.
  EXPECT_EQ(now.TimeZone, EFI_UNSPECIFIED_TIMEZONE);

  BmcPart& bmc = board->Get<BmcPart>("test");
  EXPECT_TRUE(bmc.bmc().Service<BmcFileStore>().RemovesAfterRead(27));
  EXPECT_EQ(bmc.bmc().Service<BmcRegistryVersion>().registry_version(), "V4.68");
  // The board file gives the register by its number, 0x74, and the test reads it by the model's
  // constant, so this also ties the two together.
  EXPECT_EQ(board->Get<CpldPart>("test").cpld().Get(Cpld::kBoardOptions), 2u);
  FlashImage& flash = board->Get<FlashPart>("test").flash();
  EXPECT_EQ(flash.size(), 0x10000u);
  // The board gives two bytes at 0x8000. The third reads 0xFF, the erased state of flash, so
  // whatever contents leave out is erased and not zero.
  EXPECT_EQ(flash.Bytes(0x8000, 3), (std::vector<uint8_t>{0x30, 0x82, 0xFF}));
}

// The board mixes both forms of one certificate: DER with an owner, then PEM without one. Each
// becomes a signature list of its own, in the order of the file, and the expected bytes are built
// from the output of an independent tool.
TEST_F(BoardFileTest, ACertificateStoreIsBuiltFromCertificateFiles) {
  cert_fixtures::Cert cert = cert_fixtures::MakeCert({});
  std::ofstream(dir_ / "Boards" / "ca.pem") << cert.pem;
  std::ofstream(dir_ / "Boards" / "ca.der", std::ios::binary)
      .write(reinterpret_cast<const char*>(cert.der.data()), static_cast<std::streamsize>(cert.der.size()));
  Write("store", R"({"variables": [{"name": "TlsCaCertificate", "guid": "FD2340D0-3DAB-4349-A6C7-3B4F12B48EAE",
                                    "attributes": 3, "certificates": [
                                      {"path": "ca.der", "owner": "11111111-2222-3333-4444-555555555555"},
                                      {"path": "ca.pem"}]}]})");
  std::unique_ptr<Board> board = Load("store");
  board->StartBoot(ResetKind::kPowerOn);
  const EFI_GUID tls = {0xFD2340D0, 0x3DAB, 0x4349, {0xA6, 0xC7, 0x3B, 0x4F, 0x12, 0xB4, 0x8E, 0xAE}};
  const dxe::StoredVariable* stored = board->variables().Find(u"TlsCaCertificate", tls);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->attributes, 3u);

  // efitools lays out the DER list; the PEM one is the same with the text.
  fs::path esl = dir_ / "ca.esl";
  // The -g option sets the owner GUID and has to match the owner of the DER entry in the board
  // file. The tool is given the PEM file but writes the DER form into the list.
  std::string command = std::string(CERT_TO_EFI_SIG_LIST) + " -g 11111111-2222-3333-4444-555555555555 " +
                        (dir_ / "Boards" / "ca.pem").string() + " " + esl.string() + " >/dev/null 2>&1";
  // Asserted, because without the tool's output there is nothing to compare with.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(esl, std::ios::binary);
  std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 44 is the 28-byte list header plus the 16-byte owner GUID in front of the certificate data.
  ASSERT_EQ(expected.size(), 44 + cert.der.size());
  // Only the header is copied, which keeps the signature type. The list size at byte 16 and the
  // signature size at byte 24 are then patched for the longer PEM text.
  std::vector<uint8_t> pem_list(expected.begin(), expected.begin() + 28);
  // The list size counts everything: header, owner and text. For a text of 1000 bytes it is 1044,
  // or 0x414, stored as 14 04. Only the low two bytes are written, so the sizes here must stay
  // below 65536.
  pem_list[16] = static_cast<uint8_t>(44 + cert.pem.size());
  pem_list[17] = static_cast<uint8_t>((44 + cert.pem.size()) >> 8);
  // The signature size leaves out the 28-byte header and counts owner and text: 1016 for a text of
  // 1000 bytes, or 0x3F8, stored as F8 03.
  pem_list[24] = static_cast<uint8_t>(16 + cert.pem.size());
  pem_list[25] = static_cast<uint8_t>((16 + cert.pem.size()) >> 8);
  // Growing from 28 to 44 bytes adds sixteen zeros, the owner GUID of an entry that names no
  // owner.
  pem_list.resize(44, 0);
  pem_list.insert(pem_list.end(), cert.pem.begin(), cert.pem.end());
  expected.insert(expected.end(), pem_list.begin(), pem_list.end());
  EXPECT_EQ(stored->data, expected);
}

TEST_F(BoardFileTest, TheClockTakesATimeZone) {
  // The zone is held in minutes with the sign of the text: -05:30 gives -(5 * 60 + 30) = -330. A
  // trailing Z gives 0, which is not the same as no zone at all.
  const std::pair<const char*, INT16> cases[] = {
      {"2026-12-18T08:30:00", EFI_UNSPECIFIED_TIMEZONE},
      {"2026-12-18T08:30:00Z", 0},
      {"2026-12-18T08:30:00+01:00", 60},
      {"2026-12-18T08:30:00-05:30", -330},
  };
  for (const auto& [text, zone] : cases) {
    // Calls the parser directly, with no board file or boot; Where only supplies the file and key
    // that an error would name.
    EFI_TIME time = RtcPart::ParseTime(Json(text), Where{"board", "rtc"});
    EXPECT_EQ(time.TimeZone, zone) << text;
    // A zone must not shift the hour: 08:30 stays 8 in each case and is not converted to UTC.
    EXPECT_EQ(time.Hour, 8) << text << ": the clock reads local time";
  }
}

TEST_F(BoardFileTest, ExtendsAppendsListsAndReplacesTheRest) {
  Write("base", R"({"drivers": ["A"], "bootConfigBlock": [{"offset": 0, "u8": 1}, {"offset": 1, "u8": 1}],
                    "debugGateWord": 0})");
  Write("child", R"({"extends": "base", "drivers": ["B", "C"],
                     "bootConfigBlock": [{"offset": 0, "u8": 2}], "debugGateWord": 85})");
  std::unique_ptr<Board> board = Load("child");
  // The drivers are a list as well, yet the child's list stands alone here: A from the base is
  // gone. The entries of bootConfigBlock, in contrast, are joined.
  EXPECT_EQ(board->info().drivers, (std::vector<std::string>{"B", "C"}));
  // The name comes from the file that was loaded, not from the one it extends.
  EXPECT_EQ(board->info().name, "child");
  board->StartBoot(ResetKind::kPowerOn);
  // The base writes 1 to bytes 0 and 1, then the child writes 2 to byte 0. The bytes 02 01 read as
  // 0x0102. The 1 in byte 1 shows that the base's list was kept, the 2 in byte 0 that the child's
  // entries came later.
  EXPECT_EQ(board->machine().bus().Read(BOOT_CONFIG_BLOCK_BASE, 2), 0x0102u)
      << "the child's bytes are written after the base's";
  EXPECT_EQ(board->machine().bus().Read(0x4F000C28, 4), 85u);
}

TEST_F(BoardFileTest, NamesAreFoundInTheBoardsFolderAndInTheDriversScenarios) {
  fs::create_directories(dir_ / "Boards" / "more");
  Write("base", R"({"drivers": ["A"]})");
  // The base lies one folder above this file, so the name in extends is looked up from the boards
  // folder and not from the folder of the extending file.
  std::ofstream(dir_ / "Boards" / "more" / "one.json") << R"({"extends": "base", "drivers": ["B"]})";
  std::ofstream(dir_ / "Drivers" / "SomeDxe" / "Scenarios" / "two.json")
      << R"({"extends": "base", "drivers": ["C"]})";
  EXPECT_EQ(Load("more/one")->info().drivers, (std::vector<std::string>{"B"}));
  // The extension may be given or left out, and the board's name has neither the folder nor the
  // extension.
  EXPECT_EQ(Load("more/one.json")->info().name, "one");
  // A name of the form driver/scenario leads to Drivers/SomeDxe/Scenarios/two.json; the Scenarios
  // folder is not part of the name.
  EXPECT_EQ(Load("SomeDxe/two")->info().drivers, (std::vector<std::string>{"C"}))
      << "a driver's scenario, extending a board of the boards folder";
}

TEST_F(BoardFileTest, MistakesNameTheFileAndTheKey) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Each expected text is a fragment of the message, mostly starting with the path of the key,
  // with list positions counted from 0. Several rows sit just past a limit: 0x80 is the first
  // value above a 7-bit address, flash data of two bytes at offset 15 ends at 17 in a size of 16,
  // and "ab" is one character longer than its maxSize. A new check in a part needs its row here.
  const Case cases[] = {
      {R"({"driver": []})", "driver: unknown key"},
      {R"({"bootConfigBlock": [{"offset": 1}]})", "bootConfigBlock[0]: needs exactly one of"},
      {R"({"bootConfigBlock": [{"offset": 1, "u16": 70000}]})", "bootConfigBlock[0].u16: does not fit"},
      {R"({"bootConfigBlock": [{"offset": 1, "hex": "5"}]})", "odd number of hex digits"},
      {R"({"bootConfigBlock": [{"offset": "0x7FFFF", "u16": 1}]})", "bootConfigBlock[0]: data at offset"},
      {R"({"hobs": [{"guid": "not-a-guid"}]})", "hobs[0].guid: \"not-a-guid\" is not a GUID"},
      {R"({"pcds": [{"token": 1, "type": "int"}]})", "pcds[0].type: must be one of"},
      {R"({"pcds": [{"token": 1, "type": "pointer", "maxSize": 1, "ascii": "ab"}]})",
       "longer than maxSize"},
      {R"({"rtc": "yesterday"})", "rtc: must be a time"},
      {R"({"rtc": "2026-12-18T08:30:00+1"})", "rtc: must be a time"},
      {R"({"rtc": "2026-12-18T08:30:00 later"})", "rtc: must be a time"},
      {R"({"flash": {"size": 16, "contents": [{"offset": 15, "hex": "01 02"}]}})",
       "flash.contents: data at 15 runs past the flash's end"},
      {R"({"flash": {"faults": [{"call": "program"}]}})", "flash.faults[0].call: must be erase, write or read"},
      {R"({"flash": {"faults": [{"call": "write", "status": "busy"}]}})", "flash.faults[0].status: must be"},
      {R"({"flash": {"protocol": 0}})", "flash.protocol:"},
      {R"({"variableFaults": [{"name": "A", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                               "access": "delete"}]})", "variableFaults[0].access: must be read or write"},
      {R"({"bmc": {"removeAfterRead": [256]}})", "bmc.removeAfterRead[0]: is too large"},
      {R"({"bmc": {"registryVersion": 4.68}})", "bmc.registryVersion: must be a text"},
      {R"({"cpld": {"mailbox": {"faults": [{"fault": "melted"}]}}})", "cpld.mailbox.faults[0].fault: must be one of"},
      {R"({"i2c": {"targets": [{"port": 4, "address": "0x80", "kind": "eeprom"}]}})",
       "i2c.targets[0].address: is a 7-bit address"},
      {R"({"ipmi": {"pollcount": 3}})", "ipmi.pollcount: unknown key"},
      {R"({"debugGateWord": -1})", "debugGateWord: must not be negative"},
      {R"({"bootConfigBlock": [{"ofset": 1, "u8": 1}]})", "bootConfigBlock[0].ofset: unknown key"},
      {R"({"variables": [{"name": "A", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "atributes": 7, "u8": 1}]})",
       "variables[0].atributes: unknown key"},
      {R"({"bmc": {"files": [{"file": 27, "asci": "x"}]}})", "bmc.files[0].asci: unknown key"},
      {R"({"serdes": {"bridge": {"socket": 1}}})",
       "serdes.bridge.socket: names a socket that serdes.sockets does not list"},
      {R"({"serdes": {"sockets": [1]}})", "serdes.sockets: must hold socket 0"},
      {R"({"serdes": {"sockets": [0, 1], "bridge": {"faults": [{"fault": "late"}]}}})",
       "serdes.bridge.faults[0].fault: must be noStop, goStuck or noAcknowledge"},
      {R"({"variables": [{"name": "A", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "certificates": []}]})",
       "variables[0].certificates: must be a list of at least one certificate"},
      {R"({"variables": [{"name": "A", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "u8": 1,
                          "certificates": [{"hex": "30"}]}]})", "variables[0]: gives data or certificates, not both"},
      {R"({"variables": [{"name": "A", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                          "certificates": [{"hex": "30", "owner": "x"}]}]})", "certificates[0].owner: \"x\" is not a GUID"},
      {R"({"systemPassword": {"administrator": 7}})", "systemPassword.administrator: must be a text"},
      {R"({"bmc": {"passwordChanges": [{"new": "x"}]}})", "bmc.passwordChanges[0]: needs \"old\" and \"new\""},
      {R"({"pcie": {"sockets": [0, 4]}})", "pcie.sockets[1]: is a socket 0-3"},
      {R"({"pcie": {"sockets": [0, 1, 0]}})", "pcie.sockets[2]: is listed twice"},
      {R"({"pcie": {"links": []}})", "pcie.links: unknown key"},
      {R"({"extends": "missing"})", "cannot read the board file"},
      {R"({"drivers": [1]})", "drivers[0]: must be a driver name"},
      {"{ not json", "parse error"},
  };
  for (const Case& c : cases) {
    Write("bad", c.text);
    try {
      // No boot is started, so each mistake has to be found while the file is read, the flash and
      // boot configuration block bounds included.
      Load("bad");
      // Records the failure and goes on, so one accepted text does not hide the rows after it.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const BoardError& e) {
      // Only BoardError is caught, so a JSON syntax error must arrive as one too, as the last row
      // checks; another exception type would end the test as a failure.
      std::string message = e.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " gave: " << message;
      EXPECT_NE(message.find("bad.json"), std::string::npos) << message;
    }
  }
}

// Each file extends the other, so following the chain without remembering the files already
// visited would never end.
TEST_F(BoardFileTest, AnExtendsLoopStops) {
  Write("a", R"({"extends": "b"})");
  Write("b", R"({"extends": "a"})");
  try {
    Load("a");
    ADD_FAILURE() << "a loop was accepted";
  } catch (const BoardError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("extends: a loop: "), std::string::npos) << message;
    // The message has to show the chain itself, file by file, so the reader can see where it
    // closes.
    EXPECT_NE(message.find("a.json -> "), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace host::board
