# Set-up, build, tests and benchmarks. Every target installs the Debian packages it needs.
BUILD ?= build
JOBS ?= $(shell nproc)

BUILD_DEPS := cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
              zlib1g-dev libcurl4-openssl-dev libcivetweb-dev libglib2.0-dev \
              libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
TEST_DEPS  := libmsiecf-utils xvfb xdotool
BENCH_DEPS := coreutils xvfb xdotool wget httrack
FUZZ_DEPS  := clang libclang-rt-14-dev

.PHONY: all deps build test bench fuzz run clean

all: build

deps:
	@tools/install-deps.sh $(BUILD_DEPS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	@tools/install-deps.sh $(TEST_DEPS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@tools/install-deps.sh $(BENCH_DEPS)
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@bench/run-all.sh $(BUILD)

fuzz:
	@tools/install-deps.sh $(FUZZ_DEPS)
	@tools/run-fuzz.sh

run: build
	@echo "The program itself is not built yet; 'make test' builds and checks what exists."

clean:
	rm -rf $(BUILD)
