# The two commands of the README:
#   make run    installs what is missing, builds, and starts appgen
#   make test   installs what is missing, builds, and runs every test
# and a few more for developers. Each installs only the Debian packages it
# needs (tools/install-deps.sh): the release build, which make run, install
# and package use, has the tests off and needs neither GoogleTest nor
# libvterm.

PRESET ?= release
BUILD := build/$(PRESET)
PREFIX ?= /usr/local

.PHONY: all deps test-deps build run run-loader run-web web install uninstall package \
        package-check reproducible package-arm64 test test-arm64 test-dos test-asan test-clang test-sound test-ssh-door test-putty-door test-web test-terminals bench format-check \
        clean

all: build

deps:
	@tools/install-deps.sh run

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

# The web page (both programs, built with Debian's emscripten) in
# build/web/site, served on http://localhost:$(WEB_PORT)/ by run-web.
WEB_PORT ?= 8000
web: deps
	@tools/install-web-deps.sh
	@cmake --preset web >/dev/null
	@cmake --build --preset web

run-web: web
	@echo "Serving the page on http://localhost:$(WEB_PORT)/ (Ctrl-C stops)"
	@exec python3 -m http.server --bind 127.0.0.1 --directory build/web/site $(WEB_PORT)

# The page in chromium, driven by playwright-core (tests/web/browser/*.test.js,
# one file at a time): the intro to its end, an application typed and
# downloaded (also on a phone, with the key bar), Ctrl-C at the title, the
# screen's fit at common window sizes, the question before leaving a form,
# what screen readers get, the page offline.
test-web: test-deps
	@tools/install-web-deps.sh --test
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target velko_web_expectations velko_picture_tool
	@cmake --preset web >/dev/null
	@cmake --build --preset web
	@NODE_PATH=$(CURDIR)/build/web-test/node_modules VELKO_SITE=$(CURDIR)/build/web/site \
	  VELKO_EXPECTATIONS=$(CURDIR)/build/debug/tests/web/velko_web_expectations \
	  VELKO_PICTURE_TOOL=$(CURDIR)/build/debug/tools/pictures/velko_picture_tool \
	  node --test --test-concurrency=1 tests/web/browser/

# Both programs in the terminal emulators people use, each under its own
# virtual X server with its own TERM and COLORTERM, driven by key events and
# checked cell by cell from screenshots; and in xterm.js over a pty from
# node. The table: build/debug/terminal-matrix/report.md.
test-terminals: test-deps
	@tools/install-terminal-deps.sh
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target appgen loader expected_screens terminal_report
	@NODE_PATH=$(CURDIR)/build/terminals-test/node_modules \
	  python3 tests/terminals/matrix.py --build build/debug --out build/debug/terminal-matrix

# velko-appgen and velko-loader in $(PREFIX)/games, stripped; their manual
# pages in $(PREFIX)/share/man/man6; copyright and changelog in
# $(PREFIX)/share/doc/velko-release-kit; the desktop entries, metainfo,
# icons and bash completion under $(PREFIX)/share. Built as the tree's
# owner, so that sudo make install leaves the build tree to the user.
install:
	@tools/install-deps.sh install
	@tools/as-tree-owner.sh cmake --preset $(PRESET) >/dev/null
	@tools/as-tree-owner.sh cmake --build --preset $(PRESET)
	@tools/install-build.sh $(BUILD) $(PREFIX)

# Removes what the last make install put in place, files and the directories
# it made; a second run finds nothing left to do.
uninstall:
	@tools/uninstall-build.sh $(BUILD)

# The Debian source package and the binary package built from it
# (debian/, dpkg-buildpackage), in build/package/.
package:
	@tools/install-deps.sh package
	@tools/as-tree-owner.sh tools/build-package.sh build/package

# The packages built, their contents checked and lintian run on them.
package-check:
	@tools/install-deps.sh package-check
	@tools/check-package.sh

# ctest, then why each skipped test was skipped (ctest shows only the name).
ctest_saying_skips = status=0; ctest --preset $(1) || status=$$?; \
  tools/show-skipped-tests.sh build/$(1); exit $$status

# The binary packages built twice by reprotest, the second time under its
# default variations (build path, time, umask, locale, kernel, processors,
# file order, environment), and compared by diffoscope.
reproducible:
	@tools/install-deps.sh reproducible
	@tools/check-reproducible.sh

# make test's suites built for arm64 (clang, Debian's arm64 libraries) and
# run under qemu-aarch64; and the arm64 Debian package, in
# build/package-arm64/. Both let the kernel start arm64 programs through
# qemu (binfmt_misc), as the tests and the build start the programs they built.
# The package is built with clang for arm64 (DWARF 4, which Debian 12's dwz
# reads) and without dpkg's check of the build dependencies, which would
# want crossbuild-essential-arm64: its g++-aarch64-linux-gnu conflicts with
# the g++-multilib of the DOS build.
test-arm64:
	@tools/install-deps.sh run test
	@tools/install-arm64-deps.sh
	@tools/enable-arm64-emulation.sh
	@cmake --preset arm64-test >/dev/null
	@cmake --build --preset arm64-test
	@$(call ctest_saying_skips,arm64-test)

package-arm64:
	@tools/install-deps.sh package
	@tools/install-arm64-deps.sh
	@tools/enable-arm64-emulation.sh
	@tools/as-tree-owner.sh env CC=clang CXX=clang++ \
	  DEB_CFLAGS_APPEND="--target=aarch64-linux-gnu -gdwarf-4" \
	  DEB_CXXFLAGS_APPEND="--target=aarch64-linux-gnu -gdwarf-4" \
	  DEB_LDFLAGS_APPEND=--target=aarch64-linux-gnu \
	  tools/build-package.sh build/package-arm64 -a arm64 -b -d

test-deps:
	@tools/install-deps.sh run test

# Every test but the DOSBox suites (ctest labels: core, platform, tools, e2e,
# door, release, web; ctest --preset debug -L e2e runs one layer).
test: test-deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug
	@$(call ctest_saying_skips,debug)

# The DOS programs in a headless DOSBox (label dos): they take the programs'
# real time on the emulated PC, the intro alone half a minute per run.
test-dos: test-deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug
	@ctest --preset dos

# The intro's sound recorded through a PulseAudio null sink (installs the
# sound server if missing, starts a private one for the run).
test-sound: test-deps
	@tools/install-sound-deps.sh
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target pulse_recording_test
	@tools/with-pulse-null-sink.sh build/debug/tests/sound/pulse_recording_test

# The door behind OpenSSH (installs it if missing; the test starts an sshd of
# its own on a loopback port and tears it down after).
test-ssh-door: test-deps
	@tools/install-ssh-deps.sh
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target door_e2e_test
	@build/debug/tests/door/door_e2e_test --gtest_filter='SshDoor.*'

# PuTTY in its default UTF-8 mode as a board's caller: the door finds out
# and the title shows as in PuTTY set to CP437 (installs PuTTY and a virtual
# X server if missing).
test-putty-door: test-deps
	@tools/install-putty-deps.sh
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target appgen
	@tests/door/putty_charset_check.py build/debug/appgen/appgen

test-asan: test-deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@$(call ctest_saying_skips,asan)

test-clang: test-deps
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang
	@$(call ctest_saying_skips,clang)

# The performance figures against their goals (release build, three runs);
# fails on a miss. Timing on a shared machine is noisy: not part of test or CI.
bench:
	@tools/run-benchmarks.sh

format-check:
	@tools/install-deps.sh format
	@tools/check-format.sh

clean:
	rm -rf build
