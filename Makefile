# Front door of the build. `make test` installs what is missing, builds the
# dev preset (sanitizers on) and runs every test in parallel.

JOBS ?= $(shell nproc)

.PHONY: test deps clean

deps:
	@tools/setup-deps

test: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

clean:
	rm -rf build out
