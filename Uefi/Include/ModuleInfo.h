// The identity of the module (driver image or test executable) that a
// translation unit is linked into. The build defines it once per module.

#pragma once

#include <Base.h>

// The module's base name, for example "ConfigMirrorDxe"; assertion messages
// carry it.
extern CONST CHAR8 *gEfiCallerBaseName;
