// Label files made by code: array elements built member by member (any
// member can be left out, given twice or given a value of the wrong type),
// the file around them, and the whole two-socket file.

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace silk_fixtures {

// A member's name and its value as JSON text ("3", "\"3\"", "-1", "[]").
using Member = std::pair<std::string, std::string>;

// value as a JSON string.
std::string Quote(std::string_view value);

// An object of the members, in order.
std::string Object(const std::vector<Member>& members);

// A "PCIeSilk" element with the four required members, and "Silk" when given.
std::string Pcie(int socket, int root_port, std::string_view type, int slot,
                 std::optional<std::string_view> silk = std::nullopt);
// A "MemSilk" element with the four required members, and "Silk" when given.
std::string Mem(int socket, int logical, int physical, int dimm,
                std::optional<std::string_view> silk = std::nullopt);

// The label file with the two arrays of these elements; an array left out
// (nullopt) is not in the file.
std::string LabelFile(const std::optional<std::vector<std::string>>& pcie,
                      const std::optional<std::vector<std::string>>& memory);
// The label file with the arrays' values given as JSON text.
std::string LabelFileRaw(const std::optional<std::string>& pcie, const std::optional<std::string>& memory);

// The two-socket machine: six PCIe slots, eight NVMe bays and the OCP slot
// over both sockets, and a record for each of the 32 DIMMs (sockets 0 and
// 1, logical channels 0 to 7, DIMMs 0 and 1), physical channel 7 - logical.
std::string FullTwoSocketFile();
inline constexpr unsigned kFullPcieRecords = 15;
inline constexpr unsigned kFullMemoryRecords = 32;
// Its label of DIMM dimm on logical channel logical of socket.
std::string FullFileDimmLabel(int socket, int logical, int dimm);

// text behind a UTF-8 byte-order mark.
std::string WithByteOrderMark(std::string_view text);

// A valid document depth levels deep: the root object with "PCIeSilk"
// as depth - 1 levels of nested arrays.
std::string NestedFile(unsigned depth);

}  // namespace silk_fixtures
