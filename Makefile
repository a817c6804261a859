# Front door of the build.
#   make boot   installs what is missing, builds the release preset and boots
#               the default board in dxe-sim into out/boot
#   make test   installs what is missing, builds the dev preset (sanitizers
#               on) and runs every test in parallel

JOBS ?= $(shell nproc)
BOARD ?= default

.PHONY: boot test deps clean

deps:
	@tools/setup-deps

boot: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target BootSet
	build/release/Host/DxeSim/dxe-sim --board $(BOARD) --out out/boot

test: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

clean:
	rm -rf build out
