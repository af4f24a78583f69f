# Set-up, build, tests and benchmarks. Every target installs the Debian packages it needs.
BUILD ?= build
CORE_BUILD ?= build-core
JOBS ?= $(shell nproc)
DIST ?= $(BUILD)/dist

BUILD_DEPS := cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
              zlib1g-dev libcurl4-openssl-dev libcivetweb-dev libglib2.0-dev libssl-dev libzip-dev \
              libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libxcb1-dev libxml2-dev \
              libjson-glib-dev
# What the windows need at run time: GTK, and a font with the Chinese texts (RUN_FONT when
# the machine has no Chinese font yet); `gio open` for the open-folder button; the icons of
# the message boxes; Xvfb, the display lanzhou-crawl starts for the browser engine when there is
# none.
RUN_DEPS   := libgtk-3-0 libglib2.0-bin fontconfig adwaita-icon-theme xvfb
RUN_FONT   := fonts-wqy-microhei
TEST_DEPS  := libmsiecf-utils xvfb xauth xdotool xclip imagemagick fonts-wqy-microhei \
              python3-pyatspi at-spi2-core dbus x11-utils \
              iproute2 util-linux libglib2.0-bin
# The archive tests check our WARC and WACZ files with warcio from the npm registry (run by
# Node.js) and with Python's zip reader. Debian's npm conflicts with the Node.js packages that
# carry their own npm, so it is installed only where no npm is found.
TEST_DEPS  += nodejs python3
TEST_NPM   := npm
# The preview server's benchmark measures it with wrk against python3's and nginx's servers.
BENCH_DEPS := coreutils xvfb xdotool wget httrack wrk nginx-light python3 curl
FUZZ_DEPS  := clang libclang-rt-14-dev

.PHONY: all deps build test bench fuzz run run-deps dist clean

all: build

deps:
	@tools/install-deps.sh $(BUILD_DEPS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The runtime, capture and crawl libraries alone, configured without any GUI library: they must
# compile with nothing of GLib, GTK or WebKit on their include path.
core: deps
	cmake -S . -B $(CORE_BUILD) -DLANZHOU_CORE_ONLY=ON
	cmake --build $(CORE_BUILD) -j $(JOBS) --target runtime capture crawl

test: build core
	@tools/install-deps.sh $(TEST_DEPS)
	@command -v npm >/dev/null || tools/install-deps.sh $(TEST_NPM)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@tools/install-deps.sh $(BENCH_DEPS)
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@bench/run-all.sh $(BUILD)

fuzz:
	@tools/install-deps.sh $(FUZZ_DEPS)
	@tools/run-fuzz.sh

run-deps:
	@tools/install-deps.sh $(RUN_DEPS)
	@fc-list :lang=zh family | grep -q . || tools/install-deps.sh $(RUN_FONT)

# Starts the program from the build folder; the site copies land in $(BUILD)/frame/WWW.
run: build run-deps
	@tools/run-program.sh $(BUILD)/frame/lanzhou

# A portable folder: the program, its headless front end and its system folder (the command
# interpreter and the cache-clearing command), and a .tar.gz of it. Unpacked anywhere, the
# program finds its system folder beside itself and puts the site copies beside itself.
dist: build
	rm -rf $(DIST)/lanzhou
	mkdir -p $(DIST)/lanzhou/system32
	cp $(BUILD)/frame/lanzhou $(BUILD)/frame/lanzhou-harvest $(DIST)/lanzhou/
	cp $(BUILD)/system32/cmd.exe $(BUILD)/system32/RunDll32.exe $(DIST)/lanzhou/system32/
	cp README.md $(DIST)/lanzhou/
	tar -C $(DIST) -czf $(DIST)/lanzhou.tar.gz lanzhou
	@echo "Portable folder: $(DIST)/lanzhou  archive: $(DIST)/lanzhou.tar.gz"

clean:
	rm -rf $(BUILD) $(CORE_BUILD)
