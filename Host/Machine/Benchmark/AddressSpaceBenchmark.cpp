// Throughput of the bus model: firmware register accesses per second to RAM
// regions, register-file devices and allocated memory. Run the release
// build: build/release/Host/Machine/Benchmark/AddressSpaceBenchmark

#include <Library/IoLib.h>

#include <benchmark/benchmark.h>

#include "Host/Machine/Machine.h"
#include "Host/Machine/RegisterFile.h"

namespace {

// Sets up 64 RAM regions of 64 KiB, 1 MiB apart, and one device window, so the bus has many
// regions to search. Constructing machine makes it the current one, which is how the Mmio calls
// below reach this board. regs takes a reference to machine and so must be declared after it.
struct Board {
  Board() {
    for (int i = 0; i < 64; ++i) {
      machine.bus().AddRam(0x44000000 + i * 0x100000ull, 0x10000, "ram " + std::to_string(i));
    }
    // Registers at 0, 4, ... 252 fill the whole 0x100 window.
    for (uint64_t r = 0; r < 256; r += 4) regs.Define(r, 4);
    machine.bus().AddDevice(0x80000000, 0x100, regs);
  }
  host::Machine machine;
  host::RegisterFile regs{machine, "regs"};
};

void BM_RamRead32(benchmark::State& state) {
  Board board;
  // Region 20 of 0..63 starts at 0x45400000.
  UINTN address = 0x44000000 + 20 * 0x100000ull;
  // The mask keeps the offset a multiple of 4 from 0 to 0xFC, so the access stays aligned and
  // inside the region.
  for (auto _ : state) benchmark::DoNotOptimize(MmioRead32(address + (state.iterations() & 0xFC)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RamRead32);

void BM_DeviceWrite32(benchmark::State& state) {
  Board board;
  for (auto _ : state) MmioWrite32(0x80000000 + (state.iterations() & 0xFC), 1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceWrite32);

void BM_AllocatedMemoryRead32(benchmark::State& state) {
  Board board;
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) {
    blocks.push_back(board.machine.memory().Allocate(256, 16, ~0ull, 1, "pool"));
  }
  // The last offset, 0xFC, plus 4 bytes ends exactly at the block's 256.
  auto base = reinterpret_cast<UINTN>(blocks[500]);
  for (auto _ : state) benchmark::DoNotOptimize(MmioRead32(base + (state.iterations() & 0xFC)));
  state.SetItemsProcessed(state.iterations());
  for (void* p : blocks) board.machine.memory().Free(p, "benchmark");
}
BENCHMARK(BM_AllocatedMemoryRead32);

}  // namespace

BENCHMARK_MAIN();
