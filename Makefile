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
ASANBUILD ?= build-asan
TSANBUILD ?= build-tsan

.PHONY: deps configure build test run bench clean windows sanitize-deps sanitize tsan fuzz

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
	rm -rf $(BUILD) $(ASANBUILD) $(TSANBUILD)

# The Windows modules, 64-bit and 32-bit, cross-built with MinGW-w64 in
# $(WINBUILD)/ and tested under Wine (installs what is missing, as root). The
# script bounds JOBS by the memory available when each word size starts.
windows:
	JOBS='$(JOBS)' tools/windows/build.sh $(WINBUILD)

# ---- Sanitizer trees --------------------------------------------------------
# Built with clang (libFuzzer is clang's), with optimisation and debug
# information, without the benchmarks. Reports end the test that made them.
SANITIZER_PACKAGES = clang libclang-rt-14-dev llvm
SANITIZER_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVLM_WITH_BENCH=OFF
SUPPRESSIONS = $(CURDIR)/tools/sanitizers
# The options hold for the build too: it runs the test programs to list their
# tests. intercept_tls_get_addr=0: clang 14's leak checker misreads glibc 2.36's
# table of a loaded module's thread-local storage (its tracer crashes at exit);
# without it the checker scans the static thread-local storage alone.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SUPPRESSIONS)/ubsan.supp
TSAN_ENV = TSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/tsan.supp:halt_on_error=1:second_deadlock_stack=1

sanitize-deps: deps
	@tools/install-deps.sh $(SANITIZER_PACKAGES)

# AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite, and each
# fuzz target (tests/fuzz) for a short fixed run, in $(ASANBUILD)/.
$(ASANBUILD)/build.ninja:
	cmake -S . -B $(ASANBUILD) $(SANITIZER_CMAKE) -DVLM_SANITIZE=address,undefined -DVLM_FUZZ=ON

sanitize: sanitize-deps $(ASANBUILD)/build.ninja
	$(ASAN_ENV) cmake --build $(ASANBUILD) -j $(NJOBS)
	cd $(ASANBUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(NJOBS)

# ThreadSanitizer: the module and the host tests (tests/host), in $(TSANBUILD)/.
# TSAN_TESTS picks the tests (ctest options). By default every host test but
# the windowed editor tests, which this tree does not build (they run in the
# release and AddressSanitizer trees).
TSAN_TESTS ?= -E "^host_editor_tests"
$(TSANBUILD)/build.ninja:
	cmake -S . -B $(TSANBUILD) $(SANITIZER_CMAKE) -DVLM_SANITIZE=thread

tsan: sanitize-deps $(TSANBUILD)/build.ninja
	$(TSAN_ENV) cmake --build $(TSANBUILD) -j $(NJOBS) --target host_tests velmora_host
	cd $(TSANBUILD)/tests/host && $(TSAN_ENV) ctest --output-on-failure -j $(NJOBS) $(TSAN_TESTS)

# Each fuzz target in turn for FUZZ_SECONDS on FUZZ_JOBS processes, its corpus
# growing in $(ASANBUILD)/tests/fuzz/corpus/<target>/ and what it finds landing
# in $(ASANBUILD)/tests/fuzz/findings/ (tests/fuzz/run-fuzzers.sh).
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 4
fuzz: sanitize-deps $(ASANBUILD)/build.ninja
	$(ASAN_ENV) cmake --build $(ASANBUILD) -j $(NJOBS) --target fuzz_targets velmora_host
	cd $(ASANBUILD)/tests/fuzz && $(ASAN_ENV) ctest -R '_seed$$' --output-on-failure
	$(ASAN_ENV) tests/fuzz/run-fuzzers.sh $(ASANBUILD)/tests/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)
