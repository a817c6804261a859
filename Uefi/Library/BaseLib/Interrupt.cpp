// Interrupt state helpers on top of the platform's interrupt primitives.

#include <Library/BaseLib.h>

BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID) {
  BOOLEAN InterruptState = GetInterruptState();
  DisableInterrupts();
  return InterruptState;
}

BOOLEAN EFIAPI SetInterruptState(IN BOOLEAN InterruptState) {
  if (InterruptState) {
    EnableInterrupts();
  } else {
    DisableInterrupts();
  }
  return InterruptState;
}
