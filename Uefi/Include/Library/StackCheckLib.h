// The stack protector of an image. Firmware is compiled with one global
// guard per image (-mstack-protector-guard=global): a function with a
// buffer on its stack puts __stack_chk_guard in its frame on entry and
// calls __stack_chk_fail when the copy is changed on return.
//
// A failed check prints "STACK FAULT: Buffer Overflow <address>." at
// DEBUG_ERROR, with the return address into the function whose frame was
// overwritten, and stops in CpuDeadLoop.

#pragma once

#include <Base.h>

extern "C" {

// One value for the image, fixed when the image is built.
extern UINTN __stack_chk_guard;

VOID __stack_chk_fail(VOID);

}
