// Where the driver finds each controller, for the boards the earlier
// stages describe, and the die IDs behind the bases.

#include <string>

#include "I2cTestFixture.h"

namespace i2c_test {
namespace {

// Checks how the I2C driver turns a socket and port into an address: the pair gives a die ID, and
// the die ID together with the boot configuration decides whether a base comes back. Each row of
// the first table writes its own board into the block, asks for one base and then reads the
// captured log. The last test compares the driver's bases with those of the controller model.
constexpr UINT64 S1 = 0x200000000000;
constexpr UINT64 S2 = 0x400000000000;
constexpr UINT64 S3 = 0x600000000000;
constexpr UINT64 kNone = I2C_BASE_INVALID;

using I2cAddressingTest = I2cDriverTest;

TEST_F(I2cAddressingTest, ControllerBases) {
  struct Board {
    UINT32 count_word;
    UINT8 node_map;
    UINT8 letter;
  };
  const Board two{2, 0x03, 0};
  const Board single{1, 0x01, 0};
  const Board socket1_absent{2, 0x01, 0};
  // Four sockets are counted but only nodes 0 and 1 are mapped. Die 0 of sockets 2 and 3 passes on
  // the count alone, while dies 1 and 3 need the socket's bit in the node map.
  const Board four_of_two_nodes{4, 0x03, 0};
  const Board three_by_letter{2, 0x03, 'U'};
  struct Case {
    const char* what;
    Board board;
    UINT32 socket;
    UINT32 port;
    UINT64 base;
    const char* log;  // after "[PlatformGetI2cBase]:[<line>L] "
  } const cases[] = {
      {"port 0", two, 0, 0, 0x94140000, nullptr},
      {"port 1", two, 0, 1, 0x94150000, nullptr},
      {"port 2", two, 0, 2, 0x9C140000, nullptr},
      {"port 3", two, 0, 3, 0x9C150000, nullptr},
      {"port 4", two, 0, 4, 0x201160000, nullptr},
      {"port 5", two, 0, 5, 0x202020000, nullptr},
      {"port 6", two, 0, 6, 0x201170000, nullptr},
      {"port 7", two, 0, 7, 0x201000000, nullptr},
      {"port 9", two, 0, 9, 0x201000000, nullptr},
      {"port 10", two, 0, 10, kNone, "Invalid port number 10\r\n"},
      {"port ~0", two, 0, MAX_UINT32, kNone, "Invalid port number 4294967295\r\n"},
      {"socket 1 die 1", two, 1, 2, 0x9C140000 + S1, nullptr},
      {"socket 1 die 3", two, 1, 0, 0x94140000 + S1, nullptr},
      {"socket 1 die 0", two, 1, 4, 0x201160000 + S1, nullptr},
      {"socket 1 port 5 is fixed", single, 1, 5, 0x202020000 + S1, nullptr},
      {"socket 1 on a single-socket board", single, 1, 0, kNone,
       "Node with ID 7 is not Present\r\n"},
      {"socket 1 outside the node map", socket1_absent, 1, 2, kNone,
       "Node with ID 5 is not Present\r\n"},
      {"socket 2 die 0 below the count", four_of_two_nodes, 2, 4, 0x201160000 + S2, nullptr},
      {"socket 3 die 0 below the count", four_of_two_nodes, 3, 6, 0x201170000 + S3, nullptr},
      {"socket 2 port 5", four_of_two_nodes, 2, 5, 0x201020000 + S2, nullptr},
      {"socket 2 die 3 needs its node", four_of_two_nodes, 2, 0, kNone,
       "Node with ID 11 is not Present\r\n"},
      {"socket 3 die 1 needs its node", four_of_two_nodes, 3, 2, kNone,
       "Node with ID 13 is not Present\r\n"},
      {"socket 3 of three needs its node", three_by_letter, 3, 4, kNone,
       "Node with ID 12 is not Present\r\n"},
      {"socket 2 of three", three_by_letter, 2, 4, 0x201160000 + S2, nullptr},
      // The die ID keeps two socket bits; socket 4 must not pass for 0.
      {"socket 4", two, 4, 0, kNone, "Node with ID 19 is not Present\r\n"},
      {"socket 4 port 5", two, 4, 5, kNone, "Node with ID 16 is not Present\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBoard(c.board.count_word, c.board.node_map, c.board.letter);
    // A message left by the previous row would fail a row that expects silence.
    host::testing::ClearCapturedSerialOutput();
    EXPECT_EQ(PlatformGetI2cBase(c.socket, c.port), c.base);
    if (c.log == nullptr) {
      EXPECT_EQ(Log(), "");
    } else {
      // The driver's source line number stands between the prefix and "L] ", so the two ends are
      // matched apart and edits to the driver leave the test valid.
      EXPECT_EQ(Log().rfind("[PlatformGetI2cBase]:[", 0), 0u) << Log();
      EXPECT_NE(Log().find("L] " + std::string(c.log)), std::string::npos) << Log();
    }
  }
}

// The ID is (socket & 3) * 4 plus the die, so socket 3 port 1 gives 12 + 3 = 15. Presence plays no
// part: the fixture's board has only two sockets.
TEST_F(I2cAddressingTest, DieIds) {
  struct Case {
    UINT32 socket;
    UINT32 port;
    UINT32 die_id;
  } const cases[] = {
      {0, 0, 3},
      {0, 1, 3},
      {0, 2, 1},
      {0, 3, 1},
      {0, 4, 0},
      {0, 5, 0},
      {0, 9, 0},
      {1, 3, 5},
      {3, 1, 15},
      {2, 6, 8},
      {5, 0, 7},  // socket & 3
      {0, 10, I2C_DIE_ID_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(I2cGetDieId(c.socket, c.port), c.die_id) << c.socket << "." << c.port;
  }
}

// The fixture's board counts and maps both sockets, so no pair here should be refused for an
// absent node.
TEST_F(I2cAddressingTest, TheModelHasAControllerAtEveryBaseTheDriverComputes) {
  for (UINT32 socket = 0; socket < 2; ++socket) {
    for (UINT32 port = 0; port < I2C_PORT_COUNT; ++port) {
      EXPECT_EQ(PlatformGetI2cBase(socket, port),
                host::memory_map::I2cControllerBase(socket, port))
          << socket << "." << port;
    }
  }
}

}  // namespace
}  // namespace i2c_test
