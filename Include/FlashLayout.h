// The board's SPI flash as the firmware reads it: a memory-mapped,
// read-only window over the whole part, flash offset 0 at the base.

#pragma once

#define FLASH_WINDOW_BASE 0x204800000ULL
