// The message strings as the HII database holds them after the
// constructor: one package list, two languages, the texts with their glyph
// width markers.

#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CertSync.h"
#include "CertSyncFixture.h"

namespace cert_sync_test {
namespace {

TEST_F(CertSyncTest, TheConstructorPublishesBothLanguages) {
  ASSERT_EQ(CertStringPackageConstructor(core().image_handle(), core().system_table()), EFI_SUCCESS);
  ASSERT_NE(gCertStringPackageHandle, nullptr);
  host::dxe::HiiDatabase& hii = core().hii();
  EXPECT_EQ(hii.Languages(gCertStringPackageHandle),
            (std::vector<std::string>{"en-US", "zh-Hans"}));

  struct Case {
    const char* language;
    EFI_STRING_ID id;
    std::u16string text;
  };
  // U+FFF1 switches HII text to wide glyphs and U+FFF0 back to narrow ones, so the markers are
  // part of the stored string. Id 9 goes wide for the Chinese text, narrow for the 3, wide again
  // for the exclamation mark, and ends narrow.
  const Case cases[] = {
      {"en-US", 1, u"English"},
      {"en-US", 8, u"ERROR : Cert is in the data base!"},
      {"en-US", 22, u"NextUpdateTime = (%s)\r\n"},
      {"zh-Hans", 1, u"\uFFF1简体中文\uFFF0"},
      {"zh-Hans", 9, u"\uFFF1错误：证书的版本号小于\uFFF03\uFFF1！\uFFF0"},
      {"zh-Hans", 11, u"\uFFF1警告：证书的公钥长度小于\uFFF02048\uFFF1比特！\uFFF0"},
      {"zh-Hans", 16, u"\uFFF1生效时间\uFFF0 = (%s)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.id);
    EXPECT_EQ(hii.String(gCertStringPackageHandle, c.language, c.id), c.text);
  }
  // Id 23 is one past the highest id checked above, so a string added to the package under it has
  // to move this bound.
  EXPECT_FALSE(hii.String(gCertStringPackageHandle, "en-US", 23).has_value());
}

TEST_F(CertSyncTest, TheConstructorFailsWithoutTheHiiDatabase) {
  EFI_HANDLE handle = nullptr;
  // The size is in bytes and leaves room for one handle: a second handle with the protocol would
  // give EFI_BUFFER_TOO_SMALL and stop the test here.
  UINTN size = sizeof(handle);
  ASSERT_EQ(gBS->LocateHandle(ByProtocol, &gEfiHiiDatabaseProtocolGuid, nullptr, &size, &handle),
            EFI_SUCCESS);
  // The uninstall matches on the interface pointer as well as the GUID, so the core has to supply
  // the one it installed.
  ASSERT_EQ(gBS->UninstallProtocolInterface(handle, &gEfiHiiDatabaseProtocolGuid,
                                            core().hii().database_protocol()),
            EFI_SUCCESS);
  EXPECT_EQ(CertStringPackageConstructor(core().image_handle(), core().system_table()),
            EFI_NOT_FOUND);
}

}  // namespace
}  // namespace cert_sync_test
