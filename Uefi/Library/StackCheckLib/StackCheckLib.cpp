#include <Base.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/StackCheckLib.h>

namespace {

// No zero byte, so a string copy that runs over the end of a buffer cannot
// write the guard back unchanged.
constexpr UINT64 mStackCheckGuardValue = 0x7E4A3C91D2B05F68ULL;
static_assert(((mStackCheckGuardValue - 0x0101010101010101ULL) & ~mStackCheckGuardValue &
               0x8080808080808080ULL) == 0);

// A return address as code can use it. With pointer authentication the
// upper bits of a saved return address hold its signature; XPACLRI (a hint,
// so a no-op on a core without the feature) strips it from the link
// register.
__attribute__((no_stack_protector)) inline UINT64 StripPointerAuthentication(UINT64 Address) {
#if defined(__aarch64__)
  register UINT64 LinkRegister __asm__("x30") = Address;
  __asm__("hint #7" : "+r"(LinkRegister));
  return LinkRegister;
#else
  return Address;
#endif
}

}  // namespace

extern "C" {

UINTN __stack_chk_guard = mStackCheckGuardValue;

// Runs on a smashed stack, so it must not check its own frame.
__attribute__((no_stack_protector, noinline)) VOID __stack_chk_fail(VOID) {
  DEBUG((DEBUG_ERROR, "STACK FAULT: Buffer Overflow %llx.\n",
         StripPointerAuthentication(reinterpret_cast<UINT64>(__builtin_return_address(0)))));
  CpuDeadLoop();
}

}
