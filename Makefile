# Two entry points: `make run` and `make test`. Both install what is missing,
# configure and build in build/.
BUILD   ?= build
CONFIG  ?= Release
# Build and test jobs: JOBS when given, else the cores, never more than one per
# GiB of available memory (tools/build-jobs.sh).
JOBS    ?=
NJOBS   := $(shell JOBS='$(JOBS)' $(dir $(abspath $(lastword $(MAKEFILE_LIST))))tools/build-jobs.sh)
ifeq ($(NJOBS),)
$(error JOBS must be a number of jobs)
endif

WINBUILD ?= build-win

.PHONY: deps configure build test run bench clean windows

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(NJOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(NJOBS)
	@echo "Benchmark timings (reported, not asserted):"
	@cat $(BUILD)/bench/velmora_bench.txt 2>/dev/null || true

# Installs the module for this user and its data files (tools/install-plugin.sh),
# then renders the built-in demo signal through the installed module.
run: build
	tools/install-plugin.sh $(BUILD)
	$(BUILD)/tools/velmora-host demo "$$(cat $(BUILD)/tools/installed-bundle.txt)" \
	  --write-input $(BUILD)/demo-input.wav --out $(BUILD)/demo-output.wav

bench: build
	$(BUILD)/bench/velmora_bench

clean:
	rm -rf $(BUILD)

# The Windows modules, 64-bit and 32-bit, cross-built with MinGW-w64 in
# $(WINBUILD)/ and tested under Wine (installs what is missing, as root). The
# script bounds JOBS by the memory available when each word size starts.
windows:
	JOBS='$(JOBS)' tools/windows/build.sh $(WINBUILD)
