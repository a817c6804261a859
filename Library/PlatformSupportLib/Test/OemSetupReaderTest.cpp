// The OEM setup reader on the DXE core model's variable services, with the
// boot configuration block and the CPLD model behind the board-dependent
// default bytes: stored, absent, oversized, short and unreadable variables,
// pairs the reader does not serve, and both defaults images byte for byte.

#include <Library/PlatformSupport/OemSetupReader.h>

#include <BootConfigBlock.h>
#include <CpldRegisters.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace {

using host::dxe::VariableStore;

// Reads single setup bytes and whole records through the reader on a modelled board, and checks
// the values, the log text and the GetVariable calls behind them. SetUp writes the default board
// into the configuration block and the CPLD, then points the runtime services pointer at a copy
// whose GetVariable records each call and passes it on. Tests store records of a chosen size, or
// none, and can make a read fail. Board-dependent defaults are taken from the board at the moment
// of a fill, so SetBoard has to come before the read it should affect.
constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// What the earlier stages and the CPLD tell the defaults fillers.
struct Board {
  uint32_t cpu_kind = 0;
  uint8_t frequency_code = 0;
  uint32_t battery_word = 0;
  uint8_t cpld_options = 0;
};

// The default board of these tests: CPU kind 4, ratio 30, a battery back-up
// unit, CPLD option bit 1 set.
constexpr Board kBoard = {4, 0x3C, 0x3B3B3B3B, 0x02};

// A stored record whose bytes differ from the defaults at the offsets read.
std::vector<uint8_t> Pattern(size_t size) {
  // 13 is odd, so the values run through all 256 before they repeat. Byte 26 is 26 * 13 + 90 =
  // 428, kept as 172, where the default is 5; byte 100 is 110 against a default of 99.
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 0x5A);
  return bytes;
}

// One GetVariable call as the variable services saw it.
struct Read {
  std::u16string name;
  UINTN size;
};

class OemSetupReaderTest : public host::testing::BoardTest {
 protected:
  OemSetupReaderTest() : BoardTest({{"bootConfigBlock", "cpld"}}) {}

  void SetUp() override {
    BoardTest::SetUp();
    SetBoard(kBoard);

    // The firmware sees a copy of the runtime services whose GetVariable
    // records its calls before passing them on to the core's.
    runtime = *core().system_table()->RuntimeServices;
    // Saved before the pointer is replaced; otherwise the recording function would call itself.
    forward_get = runtime.GetVariable;
    runtime.GetVariable = CountingGetVariable;
    system_table = *core().system_table();
    system_table.RuntimeServices = &runtime;
    // Each test has a fixture object of its own, so the library's pointer has to be moved to this
    // object's copy every time.
    UefiRuntimeServicesTableLibConstructor(core().image_handle(), &system_table);
    // The list is static and would carry over calls from the test before.
    reads.clear();
    host::testing::ClearCapturedSerialOutput();
  }

  void TearDown() override {
    // Applies to each test of this fixture. Records stored with Put do not count as writes here,
    // so tests can prepare variables freely.
    EXPECT_TRUE(core().runtime().VariableWrites().empty()) << "the reader never writes a variable";
    BoardTest::TearDown();
  }

  host::Cpld& cpld() { return part<host::CpldPart>().cpld(); }

  void SetBoard(const Board& board) {
    auto put = [&](uint32_t offset, const void* value, size_t size) {
      std::memcpy(machine().bus().RamPointer(BOOT_CONFIG_BLOCK_BASE + offset, size), value, size);
    };
    put(BootConfigCpuKind.Offset, &board.cpu_kind, 4);
    put(BootConfigCpuFrequencyCode.Offset, &board.frequency_code, 1);
    put(BootConfigBatteryBackup.Offset, &board.battery_word, 4);
    // Set changes the register without counting as a write, so a later check that the CPLD was
    // only read still holds.
    cpld().Set(CPLD_REG_BOARD_OPTIONS, board.cpld_options);
  }

  // The size is stored as given, with no check against the record, which lets tests store short
  // and oversized records.
  void PutOemConfig(std::vector<uint8_t> data) {
    variables().Put(OEM_CONFIG_NAME, gOemConfigGuid, kNvBsRt, std::move(data));
  }
  void PutOemConfig1(std::vector<uint8_t> data) {
    variables().Put(OEM_CONFIG1_NAME, gOemConfig1Guid, kNvBsRt, std::move(data));
  }

  static std::vector<uint8_t> OemConfigDefaults() {
    OEM_CONFIG_DATA record;
    InitOemConfigDefault(&record);
    auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return {bytes, bytes + sizeof(record)};
  }

  static bool Logged(const std::string& text) {
    return host::testing::CapturedSerialOutput().find(text) != std::string::npos;
  }

  // The service table holds a plain function pointer with no context argument, so this function
  // and the two members it uses have to be static. The size is recorded before the call is passed
  // on, as the service may overwrite it.
  static EFI_STATUS EFIAPI CountingGetVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid,
                                               UINT32* Attributes, UINTN* DataSize, VOID* Data) {
    reads.push_back({VariableName != nullptr ? VariableName : u"", DataSize ? *DataSize : 0});
    return forward_get(VariableName, VendorGuid, Attributes, DataSize, Data);
  }

  static inline std::vector<Read> reads;
  static inline EFI_GET_VARIABLE forward_get = nullptr;

  EFI_RUNTIME_SERVICES runtime{};
  EFI_SYSTEM_TABLE system_table{};
};

// Each read asks for the whole record, 1023 or 1024 bytes, even though one byte is wanted, and
// falls back to the default when nothing is stored. Rows 167 and 168 are the two halves of one
// value, low byte first: 0x1770 is 6000.
TEST_F(OemSetupReaderTest, AnAbsentVariableReadsItsDefaultsAndStaysAbsent) {
  struct Case {
    EFI_GUID* guid;
    const CHAR16* name;
    UINT32 offset;
    UINT32 value;
  } const cases[] = {
      {&gOemConfigGuid, OEM_CONFIG_NAME, 25, 0},      // OSWdtEnable: watchdog off
      {&gOemConfigGuid, OEM_CONFIG_NAME, 26, 5},      // OSWdtTimeout
      {&gOemConfigGuid, OEM_CONFIG_NAME, 489, 1},     // de-emphasis of port 40
      {&gOemConfigGuid, OEM_CONFIG_NAME, 490, 0},     // and of port 41
      {&gOemConfigGuid, OEM_CONFIG_NAME, 167, 0x70},  // CorrectErrorThreshold 6000, low byte
      {&gOemConfigGuid, OEM_CONFIG_NAME, 168, 0x17},
      {&gOemConfigGuid, OEM_CONFIG_NAME, 1022, 0},
      {&gOemConfig1Guid, OEM_CONFIG1_NAME, 0, 255},
      {&gOemConfig1Guid, OEM_CONFIG1_NAME, 100, 99},  // PxeRetry
      {&gOemConfig1Guid, OEM_CONFIG1_NAME, 255, 0xFF},
      {&gOemConfig1Guid, OEM_CONFIG1_NAME, 1023, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    reads.clear();
    host::testing::ClearCapturedSerialOutput();
    EXPECT_EQ(DxeGetOemConfigVar(c.guid, c.name, c.offset), c.value);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].name, c.name);
    EXPECT_EQ(reads[0].size, c.guid == &gOemConfigGuid ? 1023u : 1024u) << "the record's size";
    EXPECT_TRUE(Logged("[DxeGetOemConfigVar]["));
    EXPECT_TRUE(Logged("]DxeGetVariable Not Found!\r\n"));
  }
  EXPECT_EQ(DxeGetOemConfigVar(26), 5u) << "the one-argument form reads OemConfig";
  // The option is byte 253 of OemConfig1, which is 0 in the defaults.
  EXPECT_EQ(GetOemConfig1PcieOption(), 0u);
  EXPECT_EQ(variables().size(), 0u);
}

TEST_F(OemSetupReaderTest, BoardBytesFollowTheBlockAndTheCpldAtEveryFill) {
  // The cases run one after the other on the same boot: each read sees the
  // board as it is then.
  struct Case {
    Board board;
    // 1 for kinds 1 and 4, 0 for kinds 0, 2, 3 and 0x104.
    uint8_t one_numa;         // OemConfig 960
    // Half the frequency code, rounded down: 0x3C and 0x3D (60 and 61) both give 30, and 0xFF
    // gives 127.
    uint8_t flexible_ratio;   // OemConfig1 104
    // Needs the whole battery word to be 0x3B3B3B3B; a difference in one byte, as in 0x3B3B3B3A or
    // 0x003B3B3B, gives 0.
    uint8_t bbu_present;      // OemConfig1 203
    uint8_t cpu_kind_copy;    // OemConfig1 250
    // Bit 1 of the CPLD register: 0xFD has the other seven bits set and gives 0, while 0x02 alone
    // gives 1.
    uint8_t cpld_option;      // OemConfig1 268
  } const cases[] = {
      {{4, 0x3C, 0x3B3B3B3B, 0x02}, 1, 30, 1, 4, 1},
      {{2, 0x3D, 0x3B3B3B3A, 0xFD}, 0, 30, 0, 2, 0},
      {{1, 0xFF, 0x3B3B3B3B, 0xFF}, 1, 127, 1, 1, 1},
      {{0, 0x00, 0x00000000, 0x00}, 0, 0, 0, 0, 0},
      {{3, 0x28, 0x003B3B3B, 0x03}, 0, 20, 0, 3, 1},
      // The whole kind word decides byte 960; byte 250 keeps its low byte.
      {{0x104, 0x3C, 0x3B3B3B3B, 0x02}, 0, 30, 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CPU kind " << c.board.cpu_kind << ", CPLD 0x74 = "
                                    << static_cast<int>(c.board.cpld_options));
    SetBoard(c.board);
    // No variable is stored in this test, so each read fills the defaults afresh. An image kept
    // from the first row would fail in the second.
    EXPECT_EQ(DxeGetOemConfigVar(&gOemConfigGuid, OEM_CONFIG_NAME, 960), c.one_numa);
    EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, 104), c.flexible_ratio);
    EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, 203), c.bbu_present);
    EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, 250), c.cpu_kind_copy);
    EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, 268), c.cpld_option);

    // The fill functions are called directly as well, which tells a wrong default from a wrong
    // read. The ordinary and the backup form must agree on the four board bytes of OemConfig1.
    OEM_CONFIG_DATA config;
    InitOemConfigDefault(&config);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&config)[960], c.one_numa);
    OEM_CONFIG_DATA_1 images[2];
    InitOemConfig1Default(&images[0]);
    InitOemConfig1DefaultForBackup(&images[1]);
    for (const OEM_CONFIG_DATA_1& image : images) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&image);
      EXPECT_EQ(bytes[104], c.flexible_ratio);
      EXPECT_EQ(bytes[203], c.bbu_present);
      EXPECT_EQ(bytes[250], c.cpu_kind_copy);
      EXPECT_EQ(bytes[268], c.cpld_option);
    }
  }
  EXPECT_TRUE(cpld().Writes().empty()) << "the CPLD is only read";
}

// A stored record no larger than the reader's own is used, and offsets past its end read as 0, not
// as the default: byte 489 of a 100-byte record gives 0 where the default is 1. With one byte more
// than the record, the read is logged as too small and the defaults take over, so byte 26 gives 5.
TEST_F(OemSetupReaderTest, TheStoredSizeDecidesBetweenStoredBytesAndDefaults) {
  struct Case {
    const char* what;
    bool config1;
    size_t stored_size;
    UINT32 offset;
    UINT32 value;
    const char* logged;  // nullptr: the read succeeds, nothing is logged
  };
  const std::vector<uint8_t> p = Pattern(1025);
  const Case cases[] = {
      {"full record", false, 1023, 26, p[26], nullptr},
      {"full record, last byte", false, 1023, 1022, p[1022], nullptr},
      {"one byte more than the record", false, 1024, 26, 5, "]DxeGetVariable Buffer Too Small!"},
      {"short record", false, 100, 99, p[99], nullptr},
      {"short record, beyond its end", false, 100, 100, 0, nullptr},
      {"short record, beyond its end where the default is 1", false, 100, 489, 0, nullptr},
      {"full record", true, 1024, 1023, p[1023], nullptr},
      {"one byte more than the record", true, 1025, 0, 255, "]DxeGetVariable Buffer Too Small!"},
      {"short record, beyond its end", true, 10, 100, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.config1 ? "OemConfig1 " : "OemConfig ") << c.what
                                    << ", offset " << c.offset);
    variables().Clear();
    host::testing::ClearCapturedSerialOutput();
    std::vector<uint8_t> data(p.begin(), p.begin() + static_cast<long>(c.stored_size));
    if (c.config1) {
      PutOemConfig1(data);
      EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, c.offset), c.value);
    } else {
      PutOemConfig(data);
      EXPECT_EQ(DxeGetOemConfigVar(&gOemConfigGuid, OEM_CONFIG_NAME, c.offset), c.value);
    }
    if (c.logged != nullptr) {
      EXPECT_TRUE(Logged(c.logged));
    } else {
      EXPECT_EQ(host::testing::CapturedSerialOutput(), "");
    }
  }
  variables().Clear();
  std::vector<uint8_t> config1(1024, 0);
  // The one byte set, so a read of another byte would give 0.
  config1[253] = 1;
  PutOemConfig1(config1);
  EXPECT_EQ(GetOemConfig1PcieOption(), 1u);
}

// Each injected failure is used up by one read. The first pair of reads therefore gives the
// defaults, 5 and 99, and the second pair the stored 172 and 110, which shows that the fallback is
// not kept.
TEST_F(OemSetupReaderTest, AFailedReadGivesTheDefaultsAndTheNextReadTheStoredBytes) {
  const std::vector<uint8_t> p = Pattern(1024);
  PutOemConfig({p.begin(), p.begin() + 1023});
  PutOemConfig1(p);
  variables().FailNext(OEM_CONFIG_NAME, gOemConfigGuid, VariableStore::Access::kRead,
                     EFI_DEVICE_ERROR);
  variables().FailNext(OEM_CONFIG1_NAME, gOemConfig1Guid, VariableStore::Access::kRead,
                     EFI_DEVICE_ERROR);

  EXPECT_EQ(DxeGetOemConfigVar(26), 5u);
  EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, 100), 99u);
  EXPECT_TRUE(Logged("]DxeGetVariable Device Error!"));

  EXPECT_EQ(DxeGetOemConfigVar(26), p[26]);
  EXPECT_EQ(DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME, 100), p[100]);
}

// The answer 0xFFFFFFFF cannot be taken for a stored byte, which is at most 255. Name and GUID
// have to match as a pair, the name in full and in its exact case, and the offset is checked
// before the variable services are called. The highest valid offsets are 1022 for OemConfig and
// 1023 for OemConfig1.
TEST_F(OemSetupReaderTest, AnUnservedPairOrAnOffsetOutsideTheRecordReadsNothing) {
  // A variable that the wrong pairs would find, were they looked up.
  variables().Put(OEM_CONFIG_NAME, gOemConfig1Guid, kNvBsRt, std::vector<uint8_t>(1024, 7));
  variables().Put(OEM_CONFIG1_NAME, gOemConfigGuid, kNvBsRt, std::vector<uint8_t>(1024, 7));
  EFI_GUID setup_guid = SETUP_VARIABLE_GUID;
  struct Case {
    EFI_GUID* guid;
    const CHAR16* name;
    UINT32 offset;
    // A pair that is not served is refused in silence; an offset outside a served record is
    // logged.
    bool logged;
  } const cases[] = {
      {&gOemConfig1Guid, OEM_CONFIG_NAME, 0, false},
      {&gOemConfigGuid, OEM_CONFIG1_NAME, 0, false},
      {&gOemConfigGuid, u"oemconfig", 0, false},
      {&gOemConfigGuid, u"OemConfig2", 0, false},
      {&setup_guid, OEM_CONFIG_NAME, 0, false},
      {nullptr, OEM_CONFIG_NAME, 0, false},
      {&gOemConfigGuid, nullptr, 0, false},
      {&gOemConfigGuid, OEM_CONFIG_NAME, 1023, true},
      {&gOemConfigGuid, OEM_CONFIG_NAME, 0xFFFFFFFF, true},
      {&gOemConfig1Guid, OEM_CONFIG1_NAME, 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", offset " << c.offset);
    host::testing::ClearCapturedSerialOutput();
    EXPECT_EQ(DxeGetOemConfigVar(c.guid, c.name, c.offset), 0xFFFFFFFFu);
    EXPECT_EQ(Logged("is outside"), c.logged) << host::testing::CapturedSerialOutput();
  }
  EXPECT_EQ(DxeGetOemConfigVar(1023), 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("]Offset 1023 is outside OemConfig (1023 bytes)!\r\n"));
  EXPECT_TRUE(reads.empty()) << "the variable services saw " << reads.size() << " reads";
}

// The two variables fall back separately: with OemConfig1 alone missing, the record still holds
// the stored bytes and the page size is 0. The page size is byte 216 of OemConfig1; the pattern
// gives 216 * 13 + 90 = 2898 there, kept as 82, so a stored value cannot be confused with the
// fallback.
TEST_F(OemSetupReaderTest, GetOemConfigDataTakesEachVariableOrItsFallback) {
  const std::vector<uint8_t> p = Pattern(1025);
  const std::vector<uint8_t> defaults = OemConfigDefaults();
  enum class Stored { kAbsent, kFull, kShort, kOversized, kUnreadable };
  struct Case {
    const char* what;
    Stored config;
    Stored config1;
    uint8_t page_size;
  } const cases[] = {
      {"both stored", Stored::kFull, Stored::kFull, p[216]},
      {"OemConfig absent", Stored::kAbsent, Stored::kFull, p[216]},
      {"OemConfig1 absent", Stored::kFull, Stored::kAbsent, 0},
      {"both absent", Stored::kAbsent, Stored::kAbsent, 0},
      {"OemConfig oversized", Stored::kOversized, Stored::kOversized, 0},
      {"both unreadable", Stored::kUnreadable, Stored::kUnreadable, 0},
      // Byte 216 lies beyond the end of a 200-byte OemConfig1.
      {"both short", Stored::kShort, Stored::kShort, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    variables().Clear();
    // A failure not yet used up would hit a read in a later row.
    variables().ClearFailures();
    auto store = [&](Stored stored, const CHAR16* name, EFI_GUID& guid, size_t full) {
      // Short is 200 bytes for both variables; oversized is 1024 or 1025, which is why the pattern
      // has 1025 bytes.
      size_t size = stored == Stored::kShort ? 200 : stored == Stored::kOversized ? full + 1 : full;
      if (stored != Stored::kAbsent) {
        variables().Put(name, guid, kNvBsRt, {p.begin(), p.begin() + static_cast<long>(size)});
      }
      // An unreadable variable is stored in full first, so the fallback comes from the failed read
      // and not from a missing record.
      if (stored == Stored::kUnreadable) {
        variables().FailNext(name, guid, VariableStore::Access::kRead, EFI_DEVICE_ERROR);
      }
    };
    store(c.config, OEM_CONFIG_NAME, gOemConfigGuid, 1023);
    store(c.config1, OEM_CONFIG1_NAME, gOemConfig1Guid, 1024);

    OEM_CONFIG_DATA record;
    // Marks bytes that the call leaves unwritten, in the record and in the page size below.
    std::memset(&record, 0xEE, sizeof(record));
    UINT8 page_size = 0xEE;
    GetOemConfigData(&record, &page_size);

    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    std::vector<uint8_t> got(bytes, bytes + sizeof(record));
    std::vector<uint8_t> expected;
    switch (c.config) {
      case Stored::kFull:
        expected.assign(p.begin(), p.begin() + 1023);
        break;
      case Stored::kShort:
        expected.assign(p.begin(), p.begin() + 200);
        expected.resize(1023, 0);  // not the caller's 0xEE
        break;
      // Absent, oversized and unreadable give the complete default image, with no stored byte
      // mixed in.
      default:
        expected = defaults;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(page_size, c.page_size);
  }
}

// Every non-zero byte of an image: value at first, first + step, ... last.
struct Bytes {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  uint8_t value;
};

std::map<size_t, uint8_t> Expand(std::initializer_list<Bytes> list) {
  std::map<size_t, uint8_t> image;
  for (const Bytes& b : list) {
    // The last offset is included, and step must not be 0 or the loop would not end. {162, 178, 2,
    // 0x04} sets nine bytes: 162, 164 and so on up to 178.
    for (size_t at = b.first; at <= b.last; at += b.step) image[at] = b.value;
  }
  return image;
}

// A byte missing from the map must be 0, so a default that should not be there is caught too. The
// check goes on after a mismatch and names each wrong byte.
void ExpectImage(const uint8_t* bytes, size_t size, const std::map<size_t, uint8_t>& nonzero) {
  for (size_t at = 0; at < size; ++at) {
    auto it = nonzero.find(at);
    EXPECT_EQ(bytes[at], it == nonzero.end() ? 0 : it->second) << "byte " << at;
  }
}

// Some entries change with kBoard. In OemConfig, byte 960 is 1 for CPU kind 4. In OemConfig1, byte
// 104 is 30, half of 0x3C, byte 203 is 1 for the battery word, byte 250 is the CPU kind and byte
// 268 is CPLD bit 1.
TEST_F(OemSetupReaderTest, TheDefaultsImagesByteForByte) {
  // On kBoard: CPU kind 4, frequency code 0x3C, battery back-up, CPLD bit 1.
  const std::map<size_t, uint8_t> config = Expand({
      {0, 0, 1, 1},       {2, 2, 1, 1},       {5, 5, 1, 2},       {6, 6, 1, 1},
      {13, 15, 1, 1},     {17, 18, 1, 1},     {19, 19, 1, 4},     {20, 20, 1, 2},
      {23, 23, 1, 15},    {24, 24, 1, 1},     {26, 26, 1, 5},     {27, 28, 1, 1},
      {160, 162, 1, 1},   {163, 163, 1, 2},   {164, 164, 1, 1},   {165, 165, 1, 24},
      {166, 166, 1, 1},   {167, 167, 1, 0x70}, {168, 168, 1, 0x17}, {173, 173, 1, 1},
      {176, 176, 1, 1},   {178, 178, 1, 1},   {181, 181, 1, 1},   {289, 368, 1, 1},
      {369, 448, 1, 4},   {489, 489, 1, 1},   {529, 608, 1, 1},   {929, 936, 1, 1},
      {937, 937, 1, 2},   {938, 938, 1, 1},   {940, 940, 1, 1},   {942, 942, 1, 1},
      {945, 945, 1, 4},   {946, 947, 1, 1},   {954, 954, 1, 1},   {960, 961, 1, 1},
      {963, 963, 1, 1},   {966, 967, 1, 1},   {970, 970, 1, 1},   {972, 972, 1, 1},
  });
  const std::map<size_t, uint8_t> config1 = Expand({
      {0, 0, 1, 255},     {82, 82, 1, 8},     {83, 84, 1, 1},     {87, 87, 1, 1},
      {90, 90, 1, 1},     {91, 91, 1, 6},     {92, 92, 1, 4},     {98, 98, 1, 20},
      {100, 100, 1, 99},  {104, 104, 1, 30},  {162, 178, 2, 0x04}, {180, 196, 2, 0x08},
      {200, 200, 1, 1},   {203, 204, 1, 1},   {206, 206, 1, 1},   {218, 218, 1, 90},
      {220, 220, 1, 1},   {222, 222, 1, 4},   {229, 229, 1, 1},   {231, 240, 1, 1},
      {246, 246, 1, 10},  {248, 248, 1, 10},  {250, 250, 1, 4},   {254, 255, 1, 0xFF},
      {260, 260, 1, 1},   {262, 262, 1, 1},   {265, 265, 1, 1},   {267, 268, 1, 1},
      {270, 270, 1, 10},  {275, 275, 1, 1},   {279, 279, 1, 1},
  });

  // The caller's bytes do not survive: every byte of the record is written.
  OEM_CONFIG_DATA record;
  std::memset(&record, 0xA5, sizeof(record));
  InitOemConfigDefault(&record);
  ExpectImage(reinterpret_cast<const uint8_t*>(&record), sizeof(record), config);

  OEM_CONFIG_DATA_1 record1;
  std::memset(&record1, 0xA5, sizeof(record1));
  InitOemConfig1Default(&record1);
  ExpectImage(reinterpret_cast<const uint8_t*>(&record1), sizeof(record1), config1);

  // The memory backup driver's older image differs in four bytes.
  std::map<size_t, uint8_t> backup = config1;
  // Byte 91 goes from 6 to 4 and byte 100 from 99 to 1. Bytes 200 and 279 are 1 in the ordinary
  // image; erasing them from the map makes 0 the expected value.
  backup[91] = 4;
  backup[100] = 1;
  backup.erase(200);
  backup.erase(279);
  // The record still holds the ordinary image; without a new filling, a byte that the next call
  // leaves out would keep a matching value.
  std::memset(&record1, 0xA5, sizeof(record1));
  InitOemConfig1DefaultForBackup(&record1);
  ExpectImage(reinterpret_cast<const uint8_t*>(&record1), sizeof(record1), backup);
}

// The defaults applied over stored bytes: the bytes of every field with a
// built-in default (those whose default is 0 included) take it; every
// other byte stays as stored.
TEST_F(OemSetupReaderTest, TheApplyFormsChangeOnlyTheBytesThatHaveADefault) {
  struct Case {
    const char* what;
    size_t size;
    // Both record types share one table through byte pointers; the lambdas capture nothing, as a
    // plain function pointer requires.
    void (*init)(uint8_t*);
    void (*apply)(uint8_t*);
    // Default bytes that are 0 on kBoard, which a filled image cannot show.
    std::vector<size_t> zero_defaults;
  };
  std::vector<size_t> config_zeros = {7, 8, 9, 169, 170};
  // These bytes hold the de-emphasis by port, so port 40 is at 449 + 40 = 489. Its default is 1,
  // which the filled image already shows, and the other 79 are 0.
  for (size_t at = 449; at <= 528; ++at) {
    if (at != 489) config_zeros.push_back(at);
  }
  std::vector<size_t> config1_zeros = {99, 223, 247, 249};
  // The even bytes from 162 to 196 hold 4 or 8; the odd byte before each of them is written as 0.
  for (size_t at = 161; at <= 195; at += 2) config1_zeros.push_back(at);
  const Case cases[] = {
      {"OemConfig", OEM_CONFIG_SIZE,
       [](uint8_t* b) { InitOemConfigDefault(reinterpret_cast<OEM_CONFIG_DATA*>(b)); },
       [](uint8_t* b) { ApplyOemConfigDefault(reinterpret_cast<OEM_CONFIG_DATA*>(b)); }, config_zeros},
      {"OemConfig1", OEM_CONFIG1_SIZE,
       [](uint8_t* b) { InitOemConfig1Default(reinterpret_cast<OEM_CONFIG_DATA_1*>(b)); },
       [](uint8_t* b) { ApplyOemConfig1Default(reinterpret_cast<OEM_CONFIG_DATA_1*>(b)); }, config1_zeros},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two different backgrounds, so a default that happened to equal one of them could still be
    // told from a byte left alone.
    std::vector<uint8_t> image(c.size), over_a5(c.size, 0xA5), over_5a(c.size, 0x5A);
    c.init(image.data());
    c.apply(over_a5.data());
    c.apply(over_5a.data());
    // A byte counts as having a default if the filled image is non-zero there or the list of zero
    // defaults names it; the rest must keep both backgrounds.
    std::vector<bool> has_default(c.size, false);
    for (size_t at = 0; at < c.size; ++at) has_default[at] = image[at] != 0;
    for (size_t at : c.zero_defaults) has_default[at] = true;
    for (size_t at = 0; at < c.size; ++at) {
      if (has_default[at]) {
        EXPECT_EQ(over_a5[at], image[at]) << "byte " << at;
        EXPECT_EQ(over_5a[at], image[at]) << "byte " << at;
      } else {
        EXPECT_EQ(over_a5[at], 0xA5) << "byte " << at;
        EXPECT_EQ(over_5a[at], 0x5A) << "byte " << at;
      }
    }
  }
}

}  // namespace
