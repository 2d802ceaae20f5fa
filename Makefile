# Two entry points: `make run` and `make test`. Both install what is missing,
# configure and build in build/.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CONFIG  ?= Release

.PHONY: deps configure build test run bench clean

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/velmora_bench

clean:
	rm -rf $(BUILD)
