// How drivers use the definition headers, where a size check cannot tell:
// walking a HOB list with the helper macros, and passing literal names to
// the services.

#include <gtest/gtest.h>

#include <Guid/GlobalVariable.h>
#include <Pi/PiHob.h>
#include <Protocol/SimpleTextOut.h>
#include <Uefi.h>

#include <vector>

namespace {

// A HOB list laid out as the earlier phase leaves it: 8-byte aligned HOBs,
// each HobLength long.
class HobList {
 public:
  void Append(UINT16 Type, UINTN Size) {
    auto *Header = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(Bytes + Used);
    Header->HobType = Type;
    Header->HobLength = static_cast<UINT16>(ALIGN_VALUE(Size, 8));
    Used += Header->HobLength;
  }

  VOID *Start() { return Bytes; }

 private:
  alignas(8) UINT8 Bytes[512] = {};
  UINTN Used = 0;
};

struct Visited {
  UINT16 Type;
  UINTN Offset;
  bool operator==(const Visited &) const = default;
};

// A broken walk may loop on a zero-length HOB; no walk of the fixture
// list takes more steps than this.
constexpr UINTN kMaxSteps = 16;

class HobWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    List.Append(EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
    // 5 bytes of data: HobLength is padded from 29 to 32.
    List.Append(EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE) + 5);
    List.Append(EFI_HOB_TYPE_MEMORY_ALLOCATION, sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE));
    List.Append(EFI_HOB_TYPE_CPU, sizeof(EFI_HOB_CPU));
    List.Append(EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER));
  }

  UINTN OffsetOf(const VOID *Hob) {
    return static_cast<UINTN>(static_cast<const UINT8 *>(Hob) -
                              static_cast<const UINT8 *>(List.Start()));
  }

  HobList List;
  const std::vector<Visited> Expected = {
      {EFI_HOB_TYPE_HANDOFF, 0},
      {EFI_HOB_TYPE_GUID_EXTENSION, 56},
      {EFI_HOB_TYPE_MEMORY_ALLOCATION, 88},
      {EFI_HOB_TYPE_CPU, 160},
  };
};

TEST_F(HobWalkTest, UnionWalkVisitsEveryHobUpToTheEnd) {
  std::vector<Visited> Seen;
  EFI_PEI_HOB_POINTERS Hob;
  for (Hob.Raw = static_cast<UINT8 *>(List.Start());
       !END_OF_HOB_LIST(Hob) && Seen.size() < kMaxSteps; Hob.Raw = GET_NEXT_HOB(Hob)) {
    Seen.push_back({GET_HOB_TYPE(Hob), OffsetOf(Hob.Raw)});
  }
  EXPECT_EQ(Seen, Expected);
  EXPECT_EQ(OffsetOf(Hob.Raw), 176u);
}

TEST_F(HobWalkTest, PointerWalkMatchesTheUnionWalk) {
  std::vector<Visited> Seen;
  VOID *Hob = List.Start();
  for (; !END_OF_HOB_LIST(Hob) && Seen.size() < kMaxSteps; Hob = GET_NEXT_HOB(Hob)) {
    Seen.push_back({GET_HOB_TYPE(Hob), OffsetOf(Hob)});
  }
  EXPECT_EQ(Seen, Expected);

  // A typed HOB pointer works the same way.
  auto *Guid = reinterpret_cast<EFI_HOB_GUID_TYPE *>(static_cast<UINT8 *>(List.Start()) + 56);
  EXPECT_EQ(GET_HOB_LENGTH(Guid), 32u);
  EXPECT_EQ(OffsetOf(GET_NEXT_HOB(Guid)), 88u);
}

// Literal variable names and console strings are passed as they are, with
// no cast: the services take CONST CHAR16 * for them. This only has to
// compile.
[[maybe_unused]] EFI_STATUS PassesLiterals(EFI_RUNTIME_SERVICES *Rt,
                                           EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out) {
  UINTN Size = 0;
  EFI_STATUS Status =
      Rt->GetVariable(EFI_PLATFORM_LANG_VARIABLE_NAME, &gEfiGlobalVariableGuid, nullptr, &Size, nullptr);
  UINT8 Value = 1;
  Rt->SetVariable(u"Example", &gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Value),
                  &Value);
  Out->OutputString(Out, u"\r\n");
  return Status;
}

}  // namespace
