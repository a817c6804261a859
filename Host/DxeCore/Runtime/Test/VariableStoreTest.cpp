// The store's host side: what board files may put in, the readable dump,
// and the raw image with its reader.

#include <gtest/gtest.h>

#include <ostream>

#include <Library/BaseLib.h>

#include <functional>

#include "Host/DxeCore/Runtime/Test/RuntimeFixture.h"

namespace host::dxe::testing {
namespace {

// BootOrder has to be the first record, because the corruption cases patch fixed offsets inside
// it. The store sorts by GUID, and vendor A's 8BE4DF61 comes before vendor B's D719B2CB, so the
// order of these calls does not matter.
VariableStore SampleStore() {
  VariableStore store;
  store.Put(u"BootOrder", kVendorA, kNvBsRt, {0x01, 0x00, 0x00, 0x00});
  store.Put(u"Lang\u00E9", kVendorB, kBs, Bytes("fr-FR"));
  store.Put(u"Auth", kVendorB, kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
            std::vector<uint8_t>(40, 0x5A));
  return store;
}

// Walks both lists in step, which works because List returns them in key order. ASSERT_EQ leaves
// this helper when the sizes differ, so right[i] stays in range, but the calling test still
// carries on.
void ExpectSameVariables(const VariableStore& a, const VariableStore& b) {
  auto left = a.List();
  auto right = b.List();
  ASSERT_EQ(left.size(), right.size());
  for (size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(left[i]->name, right[i]->name);
    EXPECT_EQ(GuidText(left[i]->guid), GuidText(right[i]->guid));
    EXPECT_EQ(left[i]->attributes, right[i]->attributes);
    EXPECT_EQ(left[i]->data, right[i]->data);
  }
  EXPECT_EQ(a.used_bytes(), b.used_bytes());
}

TEST(VariableStoreTest, TheRawImageReadsBackAsTheSameStore) {
  VariableStore original = SampleStore();
  std::vector<uint8_t> image = original.Serialize();
  // Header, three records with their names and data, the CRC.
  EXPECT_EQ(image.size(), 16 + 3 * 28 + (10 + 6 + 5) * 2 + (4 + 5 + 40) + 4);

  VariableStore loaded;
  // Has to be gone after the load, which proves that Load replaces the contents and does not merge
  // into them.
  loaded.Put(u"Replaced", kVendorA, kBs, Bytes("gone after the load"));
  loaded.Load(image);
  ExpectSameVariables(original, loaded);
  EXPECT_EQ(loaded.Find(u"Replaced", kVendorA), nullptr);
  // Writing the loaded store again gives identical bytes, since records follow the key order and
  // not the order of insertion.
  EXPECT_EQ(loaded.Serialize(), image);

  // An empty store gives 20 bytes, 16 of header and 4 of CRC, which is exactly the shortest image
  // Load accepts.
  VariableStore empty;
  VariableStore empty_loaded;
  empty_loaded.Load(empty.Serialize());
  EXPECT_EQ(empty_loaded.size(), 0u);
}

// Puts a valid CRC back after a change, so the reader reaches the check
// the change is meant for.
void FixCrc(std::vector<uint8_t>& image) {
  // The CRC sits in the last four bytes, low byte first, and does not cover itself. The image
  // needs at least four bytes or the subtraction wraps, so the Empty case does not call this.
  UINT32 crc = CalculateCrc32(image.data(), image.size() - 4);
  for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

struct Corruption {
  // Doubles as the test name suffix, so gtest needs it unique and made of letters, digits or
  // underscores.
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.what; }

class VariableImageCorruptionTest : public ::testing::TestWithParam<Corruption> {};

// The Truncated case, traced: the 195-byte image is cut to 186, and FixCrc turns the last four
// into a CRC, which leaves 182 bytes of body. The third record's header ends at 174, so 8 bytes
// remain for its 17 of name and data.
TEST_P(VariableImageCorruptionTest, IsRefusedAndTheStoreKeepsItsVariables) {
  std::vector<uint8_t> image = SampleStore().Serialize();
  GetParam().apply(image);
  VariableStore store;
  // Already present before the load, so a reader that cleared the store or filled it record by
  // record would be caught.
  store.Put(u"Before", kVendorA, kBs, Bytes("kept"));
  EXPECT_THROW(store.Load(image), VariableStoreError);
  ASSERT_EQ(store.size(), 1u);
  EXPECT_NE(store.Find(u"Before", kVendorA), nullptr);
}

// The first record starts at 16 (GUID, attributes at 32, name size at 36,
// data size at 40, name at 44).
INSTANTIATE_TEST_SUITE_P(
    Images, VariableImageCorruptionTest,
    ::testing::Values(
        Corruption{"Empty", [](auto& image) { image.clear(); }},
        Corruption{"Magic", [](auto& image) { image[0] = 'X'; FixCrc(image); }},
        Corruption{"Version", [](auto& image) { image[8] = 2; FixCrc(image); }},
        Corruption{"Crc", [](auto& image) { image[50] ^= 1; }},
        Corruption{"Truncated",
                   [](auto& image) { image.resize(image.size() - 9); FixCrc(image); }},
        Corruption{"ExtraBytes",
                   [](auto& image) { image.insert(image.end() - 4, 0); FixCrc(image); }},
        Corruption{"MoreRecordsThanThere", [](auto& image) { image[12] = 4; FixCrc(image); }},
        Corruption{"OddNameSize", [](auto& image) { image[36] = 9; FixCrc(image); }},
        Corruption{"HugeDataSize", [](auto& image) { image[43] = 0x80; FixCrc(image); }},
        Corruption{"NameNotTerminated",
                   [](auto& image) { image[44 + 18] = 'x'; FixCrc(image); }},
        Corruption{"NulInsideTheName",
                   [](auto& image) { image[44] = 0; image[45] = 0; FixCrc(image); }},
        Corruption{"AppendWriteStored",
                   [](auto& image) { image[32] |= EFI_VARIABLE_APPEND_WRITE; FixCrc(image); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(VariableStoreTest, LoadingMoreThanTheLimitIsRefused) {
  std::vector<uint8_t> image = SampleStore().Serialize();
  VariableStore small;
  // BootOrder takes 24 bytes and Auth 50, so the second record would bring the total to 74. The
  // first record was accepted by then, yet none of it may reach the store.
  small.set_size_limit(64);
  EXPECT_THROW(small.Load(image), VariableStoreError);
  EXPECT_EQ(small.size(), 0u);
}

TEST(VariableStoreTest, PutRefusesWhatNoServiceCouldStore) {
  VariableStore store;
  EXPECT_THROW(store.Put(u"", kVendorA, kBs, Bytes("x")), VariableStoreError);
  EXPECT_THROW(store.Put(u"Empty", kVendorA, kBs, {}), VariableStoreError);
  EXPECT_THROW(store.Put(u"Append", kVendorA, kBs | EFI_VARIABLE_APPEND_WRITE, Bytes("x")),
               VariableStoreError);
  // Room for one three-letter name with four bytes of data: (3 + 1) * 2 + 4 = 12.
  store.set_size_limit(VariableStore::Footprint(3, 4));
  EXPECT_NO_THROW(store.Put(u"Fit", kVendorA, kBs, Bytes("1234")));
  EXPECT_THROW(store.Put(u"Big", kVendorA, kBs, Bytes("1234")), VariableStoreError);
  EXPECT_NO_THROW(store.Put(u"Fit", kVendorA, kNvBs, Bytes("abcd"))) << "a replacement fits";
  EXPECT_EQ(store.Find(u"Fit", kVendorA)->attributes, kNvBs);
  EXPECT_EQ(store.used_bytes(), store.size_limit());
}

TEST(VariableStoreTest, DumpShowsEachVariableWithItsBytes) {
  VariableStore store;
  store.Put(u"Boot0001", kVendorA, kNvBsRt,
            {0x01, 0x00, 0x00, 0x00, 0x2C, 0x00, 'U', 0x00, 'E', 0x00, 'F', 0x00, 'I', 0x00,
             0x00, 0x00, 0x7F, 0xFF});
  store.Put(u"Caf\u00E9", kVendorB, kBs, Bytes("x"));
  // Boot0001 counts (8 + 1) * 2 + 18 = 36 bytes and the second variable (4 + 1) * 2 + 1 = 11,
  // which makes the 47.
  EXPECT_EQ(store.Dump(),
            "variable store: 2 variables, 47 of 262144 bytes used\n"
            "\n"
            "Boot0001  8BE4DF61-93CA-11D2-AA0D-00E098032B8C  NV,BS,RT (0x00000007)  18 bytes\n"
            "  0000: 01 00 00 00 2C 00 55 00 45 00 46 00 49 00 00 00  ....,.U.E.F.I...\n"
            "  0010: 7F FF                                            ..\n"
            "\n"
            "Caf\\u00E9  D719B2CB-3D3A-4596-A3BC-DAD00E67656F  BS (0x00000002)  1 byte\n"
            "  0000: 78                                               x\n");
}

TEST(VariableStoreTest, AttributeLettersNameEveryBit) {
  EXPECT_EQ(AttributeLetters(0), "-");
  EXPECT_EQ(AttributeLetters(0xFF), "NV,BS,RT,HR,AW,AT,AP,EA");
  // A bit without letters of its own shows up as a question mark instead of vanishing.
  EXPECT_EQ(AttributeLetters(kBs | 0x1000), "BS,?");
}

}  // namespace
}  // namespace host::dxe::testing
