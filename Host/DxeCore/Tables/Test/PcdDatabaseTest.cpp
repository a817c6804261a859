// The PCD database: typed access through PCD_PROTOCOL and PcdLib, the
// width rules, pointer tokens, callbacks and the token walk.

#include <Library/PcdLib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Host/DxeCore/Tables/PcdDatabase.h"
#include "Host/DxeCore/Tables/Test/TablesTest.h"

namespace host::dxe {
namespace {

using ::testing::ElementsAre;
using testing::TablesTest;

// The values ascend in the order the walk test expects to see them. Zero is left out because
// Define() rejects it.
enum : UINTN {
  kTokenU8 = 1,
  kTokenU16 = 2,
  kTokenU32 = 3,
  kTokenU64 = 4,
  kTokenBool = 5,
  kTokenPtr = 6,
  // Not defined by the fixture, so it stands for an unknown token in the error cases.
  kTokenUndefined = 0x99,
};

class PcdTest : public TablesTest {
 protected:
  // Runs anew for each test, since the framework builds a fresh fixture, so a value set in one
  // test does not reach the next. The string has room for 16 bytes but starts with 8: three
  // characters and a NUL.
  PcdTest() {
    db.Define(kTokenU8, PcdType::kUint8, 0x11);
    db.Define(kTokenU16, PcdType::kUint16, 0x2222);
    db.Define(kTokenU32, PcdType::kUint32, 0x33333333);
    db.Define(kTokenU64, PcdType::kUint64, 0x4444444444444444);
    db.Define(kTokenBool, PcdType::kBool, 1);
    db.DefineString(kTokenPtr, 16, u"abc");
  }

  // Declared before the protocol pointer, which is taken from it during member initialisation.
  PcdDatabase db{core};
  PCD_PROTOCOL* pcd = db.protocol();
};

// Values travel as 64 bits so that one table can hold accessors of different widths; the lambdas
// narrow them to the type of the call.
struct TypedCase {
  const char* name;
  UINTN token;
  uint64_t value;
  std::function<EFI_STATUS(PCD_PROTOCOL*, UINTN, uint64_t)> set;
  std::function<uint64_t(PCD_PROTOCOL*, UINTN)> get;
};

// The callback test compares its address, not its contents, to see that the caller's pointer is
// handed through.
EFI_GUID gTokenSpace = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// The Ex rows reuse tokens set by earlier rows but with new values, so a set that did nothing
// would be caught. One passes a token space and the other NULL, and both reach the same token as
// the plain calls.
const TypedCase kTypedCases[] = {
    {"Set8", kTokenU8, 0xA5,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->Set8(t, (UINT8)v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->Get8(t); }},
    {"Set16", kTokenU16, 0xBEEF,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->Set16(t, (UINT16)v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->Get16(t); }},
    {"Set32", kTokenU32, 0xDEADBEEF,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->Set32(t, (UINT32)v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->Get32(t); }},
    {"Set64", kTokenU64, 0x0123456789ABCDEF,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->Set64(t, v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->Get64(t); }},
    {"SetBool", kTokenBool, 0,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->SetBool(t, (BOOLEAN)v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->GetBool(t); }},
    {"Set32Ex", kTokenU32, 0xCAFEF00D,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->Set32Ex(&gTokenSpace, t, (UINT32)v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->Get32Ex(&gTokenSpace, t); }},
    {"Set64Ex", kTokenU64, 7,
     [](PCD_PROTOCOL* p, UINTN t, uint64_t v) { return p->Set64Ex(NULL, t, v); },
     [](PCD_PROTOCOL* p, UINTN t) -> uint64_t { return p->Get64Ex(NULL, t); }},
};

TEST_F(PcdTest, TypedSetAndGetThroughTheProtocol) {
  for (const TypedCase& c : kTypedCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(pcd, c.token, c.value), EFI_SUCCESS);
    EXPECT_EQ(c.get(pcd, c.token), c.value);
    // Reads the value without going through the protocol, so a setter and getter that agree on a
    // wrong value would still fail.
    EXPECT_EQ(db.Value(c.token), c.value);
  }
  EXPECT_EQ(pcd->GetSize(kTokenU16), 2u);
  EXPECT_EQ(pcd->GetSize(kTokenU64), 8u);
}

TEST_F(PcdTest, DefaultsAreWhatTheBoardDefined) {
  EXPECT_EQ(pcd->Get8(kTokenU8), 0x11);
  EXPECT_EQ(pcd->Get16(kTokenU16), 0x2222);
  EXPECT_EQ(pcd->Get32(kTokenU32), 0x33333333u);
  EXPECT_EQ(pcd->Get64(kTokenU64), 0x4444444444444444u);
  EXPECT_EQ(pcd->GetBool(kTokenBool), TRUE);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(pcd->GetPtr(kTokenPtr))), u"abc");
  // This is the current size, 8 bytes for "abc" and its NUL, not the maximum of 16.
  EXPECT_EQ(pcd->GetSize(kTokenPtr), 8u);
}

struct MisuseCase {
  const char* name;
  std::function<uint64_t(PCD_PROTOCOL*)> call;
  // Wide enough for a value, a pointer or a status: the get and size calls expect zero and the
  // sets an error code.
  uint64_t result;
};

// Each misuse is one kService fault and a safe result; the value stays.
TEST_F(PcdTest, WrongWidthAndUndefinedTokensAreFaults) {
  // Width is judged by the token and not by the value. Reading a UINT64 as 32 bits gives zero
  // instead of the low half, and setting a UINT16 to 1 through Set32 is refused although 1 would
  // fit.
  const MisuseCase cases[] = {
      {"Get16 of a UINT8", [](PCD_PROTOCOL* p) -> uint64_t { return p->Get16(kTokenU8); }, 0},
      {"Get32 of a UINT64", [](PCD_PROTOCOL* p) -> uint64_t { return p->Get32(kTokenU64); }, 0},
      {"Get8 of a pointer", [](PCD_PROTOCOL* p) -> uint64_t { return p->Get8(kTokenPtr); }, 0},
      {"GetBool of a UINT16", [](PCD_PROTOCOL* p) -> uint64_t { return p->GetBool(kTokenU16); }, 0},
      {"Get32 undefined", [](PCD_PROTOCOL* p) -> uint64_t { return p->Get32(kTokenUndefined); }, 0},
      {"GetPtr undefined",
       [](PCD_PROTOCOL* p) -> uint64_t { return (uint64_t)p->GetPtr(kTokenUndefined); }, 0},
      {"GetSize undefined", [](PCD_PROTOCOL* p) -> uint64_t { return p->GetSize(kTokenUndefined); },
       0},
      {"Set8 undefined", [](PCD_PROTOCOL* p) -> uint64_t { return p->Set8(kTokenUndefined, 1); },
       EFI_NOT_FOUND},
      {"Set32Ex undefined",
       [](PCD_PROTOCOL* p) -> uint64_t { return p->Set32Ex(&gTokenSpace, kTokenUndefined, 1); },
       EFI_NOT_FOUND},
      {"Set32 of a UINT16", [](PCD_PROTOCOL* p) -> uint64_t { return p->Set32(kTokenU16, 1); },
       EFI_INVALID_PARAMETER},
      {"Set64 of a BOOLEAN", [](PCD_PROTOCOL* p) -> uint64_t { return p->Set64(kTokenBool, 0); },
       EFI_INVALID_PARAMETER},
      {"Set16 of a pointer", [](PCD_PROTOCOL* p) -> uint64_t { return p->Set16(kTokenPtr, 0); },
       EFI_INVALID_PARAMETER},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(pcd), c.result);
    EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
  }
  // Both tokens were the target of refused sets and must still have their defaults.
  EXPECT_EQ(db.Value(kTokenU16), 0x2222u);
  EXPECT_EQ(db.Value(kTokenBool), 1u);
}

// Access is by width: a BOOLEAN and a UINT8 are both one byte.
TEST_F(PcdTest, OneByteTokensShareTheirAccessors) {
  EXPECT_EQ(pcd->Get8(kTokenBool), 1);
  EXPECT_EQ(pcd->SetBool(kTokenU8, TRUE), EFI_SUCCESS);
  EXPECT_EQ(db.Value(kTokenU8), 1u);
}

TEST_F(PcdTest, SetPtrKeepsTheValueInPlaceUpToItsMaximum) {
  VOID* before = pcd->GetPtr(kTokenPtr);
  ASSERT_NE(before, nullptr);
  // All 16 bytes are there from the start, though the first value uses 8, which lets a longer
  // value be stored without moving.
  EXPECT_TRUE(core.machine().memory().Covers(reinterpret_cast<uint64_t>(before), 16));

  const char16_t longer[] = u"abcdefg";  // 16 bytes with its NUL: the maximum
  UINTN size = sizeof(longer);
  EXPECT_EQ(pcd->SetPtr(kTokenPtr, &size, (VOID*)longer), EFI_SUCCESS);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(pcd->GetPtr(kTokenPtr), before);
  EXPECT_EQ(pcd->GetSize(kTokenPtr), 16u);
  // Reads through the pointer taken before the set: a caller that kept it sees the new value.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(before)), u"abcdefg");

  // Eight characters and a NUL are 18 bytes, two over the maximum. The call hands back 16 as the
  // size and leaves the old value whole.
  const char16_t too_long[] = u"abcdefgh";
  size = sizeof(too_long);
  EXPECT_EQ(pcd->SetPtr(kTokenPtr, &size, (VOID*)too_long), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(before)), u"abcdefg");

  // A shorter value leaves no tail of the longer one.
  const char16_t shorter[] = u"z";
  size = sizeof(shorter);
  EXPECT_EQ(pcd->SetPtrEx(&gTokenSpace, kTokenPtr, &size, (VOID*)shorter), EFI_SUCCESS);
  EXPECT_EQ(pcd->GetSize(kTokenPtr), 4u);
  EXPECT_EQ(db.Bytes(kTokenPtr), (std::vector<uint8_t>{'z', 0, 0, 0}));
  // Byte 4 held the 'c' of "abcdefg". The new value ends at byte 3, so a zero here shows that the
  // rest was cleared.
  EXPECT_EQ(static_cast<const uint8_t*>(before)[4], 0);
}

TEST_F(PcdTest, SetPtrOfAFixedWidthTokenNeedsItsWidth) {
  UINT32 value = 0x01020304;
  UINTN size = sizeof(value);
  EXPECT_EQ(pcd->SetPtr(kTokenU32, &size, &value), EFI_SUCCESS);
  EXPECT_EQ(db.Value(kTokenU32), 0x01020304u);
  EXPECT_EQ(*static_cast<UINT32*>(pcd->GetPtr(kTokenU32)), 0x01020304u);

  // Unlike a pointer token, which takes a shorter value, a UINT32 accepts exactly four bytes. The
  // size is corrected to 4 and the call counts as a fault.
  size = 2;
  EXPECT_EQ(pcd->SetPtr(kTokenU32, &size, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
}

// Keeps the GUID as the pointer received, for comparing identity, but copies the data, so later
// sets cannot change what was recorded.
struct CallbackCall {
  const EFI_GUID* guid;
  UINTN token;
  std::vector<uint8_t> data;
};
// Global because the callbacks are plain functions without a context argument. Tests that use it
// clear it first, as it outlives the fixture.
std::vector<CallbackCall> gCalls;

VOID EFIAPI RecordCallback(IN CONST EFI_GUID* Guid, IN UINTN Token, IN OUT VOID* Data,
                           IN UINTN Size) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  gCalls.push_back({Guid, Token, std::vector<uint8_t>(bytes, bytes + Size)});
}

// Finds the database through Current(), having no context to carry it. The cancel happens while
// the set that called it is still going through the callbacks.
VOID EFIAPI CancelSelf(IN CONST EFI_GUID*, IN UINTN Token, IN OUT VOID*, IN UINTN) {
  PcdDatabase::Current().protocol()->CancelCallback(NULL, Token, CancelSelf);
  gCalls.push_back({NULL, Token, {}});
}

TEST_F(PcdTest, CallbacksSeeEverySetUntilCancelled) {
  gCalls.clear();
  ASSERT_EQ(pcd->CallbackOnSet(NULL, kTokenU16, RecordCallback), EFI_SUCCESS);
  // Registering twice still calls once.
  ASSERT_EQ(pcd->CallbackOnSet(NULL, kTokenU16, RecordCallback), EFI_SUCCESS);

  EXPECT_EQ(pcd->Set16(kTokenU16, 0x1234), EFI_SUCCESS);
  // Registered without a token space, the callback also hears a set made with one, and it receives
  // the setter's GUID.
  EXPECT_EQ(pcd->Set16Ex(&gTokenSpace, kTokenU16, 0x5678), EFI_SUCCESS);
  EXPECT_EQ(pcd->Set8(kTokenU8, 1), EFI_SUCCESS);  // another token
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].guid, nullptr);
  EXPECT_EQ(gCalls[0].token, kTokenU16);
  // The data is the new value as it lies in memory, low byte first: 0x1234 arrives as 34 12.
  EXPECT_EQ(gCalls[0].data, (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(gCalls[1].guid, &gTokenSpace);
  EXPECT_EQ(gCalls[1].data, (std::vector<uint8_t>{0x78, 0x56}));

  // One cancel is enough after two registrations, because the second did not add another entry.
  // Cancelling again finds nothing and is a parameter error.
  EXPECT_EQ(pcd->CancelCallback(NULL, kTokenU16, RecordCallback), EFI_SUCCESS);
  EXPECT_EQ(pcd->Set16(kTokenU16, 1), EFI_SUCCESS);
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(pcd->CancelCallback(NULL, kTokenU16, RecordCallback), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd->CallbackOnSet(NULL, kTokenU16, NULL), EFI_INVALID_PARAMETER);

  EXPECT_EQ(pcd->CallbackOnSet(NULL, kTokenUndefined, RecordCallback), EFI_NOT_FOUND);
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
}

TEST_F(PcdTest, ACallbackMayCancelItselfWhileCalled) {
  gCalls.clear();
  // Registered first, so its removal happens while the next callback is still waiting its turn.
  // Skipping that one would leave the count below 3.
  ASSERT_EQ(pcd->CallbackOnSet(NULL, kTokenU32, CancelSelf), EFI_SUCCESS);
  ASSERT_EQ(pcd->CallbackOnSet(NULL, kTokenU32, RecordCallback), EFI_SUCCESS);
  EXPECT_EQ(pcd->Set32(kTokenU32, 1), EFI_SUCCESS);
  EXPECT_EQ(pcd->Set32(kTokenU32, 2), EFI_SUCCESS);
  // CancelSelf once, RecordCallback for both sets.
  EXPECT_EQ(gCalls.size(), 3u);
}

TEST_F(PcdTest, GetNextTokenWalksTheDefinedTokens) {
  std::vector<UINTN> walked;
  // The same value starts the walk and marks its end.
  UINTN token = PCD_INVALID_TOKEN_NUMBER;
  // Six tokens need seven calls. The limit stops a walk that never reaches its end, and the
  // comparison below then fails instead of the test hanging.
  for (int guard = 0; guard < 20; guard++) {
    ASSERT_EQ(pcd->GetNextToken(NULL, &token), EFI_SUCCESS);
    if (token == PCD_INVALID_TOKEN_NUMBER) break;
    walked.push_back(token);
  }
  EXPECT_THAT(walked,
              ElementsAre(kTokenU8, kTokenU16, kTokenU32, kTokenU64, kTokenBool, kTokenPtr));

  // A walk cannot start from an undefined token, and there are no token spaces to list even though
  // the Ex calls accept a GUID.
  token = kTokenUndefined;
  EXPECT_EQ(pcd->GetNextToken(&gTokenSpace, &token), EFI_NOT_FOUND);
  const EFI_GUID* space = NULL;
  EXPECT_EQ(pcd->GetNextTokenSpace(&space), EFI_NOT_FOUND);
}

TEST_F(PcdTest, UseAfterExitBootServicesIsAFault) {
  // From here a get yields zero and a set is refused, with one fault for each. Value() still works
  // and shows that the refused set changed nothing.
  core.SetBootServicesEnded(true);
  EXPECT_EQ(pcd->Get16(kTokenU16), 0);
  EXPECT_EQ(pcd->Set16(kTokenU16, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(TakeFaults(FaultKind::kService), 2u);
  EXPECT_EQ(db.Value(kTokenU16), 0x2222u);
}

TEST_F(PcdTest, BoardDefinitionErrorsThrow) {
  // The cases in order: the reserved token zero, a token defined twice, a value one above the
  // 16-bit range, a BOOLEAN that is neither 0 nor 1, three bytes for a maximum of two, and a
  // pointer token read as a number.
  EXPECT_THROW(db.Define(0, PcdType::kUint8), std::invalid_argument);
  EXPECT_THROW(db.Define(kTokenU8, PcdType::kUint8), std::invalid_argument);
  EXPECT_THROW(db.Define(0x50, PcdType::kUint16, 0x10000), std::invalid_argument);
  EXPECT_THROW(db.Define(0x51, PcdType::kBool, 2), std::invalid_argument);
  EXPECT_THROW(db.DefinePointer(0x52, 2, std::vector<uint8_t>{1, 2, 3}), std::invalid_argument);
  EXPECT_THROW(db.Value(kTokenPtr), std::invalid_argument);
  // A definition that throws must not leave its token behind.
  EXPECT_FALSE(db.IsDefined(0x50));
}

//
// PcdLib, pointed at the database through a system table of its own.
//

VOID* gLocatable = nullptr;

// Stands in for the boot service and knows a single protocol. It matches the GUID by content,
// since the caller passes its own copy, and leaves the output alone when nothing is found.
EFI_STATUS EFIAPI FakeLocateProtocol(IN EFI_GUID* Protocol, IN VOID*, OUT VOID** Interface) {
  EFI_GUID pcd_guid = PCD_PROTOCOL_GUID;
  if (gLocatable == nullptr || std::memcmp(Protocol, &pcd_guid, sizeof(EFI_GUID)) != 0) {
    return EFI_NOT_FOUND;
  }
  *Interface = gLocatable;
  return EFI_SUCCESS;
}

class PcdLibTest : public PcdTest {
 protected:
  // The protocol to be found must be in place before the constructor runs, because that is when
  // the library looks it up. Passing null makes the lookup fail. LocateProtocol is the one service
  // filled in; the rest of the table stays zero.
  EFI_STATUS Construct(VOID* pcd_protocol) {
    gLocatable = pcd_protocol;
    boot_services.LocateProtocol = FakeLocateProtocol;
    system_table.BootServices = &boot_services;
    return PcdLibConstructor(NULL, &system_table);
  }

  // Members and not locals of Construct(), so the tables stay valid for as long as the test runs.
  EFI_BOOT_SERVICES boot_services{};
  EFI_SYSTEM_TABLE system_table{};
};

TEST_F(PcdLibTest, ReadsAndWritesThroughTheProtocol) {
  ASSERT_EQ(Construct(pcd), EFI_SUCCESS);
  EXPECT_EQ(LibPcdGet8(kTokenU8), 0x11);
  EXPECT_EQ(LibPcdGet16(kTokenU16), 0x2222);
  EXPECT_EQ(LibPcdGet32(kTokenU32), 0x33333333u);
  EXPECT_EQ(LibPcdGet64(kTokenU64), 0x4444444444444444u);
  EXPECT_EQ(LibPcdGetBool(kTokenBool), TRUE);
  EXPECT_EQ(LibPcdGetPtr(kTokenPtr), pcd->GetPtr(kTokenPtr));
  EXPECT_EQ(LibPcdGetSize(kTokenPtr), 8u);

  // These numbers have their top bit set, so a sign extension on the way to the database would
  // show in the values read back.
  EXPECT_EQ(LibPcdSet8S(kTokenU8, 0x81), RETURN_SUCCESS);
  EXPECT_EQ(LibPcdSet16S(kTokenU16, 0x8182), RETURN_SUCCESS);
  EXPECT_EQ(LibPcdSet32S(kTokenU32, 0x81828384), RETURN_SUCCESS);
  EXPECT_EQ(LibPcdSet64S(kTokenU64, 0x8182838485868788), RETURN_SUCCESS);
  EXPECT_EQ(LibPcdSetBoolS(kTokenBool, FALSE), RETURN_SUCCESS);
  EXPECT_EQ(db.Value(kTokenU8), 0x81u);
  EXPECT_EQ(db.Value(kTokenU16), 0x8182u);
  EXPECT_EQ(db.Value(kTokenU32), 0x81828384u);
  EXPECT_EQ(db.Value(kTokenU64), 0x8182838485868788u);
  EXPECT_EQ(db.Value(kTokenBool), 0u);

  UINT8 bytes[20] = {};
  UINTN size = sizeof(bytes);
  EXPECT_EQ(LibPcdSetPtrS(kTokenPtr, &size, bytes), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(size, 16u);
  // Passes the size corrected by the refused call, 16 instead of 20, so the same buffer is now
  // accepted.
  EXPECT_EQ(LibPcdSetPtrS(kTokenPtr, &size, bytes), RETURN_SUCCESS);
  EXPECT_EQ(LibPcdGetSize(kTokenPtr), 16u);

  EXPECT_EQ(LibPcdSet16S(kTokenU8, 1), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(LibPcdGet32(kTokenUndefined), 0u);
  // One fault for the wrong width and one for the undefined token. The oversized LibPcdSetPtrS
  // above was refused without adding to the count.
  EXPECT_EQ(TakeFaults(FaultKind::kService), 2u);
}

TEST_F(PcdLibTest, WithoutTheProtocolGetsAreZeroAndSetsNotFound) {
  // The library must hold a working protocol first, or the failed constructor below would have
  // nothing to clear.
  ASSERT_EQ(Construct(pcd), EFI_SUCCESS);
  // A later constructor that finds nothing forgets the earlier protocol.
  EXPECT_EQ(Construct(nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(LibPcdGet8(kTokenU8), 0);
  EXPECT_EQ(LibPcdGet64(kTokenU64), 0u);
  EXPECT_EQ(LibPcdGetBool(kTokenBool), FALSE);
  EXPECT_EQ(LibPcdGetPtr(kTokenPtr), nullptr);
  EXPECT_EQ(LibPcdGetSize(kTokenPtr), 0u);
  EXPECT_EQ(LibPcdSet32S(kTokenU32, 1), RETURN_NOT_FOUND);
  EXPECT_EQ(LibPcdSetBoolS(kTokenBool, TRUE), RETURN_NOT_FOUND);
  UINT8 byte = 0;
  UINTN size = 1;
  EXPECT_EQ(LibPcdSetPtrS(kTokenPtr, &size, &byte), RETURN_NOT_FOUND);
  // The database itself still exists, so this shows that the refused set did not reach it.
  EXPECT_EQ(db.Value(kTokenU32), 0x33333333u);
}

}  // namespace
}  // namespace host::dxe
