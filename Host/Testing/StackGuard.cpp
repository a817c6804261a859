// The stack-protector guard for test executables. Firmware code is built
// with one global guard per image (-mstack-protector-guard=global); a test
// executable links firmware libraries statically, so it is one "image" and
// needs one guard. A smashed stack in a test ends in the C library's
// __stack_chk_fail, which aborts the test.

#include <cstdint>

extern "C" {
uintptr_t __stack_chk_guard = 0x5AFE5AFE0DDC0FFEull;
}
