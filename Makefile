# The two commands of the README:
#   make run    installs what is missing, builds, and starts appgen
#   make test   installs what is missing, builds, and runs every test
# and a few more for developers.

PRESET ?= release
BUILD := build/$(PRESET)
PREFIX ?= /usr/local

.PHONY: all deps build run run-loader install package package-check test test-asan test-clang \
        test-sound bench format-check clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

# Building only the program (and what it needs) keeps the first start quick.
run: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --target appgen
	@exec $(BUILD)/appgen/appgen

run-loader: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --target loader
	@exec $(BUILD)/loader/loader

# The programs in $(PREFIX)/bin, their manual pages in $(PREFIX)/share/man/man6.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the release build: build/release/velko-release-kit_*.deb.
package: build
	@cd $(BUILD) && cpack -G DEB

# The package built apart (without the tests) and its contents checked.
package-check: deps
	@tools/check-package.sh

test: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug
	@ctest --preset debug

# The intro's sound recorded through a PulseAudio null sink (installs the
# sound server if missing, starts a private one for the run).
test-sound: deps
	@tools/install-sound-deps.sh
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target pulse_recording_test
	@tools/with-pulse-null-sink.sh build/debug/tests/sound/pulse_recording_test

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

test-clang: deps
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang
	@ctest --preset clang

# The performance figures against their goals (release build, three runs);
# fails on a miss. Timing on a shared machine is noisy: not part of test or CI.
bench:
	@tools/run-benchmarks.sh

format-check:
	@tools/check-format.sh

clean:
	rm -rf build
