# Two entry points: `make run` and `make test`. Both install what is missing,
# configure and build in build/.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CONFIG  ?= Release

WINBUILD ?= build-win

.PHONY: deps configure build test run bench clean windows

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@echo "Benchmark timings (reported, not asserted):"
	@cat $(BUILD)/bench/velmora_bench.txt 2>/dev/null || true
	@cat $(BUILD)/bench/velmora_editor_bench.txt 2>/dev/null || true

# Installs the module for this user and its data files (tools/install-plugin.sh),
# then renders the built-in demo signal through the installed module, and
# opens its editor while the demo plays to write a screenshot of it (on a
# virtual display of its own when there is no display).
run: build
	tools/install-plugin.sh $(BUILD)
	$(BUILD)/tools/velmora-host demo "$$(cat $(BUILD)/tools/installed-bundle.txt)" \
	  --write-input $(BUILD)/demo-input.wav --out $(BUILD)/demo-output.wav
	$$([ -n "$${DISPLAY:-}" ] || echo tests/ui/with-xvfb.sh) $(BUILD)/tools/velmora-host screenshot \
	  "$$(cat $(BUILD)/tools/installed-bundle.txt)" --out $(abspath $(BUILD))/editor-screenshot.png --seconds 3

bench: build
	$(BUILD)/bench/velmora_bench

clean:
	rm -rf $(BUILD)

# The Windows modules, 64-bit and 32-bit, cross-built with MinGW-w64 in
# $(WINBUILD)/ and tested under Wine (installs what is missing, as root).
windows:
	JOBS=$(JOBS) tools/windows/build.sh $(WINBUILD)
