// Placeholder until the service tables land.
#pragma once
#include <Uefi/UefiBaseType.h>
