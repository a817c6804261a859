// The custom BMC name in the registry texts: AddReplaecStringToObject on
// its own, then every text of the published registry.

#include "RegistryPublish.h"

#include <BmcFiles.h>
#include <Library/JsonSupportLib.h>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "PublicationFixture.h"

namespace publication_test {
namespace {

// Runs the replacement on a single text, apart from the registry, and turns each possible outcome
// into a string that a test can compare.
class TokenReplaceTest : public PublicationTest {
 protected:
  // What AddReplaecStringToObject adds for text; "<null>" for a JSON null,
  // "<nothing>" when nothing was added.
  std::string Replaced(const std::string& text, const char* token = REGISTRY_BMC_NAME_TOKEN) {
    host::testing::ClearCapturedSerialOutput();
    // Selected before the object is created and again before it is deleted, so that cJSON takes
    // and releases the memory through the same pool.
    JsonUseBootServicesPool();
    cJSON* object = cJSON_CreateObject();
    cJSON* item = AddReplaecStringToObject(object, "DisplayName", text.c_str(), token);
    // Copied into a string of its own, because valuestring belongs to the item and is gone once
    // the object is deleted.
    std::string added = item == nullptr                ? "<nothing>"
                        : cJSON_IsNull(item)           ? "<null>"
                        : item->valuestring != nullptr ? item->valuestring
                                                       : "<not a string>";
    JsonUseBootServicesPool();
    cJSON_Delete(object);
    return added;
  }
};

TEST_F(TokenReplaceTest, EveryTokenOfTheTextIsReplacedInOnePass) {
  struct Case {
    const char* what;
    const char* name;
    const char* text;
    const char* token;
    const char* expected;
  };
  // The last rows show that inserted text is not searched again. "MyTolq" contains the token but
  // is inserted once per token. With the name "To", "Tolqlq" becomes "To" plus "lq", which spells
  // the token anew and is left so.
  const Case cases[] = {
      {"one token", "Acme", "IPMI Tolq Configuration", "Tolq", "IPMI Acme Configuration"},
      {"every token", "Acme", "Tolq and Tolq, Tolq", "Tolq", "Acme and Acme, Acme"},
      {"adjacent tokens", "Acme", "TolqTolq", "Tolq", "AcmeAcme"},
      {"menu token", "ACME", "./AdvancedMenu/IPMITOLQConfiguration", "TOLQ",
       "./AdvancedMenu/IPMIACMEConfiguration"},
      {"tokens are case-sensitive", "Acme", "TOLQ tolq Tol", "Tolq", "TOLQ tolq Tol"},
      {"no token", "Acme", "Memory Configuration", "Tolq", "Memory Configuration"},
      {"a name holding the token is inserted once", "MyTolq", "A Tolq B Tolq", "Tolq",
       "A MyTolq B MyTolq"},
      {"the name is the token", "Tolq", "Tolq Services", "Tolq", "Tolq Services"},
      {"a name that makes a new token with the text", "To", "Tolqlq", "Tolq", "Tolq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseBmcName(true, c.name);
    EXPECT_EQ(Replaced(c.text, c.token), c.expected);
  }
}

TEST_F(TokenReplaceTest, WithoutANameOrWithAnOverLongResultTheTextIsKept) {
  const std::string text = "IPMI Tolq Configuration";
  UseBmcName(true, std::nullopt);
  EXPECT_EQ(Replaced(text), text) << "PCD 8 without a value";
  // The explicit length of 5 keeps the leading NUL in the value; without it the string would be
  // empty, which is the next case.
  UseBmcName(true, std::string("\0Acme", 5));
  EXPECT_EQ(Replaced(text), text) << "a name that ends at once";
  UseBmcName(true, "");
  EXPECT_EQ(Replaced(text), text) << "an empty name";

  // 511 characters fit, 512 do not.
  const std::string padded = "Tolq" + std::string(REGISTRY_TEXT_MAX_LENGTH - 4, 'x');
  UseBmcName(true, "Acme");
  EXPECT_EQ(Replaced(padded), "Acme" + padded.substr(4));
  EXPECT_FALSE(Logged("failed"));
  UseBmcName(true, "Acmes");
  // On overflow the original text is added whole, with its token, and not a shortened result.
  EXPECT_EQ(Replaced(padded), padded);
  EXPECT_TRUE(Logged("AsciiStrnCpyS failed, Status Buffer Too Small\n")) << Log();
  EXPECT_TRUE(Logged("ReplaceString failed, Status Buffer Too Small, old=Tolq, new=Acmes\n"));

  // A long name overflows at its first insertion.
  const std::string long_name(600, 'N');
  UseBmcName(true, long_name);
  EXPECT_EQ(Replaced(text), text);
  EXPECT_TRUE(Logged("ReplaceString failed, Status Buffer Too Small"));

  // The overlong name is still configured, but an empty text has no token to replace, so it
  // succeeds and gives an empty string, not a null.
  EXPECT_EQ(Replaced(""), "");
}

// The texts of the registry that name the BMC: DisplayName,
// HelpText, MenuName and MenuPath of attributes and menus.
TEST_F(TokenReplaceTest, ThePublishedRegistryCarriesTheNameOnlyWhenItIsInUse) {
  UseBmcName(false, "Acme");
  Json plain = BuildRegistry();
  UseBmcName(true, "Acme");
  Json named = BuildRegistry();
  ASSERT_TRUE(plain.is_object() && named.is_object());

  // The same records either way; only the texts differ.
  const Json& plain_attributes = plain["RegistryEntries"]["Attributes"];
  const Json& named_attributes = named["RegistryEntries"]["Attributes"];
  ASSERT_EQ(plain_attributes.size(), named_attributes.size());
  size_t replaced = 0;
  // Works out the expected text from the plain registry and, like the driver, continues the search
  // behind the inserted name. The count of replacements is shared by all calls.
  auto check = [&replaced](const Json& before, const Json& after, const char* key,
                           const std::string& token, const std::string& name) {
    std::string expected = before[key].get<std::string>();
    for (size_t at = expected.find(token); at != std::string::npos;
         at = expected.find(token, at + name.size())) {
      expected.replace(at, token.size(), name);
      ++replaced;
    }
    EXPECT_EQ(after[key], expected) << key << " of " << before.dump();
  };
  // Records are paired by index, so both registries must list them in the same order.
  for (size_t i = 0; i < plain_attributes.size(); ++i) {
    check(plain_attributes[i], named_attributes[i], "DisplayName", "Tolq", "Acme");
    check(plain_attributes[i], named_attributes[i], "HelpText", "Tolq", "Acme");
    check(plain_attributes[i], named_attributes[i], "MenuPath", "TOLQ", "Acme");
  }
  const Json& plain_menus = plain["RegistryEntries"]["Menus"];
  const Json& named_menus = named["RegistryEntries"]["Menus"];
  ASSERT_EQ(plain_menus.size(), named_menus.size());
  for (size_t i = 0; i < plain_menus.size(); ++i) {
    check(plain_menus[i], named_menus[i], "DisplayName", "Tolq", "Acme");
    // The menu name and path carry the upper-case token; the name goes in
    // as configured.
    check(plain_menus[i], named_menus[i], "MenuName", "TOLQ", "Acme");
    check(plain_menus[i], named_menus[i], "MenuPath", "TOLQ", "Acme");
  }
  // Without this, the test would pass on a registry in which no text holds a token.
  EXPECT_GT(replaced, 20u);

  // Published unchanged, the texts are the table's.
  std::string text = plain.dump();
  EXPECT_NE(text.find("IPMI Tolq Configuration"), std::string::npos);
  EXPECT_NE(text.find("IPMITOLQConfiguration"), std::string::npos);
  std::string named_text = named.dump();
  // No token may remain in any part of the registry, including keys that are not compared one by
  // one above.
  EXPECT_EQ(named_text.find("Tolq"), std::string::npos);
  EXPECT_EQ(named_text.find("TOLQ"), std::string::npos);
  EXPECT_NE(named_text.find("IPMI Acme Configuration"), std::string::npos);
  EXPECT_NE(named_text.find("./AdvancedMenu/IPMIAcmeConfiguration/AcmeConfiguration"),
            std::string::npos);
}

}  // namespace
}  // namespace publication_test
