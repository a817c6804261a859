/*
 * Gives each test a newly set up board and helpers that run host commands and exchange files with
 * them. ScratchPath creates a directory named by the process id on demand, and TearDown removes it
 * whole, so both must build the same name.
 */
#include "CertStoreFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Host/Testing/CapturedSerialPort.h"

namespace cert_store_test {

void CertStoreTest::SetUp() {
  BoardTest::SetUp();
  // Cleared after the board is up, so that output from its start is not taken for the test's own.
  host::testing::ClearCapturedSerialOutput();
}

void CertStoreTest::TearDown() {
  BoardTest::TearDown();
  std::error_code ignored;
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("cert-store-test-" + std::to_string(getpid())),
      ignored);
}

int CertStoreTest::Run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A command ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CertStoreTest::ScratchPath(const std::string& name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("cert-store-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::vector<uint8_t> CertStoreTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void CertStoreTest::WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace cert_store_test
