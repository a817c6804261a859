// The HII database and string protocols over package lists built here:
// string lookup by language and identifier, the size queries, the block
// types, and the malformed packages NewPackageList refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Host/DxeCore/Tables/HiiDatabase.h"
#include "Host/DxeCore/Tables/Test/TablesTest.h"

namespace host::dxe {
namespace {

using ::testing::ElementsAre;
using testing::TablesTest;

// String blocks, in order.
class Blocks {
 public:
  // A block starts with its type byte, and the builders return *this so that calls chain in the
  // order the bytes are laid out. Nothing adds a missing end block or checks a length, which the
  // malformed cases further down depend on.
  Blocks& Ucs2(std::u16string_view text) { return U8(EFI_HII_SIBT_STRING_UCS2).Text(text); }
  Blocks& Ucs2Font(UINT8 font, std::u16string_view text) {
    return U8(EFI_HII_SIBT_STRING_UCS2_FONT).U8(font).Text(text);
  }
  // One block with a 16-bit count and then that many NUL-terminated texts. Each text takes an
  // identifier of its own, so two texts after identifier 3 become 4 and 5.
  Blocks& Strings(std::vector<std::u16string> texts) {
    U8(EFI_HII_SIBT_STRINGS_UCS2).U16(static_cast<UINT16>(texts.size()));
    for (const auto& text : texts) Text(text);
    return *this;
  }
  // SCSU text is a byte stream, so it ends with a single zero byte, not the two-byte NUL that
  // Text() writes.
  Blocks& Scsu(std::string_view bytes) {
    U8(EFI_HII_SIBT_STRING_SCSU);
    for (char c : bytes) U8(static_cast<UINT8>(c));
    return U8(0);
  }
  Blocks& Duplicate(EFI_STRING_ID id) { return U8(EFI_HII_SIBT_DUPLICATE).U16(id); }
  Blocks& Skip1(UINT8 count) { return U8(EFI_HII_SIBT_SKIP1).U8(count); }
  Blocks& Skip2(UINT16 count) { return U8(EFI_HII_SIBT_SKIP2).U16(count); }
  // The length covers the whole block, including the three bytes of type, second type and length,
  // so the filler starts at 3. A length of 6 adds three filler bytes; a length of 2 adds none and
  // leaves a block that claims less than its own header.
  Blocks& Ext1(UINT8 type2, UINT8 length) {
    U8(EFI_HII_SIBT_EXT1).U8(type2).U8(length);
    for (int i = 3; i < length; i++) U8(0xEE);
    return *this;
  }
  // A font definition: an EXT2 block with a name.
  Blocks& Font(std::u16string_view name) {
    // The length counts the four-byte extended header, a one-byte font identifier, a two-byte
    // size, a four-byte style and the name with its NUL. For "Sans" that is 11 + 10 = 21 bytes.
    UINT16 length = static_cast<UINT16>(4 + 1 + 2 + 4 + (name.size() + 1) * 2);
    U8(EFI_HII_SIBT_EXT2).U8(EFI_HII_SIBT_FONT).U16(length).U8(1).U16(19).U32(0);
    return Text(name);
  }
  Blocks& End() { return U8(EFI_HII_SIBT_END); }
  Blocks& U8(UINT8 value) {
    bytes.push_back(value);
    return *this;
  }
  // Low byte first, as the HII format wants it whatever the alignment: 0x1234 is stored as 34 12.
  // U32 builds on this and puts the low half first.
  Blocks& U16(UINT16 value) { return U8(value & 0xFF).U8(value >> 8); }
  Blocks& U32(UINT32 value) { return U16(value & 0xFFFF).U16(value >> 16); }
  // Writes the characters and a NUL but no type byte, so it serves as the tail of several block
  // kinds and can also be used to put together a broken block by hand.
  Blocks& Text(std::u16string_view text) {
    for (char16_t c : text) U16(c);
    return U16(0);
  }

  std::vector<uint8_t> bytes;
};

// Overwrites four bytes that must already exist; the vector does not grow. The copy through memcpy
// keeps unaligned offsets legal.
void PutU32(std::vector<uint8_t>& bytes, size_t at, UINT32 value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

std::vector<uint8_t> StringPackage(const std::string& language, const Blocks& blocks) {
  // The fixed part of the header is 46 bytes and the language name follows with its NUL, so
  // "en-US" gives 46 + 5 + 1 = 52. The blocks begin right there, which is why the same number goes
  // into both the header size at offset 4 and the string offset at 8.
  UINT32 header_size = static_cast<UINT32>(46 + language.size() + 1);
  std::vector<uint8_t> bytes(header_size, 0);
  PutU32(bytes, 4, header_size);
  PutU32(bytes, 8, header_size);
  bytes[44] = 1;  // LanguageName: string 1
  std::memcpy(bytes.data() + 46, language.c_str(), language.size() + 1);
  bytes.insert(bytes.end(), blocks.bytes.begin(), blocks.bytes.end());
  // Written last because it needs the final size. The first word of a package holds its length in
  // the low 24 bits and its type in the top 8.
  PutU32(bytes, 0, static_cast<UINT32>(bytes.size()) | (EFI_HII_PACKAGE_STRINGS << 24));
  return bytes;
}

// The general form of a package: the four-byte header word, then the body as given. An empty body
// gives a length of 4, which is all an end package needs.
std::vector<uint8_t> Package(UINT8 type, std::vector<uint8_t> body) {
  std::vector<uint8_t> bytes(4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  PutU32(bytes, 0, static_cast<UINT32>(bytes.size()) | (UINT32{type} << 24));
  return bytes;
}

const EFI_GUID kListGuid = {0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
const EFI_GUID kGuidPackageGuid = {0x0BADF00D, 0x3333, 0x4444, {8, 7, 6, 5, 4, 3, 2, 1}};

// The list header is a 16-byte GUID and a 32-bit total length at offset 16, so the first package
// starts at offset 20. With no packages and the end package added, the list is 24 bytes long.
// Passing end as false leaves the terminator out but still records a matching total length.
std::vector<uint8_t> PackageList(const std::vector<std::vector<uint8_t>>& packages, bool end = true,
                                 const EFI_GUID& guid = kListGuid) {
  std::vector<uint8_t> bytes(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  std::memcpy(bytes.data(), &guid, sizeof(guid));
  for (const auto& package : packages) bytes.insert(bytes.end(), package.begin(), package.end());
  if (end) {
    std::vector<uint8_t> end_package = Package(EFI_HII_PACKAGE_END, {});
    bytes.insert(bytes.end(), end_package.begin(), end_package.end());
  }
  PutU32(bytes, 16, static_cast<UINT32>(bytes.size()));
  return bytes;
}

// en-US: 1 "Hello", 2 "World", 3 skipped, 4 "Only English", 5 "Second",
// 6 the same as 1, 7 "déjà" (SCSU), 8 and 9 skipped, 10 "After skip".
// fr-FR: 1 "Bonjour", 2 "Monde".
std::vector<uint8_t> TwoLanguages() {
  Blocks english;
  // The extended block and the font definition take no identifier, so "Only English" follows the
  // skipped 3 as 4. The SCSU bytes 0xE9 and 0xE0 need no tag because the initial window maps them
  // to U+00E9 and U+00E0.
  english.Ucs2(u"Hello")
      .Ucs2Font(1, u"World")
      .Skip1(1)
      .Ext1(0x77, 6)
      .Font(u"Sans")
      .Strings({u"Only English", u"Second"})
      .Duplicate(1)
      .Scsu("d\xE9j\xE0")
      .Skip2(2)
      .Ucs2(u"After skip")
      .End();
  Blocks french;
  french.Ucs2(u"Bonjour").Ucs2(u"Monde").End();
  std::vector<uint8_t> guid_body(sizeof(EFI_GUID));
  std::memcpy(guid_body.data(), &kGuidPackageGuid, sizeof(EFI_GUID));
  // The GUID package sits between the two string packages, so finding French means stepping over a
  // package of another type.
  return PackageList({StringPackage("en-US", english),
                      Package(EFI_HII_PACKAGE_TYPE_GUID, guid_body),
                      StringPackage("fr-FR", french)});
}

class HiiTest : public TablesTest {
 protected:
  // The list may be a temporary that dies after the call, as in most tests here;
  // ThePackageListIsCopied checks that the handle does not depend on it.
  EFI_STATUS Publish(const std::vector<uint8_t>& list, EFI_HII_HANDLE* handle,
                     EFI_HANDLE driver = nullptr) {
    return database->NewPackageList(
        database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), driver,
        handle);
  }
  // Uses EXPECT_EQ because the ASSERT macros return without a value and so do not compile in a
  // function that returns a handle.
  EFI_HII_HANDLE PublishTwoLanguages() {
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(Publish(TwoLanguages(), &handle), EFI_SUCCESS);
    return handle;
  }
  // The size goes in as bytes, not characters, and the buffer holds 64 characters including the
  // NUL. The output text is assigned on success alone, so after a failure the caller still has
  // what it passed in.
  EFI_STATUS Get(EFI_HII_HANDLE handle, const char* language, EFI_STRING_ID id,
                 std::u16string* text) {
    CHAR16 buffer[64];
    UINTN size = sizeof(buffer);
    EFI_STATUS status = strings->GetString(strings, language, handle, id, buffer, &size, NULL);
    if (status == EFI_SUCCESS) *text = buffer;
    return status;
  }

  // The database must be declared before the two protocol pointers, since members are initialised
  // in declaration order and both pointers are taken from it.
  HiiDatabase hii{core};
  EFI_HII_DATABASE_PROTOCOL* database = hii.database_protocol();
  EFI_HII_STRING_PROTOCOL* strings = hii.string_protocol();
};

TEST_F(HiiTest, StringsByLanguageAndIdentifier) {
  EFI_HII_HANDLE handle = PublishTwoLanguages();
  struct Case {
    const char* language;
    EFI_STRING_ID id;
    EFI_STATUS status;
    std::u16string text;
  };
  // The two failures differ in whether another language has the string. Identifier 4 exists in
  // English, so asking for it in French is EFI_INVALID_LANGUAGE; 99 exists nowhere, so it is
  // EFI_NOT_FOUND. An unknown language gets the first answer when the identifier is known
  // elsewhere.
  const Case cases[] = {
      {"en-US", 1, EFI_SUCCESS, u"Hello"},
      {"EN-us", 2, EFI_SUCCESS, u"World"},  // case folded
      {"en-US", 3, EFI_NOT_FOUND, u""},     // skipped
      {"en-US", 4, EFI_SUCCESS, u"Only English"},
      {"en-US", 5, EFI_SUCCESS, u"Second"},
      {"en-US", 6, EFI_SUCCESS, u"Hello"},           // duplicate
      {"en-US", 7, EFI_SUCCESS, u"d\u00e9j\u00e0"},  // SCSU without tags
      {"en-US", 9, EFI_NOT_FOUND, u""},
      {"en-US", 10, EFI_SUCCESS, u"After skip"},
      {"en-US", 11, EFI_NOT_FOUND, u""},
      {"en-US", 0, EFI_NOT_FOUND, u""},
      {"fr-FR", 1, EFI_SUCCESS, u"Bonjour"},
      {"fr-FR", 2, EFI_SUCCESS, u"Monde"},
      {"fr-FR", 4, EFI_INVALID_LANGUAGE, u""},  // only in English
      {"fr-FR", 99, EFI_NOT_FOUND, u""},
      {"de-DE", 1, EFI_INVALID_LANGUAGE, u""},
      {"en", 1, EFI_INVALID_LANGUAGE, u""},  // no prefix matching
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.id));
    std::u16string text;
    EXPECT_EQ(Get(handle, c.language, c.id, &text), c.status);
    EXPECT_EQ(text, c.text);
    // String() carries no status, so both kinds of failure come back as no value and compare equal
    // to the empty text in the table.
    EXPECT_EQ(hii.String(handle, c.language, c.id).value_or(u""), c.text);
  }
}

TEST_F(HiiTest, GetStringSizeQuery) {
  EFI_HII_HANDLE handle = PublishTwoLanguages();
  UINTN size = 0;
  EXPECT_EQ(strings->GetString(strings, "en-US", handle, 1, NULL, &size, NULL),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12u);  // "Hello" and its NUL

  CHAR16 buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // One byte short of the 12 needed. The call must report the full size and leave the '#' filler
  // alone instead of writing a cut-off string.
  size = 11;
  EXPECT_EQ(strings->GetString(strings, "en-US", handle, 1, buffer, &size, NULL),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(buffer[0], u'#');

  // Starts as a non-null pointer so that the null checked below proves the call wrote to it.
  EFI_FONT_INFO* font = reinterpret_cast<EFI_FONT_INFO*>(buffer);
  size = sizeof(buffer);
  EXPECT_EQ(strings->GetString(strings, "en-US", handle, 1, buffer, &size, &font), EFI_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(std::u16string(buffer), u"Hello");
  // "Hello" and its NUL fill elements 0 to 5, so element 6 is the first one past the string. It
  // still holds the filler although the stated size was 16 bytes.
  EXPECT_EQ(buffer[6], u'#');
  EXPECT_EQ(font, nullptr);

  EXPECT_EQ(strings->GetString(strings, NULL, handle, 1, buffer, &size, NULL),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(strings->GetString(strings, "en-US", handle, 1, buffer, NULL, NULL),
            EFI_INVALID_PARAMETER);
  // A null buffer is accepted as a size query when the size is zero, as at the start of the test.
  // With a non-zero size it claims room that is not there and is refused.
  size = 2;
  EXPECT_EQ(strings->GetString(strings, "en-US", handle, 1, NULL, &size, NULL),
            EFI_INVALID_PARAMETER);
}

TEST_F(HiiTest, GetLanguagesSizeQuery) {
  EFI_HII_HANDLE handle = PublishTwoLanguages();
  EXPECT_THAT(hii.Languages(handle), ElementsAre("en-US", "fr-FR"));
  UINTN size = 0;
  EXPECT_EQ(strings->GetLanguages(strings, handle, NULL, &size), EFI_BUFFER_TOO_SMALL);
  // The languages are joined by a semicolon: 5 + 1 + 5 characters and the NUL make 12. The next
  // call passes this size back unchanged, so it also covers a buffer that fits exactly.
  EXPECT_EQ(size, 12u);
  CHAR8 languages[12];
  EXPECT_EQ(strings->GetLanguages(strings, handle, languages, &size), EFI_SUCCESS);
  EXPECT_STREQ(languages, "en-US;fr-FR");
  EXPECT_EQ(strings->GetLanguages(strings, handle, languages, NULL), EFI_INVALID_PARAMETER);
}

TEST_F(HiiTest, ThePackageListIsCopied) {
  std::vector<uint8_t> list = TwoLanguages();
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(Publish(list, &handle), EFI_SUCCESS);
  // Wipes the caller's copy, so a lookup that still read from it would find no French string.
  std::fill(list.begin(), list.end(), 0);
  std::u16string text;
  EXPECT_EQ(Get(handle, "fr-FR", 2, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"Monde");
  // The handle is itself an address in the machine's memory, with at least the length of the list
  // mapped behind it.
  EXPECT_TRUE(core.machine().memory().Covers(reinterpret_cast<uint64_t>(handle), list.size()));
}

TEST_F(HiiTest, PackageListHandles) {
  // Its address alone serves as the driver handle; the value is not used.
  int driver_tag = 0;
  EFI_HII_HANDLE first = nullptr;
  ASSERT_EQ(Publish(TwoLanguages(), &first, &driver_tag), EFI_SUCCESS);
  // The same list for the same driver again is refused; for another, taken.
  EFI_HII_HANDLE again = nullptr;
  EXPECT_EQ(Publish(TwoLanguages(), &again, &driver_tag), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
  EFI_HII_HANDLE second = nullptr;
  // Has the same list GUID as the first but a null driver, and holds a single forms package, so
  // the type queries below can tell the two lists apart.
  ASSERT_EQ(Publish(PackageList({Package(EFI_HII_PACKAGE_FORMS, {0, 0})}), &second), EFI_SUCCESS);
  EXPECT_THAT(hii.Handles(), ElementsAre(first, second));

  UINTN length = 0;
  EXPECT_EQ(database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, NULL, &length, NULL),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 2 * sizeof(EFI_HII_HANDLE));
  EFI_HII_HANDLE handles[2] = {};
  EXPECT_EQ(database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, NULL, &length, handles),
            EFI_SUCCESS);
  EXPECT_THAT(handles, ElementsAre(first, second));

  struct Case {
    UINT8 type;
    const EFI_GUID* guid;
    EFI_STATUS status;
    EFI_HII_HANDLE only;
  };
  const EFI_GUID other = {0};
  // A GUID must be given for the GUID package type and must be null for the others; both
  // mismatches are parameter errors, not empty results. The font definition inside the English
  // strings does not make the first list match the fonts type.
  const Case cases[] = {
      {EFI_HII_PACKAGE_STRINGS, NULL, EFI_SUCCESS, first},
      {EFI_HII_PACKAGE_FORMS, NULL, EFI_SUCCESS, second},
      {EFI_HII_PACKAGE_TYPE_GUID, &kGuidPackageGuid, EFI_SUCCESS, first},
      {EFI_HII_PACKAGE_TYPE_GUID, &other, EFI_NOT_FOUND, nullptr},
      {EFI_HII_PACKAGE_FONTS, NULL, EFI_NOT_FOUND, nullptr},
      {EFI_HII_PACKAGE_TYPE_GUID, NULL, EFI_INVALID_PARAMETER, nullptr},
      {EFI_HII_PACKAGE_STRINGS, &kGuidPackageGuid, EFI_INVALID_PARAMETER, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EFI_HII_HANDLE found[2] = {};
    // Reset for each case because the call writes back the bytes it used. There is room for two
    // handles, so an unwanted second match would show in the length.
    length = sizeof(found);
    EXPECT_EQ(database->ListPackageLists(database, c.type, c.guid, &length, found), c.status);
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ(length, sizeof(EFI_HII_HANDLE));
      EXPECT_EQ(found[0], c.only);
    }
  }

  EFI_HANDLE driver = nullptr;
  EXPECT_EQ(database->GetPackageListHandle(database, first, &driver), EFI_SUCCESS);
  EXPECT_EQ(driver, &driver_tag);
  // The address of a local variable stands for a handle that was not handed out. This query
  // answers EFI_INVALID_PARAMETER, while removing an unknown list answers EFI_NOT_FOUND.
  EXPECT_EQ(database->GetPackageListHandle(database, &driver, &driver), EFI_INVALID_PARAMETER);

  EXPECT_EQ(database->RemovePackageList(database, first), EFI_SUCCESS);
  EXPECT_EQ(database->RemovePackageList(database, first), EFI_NOT_FOUND);
  std::u16string text;
  EXPECT_EQ(Get(first, "en-US", 1, &text), EFI_NOT_FOUND);
  EXPECT_THAT(hii.Handles(), ElementsAre(second));
}

struct MalformedCase {
  const char* name;
  // A function, so the bytes are built when the test runs and not during static initialisation.
  std::function<std::vector<uint8_t>()> build;
  FaultKind fault = FaultKind::kService;
};

// Changes the length of the first package after the list is complete. Adding to the whole word
// keeps the type byte as long as the low 24 bits do not overflow. The package is 58 bytes, so 8
// extra make 66, while just 62 bytes remain after the list header.
std::vector<uint8_t> WithStringPackageLength(UINT32 extra) {
  std::vector<uint8_t> list = PackageList({StringPackage("en-US", Blocks().Ucs2(u"x").End())});
  UINT32 word;
  std::memcpy(&word, list.data() + 20, 4);
  PutU32(list, 20, word + extra);
  return list;
}

// The offset counts from the start of the package. The patch comes before the list is built, so
// the list length stays right and the field is the one thing wrong.
std::vector<uint8_t> WithHeaderField(size_t offset, UINT32 value) {
  std::vector<uint8_t> package = StringPackage("en-US", Blocks().Ucs2(u"x").End());
  PutU32(package, offset, value);
  return PackageList({package});
}

const MalformedCase kMalformed[] = {
    {"string without its NUL",
     [] {
       Blocks blocks;
       blocks.U8(EFI_HII_SIBT_STRING_UCS2).U16(u'H').U16(u'i');
       return PackageList({StringPackage("en-US", blocks)});
     }},
    {"no end block", [] { return PackageList({StringPackage("en-US", Blocks().Ucs2(u"Hi"))}); }},
    {"strings block counting past the package",
     [] {
       Blocks blocks;
       // Counts three strings but supplies two, and the package stops there.
       blocks.U8(EFI_HII_SIBT_STRINGS_UCS2).U16(3).Text(u"a").Text(u"b");
       return PackageList({StringPackage("en-US", blocks)});
     }},
    {"skip block cut short",
     [] {
       Blocks blocks;
       blocks.Ucs2(u"a").U8(EFI_HII_SIBT_SKIP2).U8(1);
       return PackageList({StringPackage("en-US", blocks)});
     }},
    {"string package longer than the list", [] { return WithStringPackageLength(8); }},
    {"extended block running past the package",
     [] {
       Blocks blocks;
       // Claims 40 bytes where four are left, counting the end block.
       blocks.U8(EFI_HII_SIBT_EXT1).U8(0x77).U8(40).End();
       return PackageList({StringPackage("en-US", blocks)});
     }},
    {"extended block shorter than its header",
     [] { return PackageList({StringPackage("en-US", Blocks().Ext1(0x77, 2).End())}); }},
    {"unknown block type",
     [] { return PackageList({StringPackage("en-US", Blocks().U8(0x55).End())}); }},
    {"duplicate of a missing string",
     [] { return PackageList({StringPackage("en-US", Blocks().Duplicate(4).End())}); }},
    {"StringInfoOffset past the package", [] { return WithHeaderField(8, 0x400); }},
    {"HdrSize past the package", [] { return WithHeaderField(4, 0x400); }},
    {"language without its NUL",
     [] {
       std::vector<uint8_t> package = StringPackage("en-US", Blocks().Ucs2(u"x").End());
       package[51] = 'X';  // the NUL after "en-US"
       return PackageList({package});
     }},
    {"no end package",
     [] { return PackageList({StringPackage("en-US", Blocks().End())}, /*end=*/false); }},
    {"bytes after the end package",
     [] {
       // An empty list of 24 bytes grows to 28. The total length is updated so that the extra
       // bytes lie inside the list and do not count as data beyond it.
       std::vector<uint8_t> list = PackageList({});
       list.insert(list.end(), {0, 0, 0, 0});
       PutU32(list, 16, static_cast<UINT32>(list.size()));
       return list;
     }},
    {"PackageLength below its header",
     [] {
       std::vector<uint8_t> list = PackageList({});
       PutU32(list, 16, 10);
       return list;
     }},
    {"package of length zero",
     [] {
       std::vector<uint8_t> list = PackageList({});
       // Turns the end package into a forms package of length zero. A walk that moves on by the
       // package length would stay on it forever.
       PutU32(list, 20, EFI_HII_PACKAGE_FORMS << 24);
       return list;
     }},
    {"SCSU string with a window tag",
     [] { return PackageList({StringPackage("en-US", Blocks().Scsu("\x05x").End())}); },
     FaultKind::kUnsupported},
};

TEST_F(HiiTest, MalformedPackagesAreRefused) {
  for (const MalformedCase& c : kMalformed) {
    SCOPED_TRACE(c.name);
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(Publish(c.build(), &handle), EFI_INVALID_PARAMETER);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TakeFaults(c.fault), 1u);
  }
  // None of the refused lists may leave an entry behind, not even a partial one.
  EXPECT_TRUE(hii.Handles().empty());
  // The builders make good lists when left alone.
  EFI_HII_HANDLE handle = nullptr;
  EXPECT_EQ(Publish(PackageList({StringPackage("en-US", Blocks().Ucs2(u"x").End())}), &handle),
            EFI_SUCCESS);
}

TEST_F(HiiTest, MembersTheModelDoesNotProvide) {
  // A valid handle, so that the calls below are not turned down for a bad one.
  EFI_HII_HANDLE handle = PublishTwoLanguages();
  EFI_STRING_ID id = 0;
  UINTN size = 0;
  EFI_HANDLE notify = nullptr;
  UINT16 length = 0;
  CHAR16 text[] = u"x";
  const std::function<EFI_STATUS()> calls[] = {
      [&] { return database->UpdatePackageList(database, handle, NULL); },
      [&] { return database->ExportPackageLists(database, handle, &size, NULL); },
      [&] {
        return database->RegisterPackageNotify(database, EFI_HII_PACKAGE_STRINGS, NULL, NULL,
                                               EFI_HII_DATABASE_NOTIFY_NEW_PACK, &notify);
      },
      [&] { return database->UnregisterPackageNotify(database, notify); },
      [&] { return database->FindKeyboardLayouts(database, &length, NULL); },
      [&] { return database->GetKeyboardLayout(database, NULL, &length, NULL); },
      [&] { return database->SetKeyboardLayout(database, NULL); },
      [&] { return strings->NewString(strings, handle, &id, "en-US", NULL, text, NULL); },
      [&] { return strings->SetString(strings, handle, 1, "en-US", text, NULL); },
      [&] { return strings->GetSecondaryLanguages(strings, handle, "en-US", NULL, &size); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), EFI_UNSUPPORTED);
    EXPECT_EQ(TakeFaults(FaultKind::kUnsupported), 1u);
  }
}

}  // namespace
}  // namespace host::dxe
