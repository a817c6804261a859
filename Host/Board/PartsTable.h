// The table of every board part dxe-sim assembles a board from.

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Host/Board/BoardPart.h"

namespace host::board {

// Every part, in table order (the order a boot goes through them).
std::vector<std::unique_ptr<BoardPart>> MakeBoardParts();
// The parts of the given names, in table order; std::invalid_argument for a
// name the table does not have.
std::vector<std::unique_ptr<BoardPart>> MakeBoardParts(const std::vector<std::string_view>& names);

}  // namespace host::board
