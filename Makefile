# Front door: every target first installs what the machine lacks.
BUILD   ?= build
PREFIX  ?= /usr/local
WERROR  ?= OFF
# SANITIZE=ON: the address and undefined-behaviour sanitizers (use a build
# folder of its own, BUILD=build-sanitize).
SANITIZE ?= OFF
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
# ON: the installer as a static PIE, for a copy that must run anywhere.
QM_STATIC_INSTALLER ?= OFF
CMAKE_FLAGS = -G Ninja -DQM_WERROR=$(WERROR) -DQM_SANITIZE=$(SANITIZE) -DQM_STATIC_INSTALLER=$(QM_STATIC_INSTALLER)
# The test build compiles and links the benchmarks too (it does not run them),
# so that a change that breaks them is caught by `make test`.
TEST_FLAGS  = $(CMAKE_FLAGS) -DQM_BENCH=ON

# `make run` builds the two programs alone, in a folder of their own, so
# that a fresh clone reaches the first screen without building the tests.
RUN_BUILD ?= $(BUILD)-run
RUN_FLAGS  = $(CMAKE_FLAGS) -DQM_TESTS=OFF -DQM_BENCH=OFF
DEMO_DRIVE = $(abspath $(RUN_BUILD))/demo/drive_c

.PHONY: all deps build run run-build test bench fuzz format release install uninstall package clean FORCE

all: build

deps:
	@bash scripts/ensure-deps.sh

# The flags the build folder was configured with: a change (say WERROR=ON
# after a build without it) configures again; the same flags leave it be.
CONFIGURED = $(BUILD)/.configured-flags
$(CONFIGURED): FORCE
	@mkdir -p $(BUILD)
	@echo '$(TEST_FLAGS)' | cmp -s - $@ || echo '$(TEST_FLAGS)' >$@

$(BUILD)/build.ninja: $(CONFIGURED) | deps
	cmake -S . -B $(BUILD) $(TEST_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run-build:
	@bash scripts/ensure-deps.sh --run
	cmake -S . -B $(RUN_BUILD) $(RUN_FLAGS)
	cmake --build $(RUN_BUILD) -j $(JOBS) --target quillmod-install quillmod-command

run: run-build
	@mkdir -p $(DEMO_DRIVE)/VBBS/TXT $(DEMO_DRIVE)/VBBS/V
	cd demo/package && DOS_DRIVE_C=$(DEMO_DRIVE) $(abspath $(RUN_BUILD))/quillmod-install

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) </dev/null

# The lines changed since the style came in, formatted in place as
# .clang-format says (ctest checks them).
format: deps
	@bash scripts/check-format.sh --fix .

bench: deps
	cmake -S . -B $(BUILD)-bench $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/benchmarks

# Each fuzz target in turn for FUZZ_SECONDS, each with a corpus of its own;
# an input that takes over 10 seconds counts as a hang. A finding is written
# to the build folder and the others still run. The inputs in fuzz/seeds/
# (findings of the past) start each run and are replayed by `make test`.
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-16
FUZZ_TARGETS = fuzz_console_output fuzz_dos_names fuzz_line_input fuzz_stream_filter
fuzz:
	@bash scripts/ensure-deps.sh --fuzz
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DQM_TESTS=OFF -DQM_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@failed=""; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$target; \
	  seeds=fuzz/seeds/$$target; [ -d $$seeds ] || seeds=; \
	  $(BUILD)-fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -artifact_prefix=$(BUILD)-fuzz/$$target- $(BUILD)-fuzz/corpus/$$target $$seeds || failed="$$failed $$target"; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz findings from:$$failed (inputs in $(BUILD)-fuzz/)"; exit 1; fi

# What is installed and packaged comes from a release build of its own,
# without the tests and benchmarks.
release: deps
	cmake -S . -B $(BUILD)-release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=OFF
	cmake --build $(BUILD)-release -j $(JOBS)

# Stripped; DESTDIR, as usual, puts the tree under a staging folder.
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)-release --prefix $(PREFIX) --strip

# Takes away what `make install` puts under the same PREFIX and DESTDIR, and
# the folders of this program's own that are left empty; nothing else.
uninstall: release
	DESTDIR="$(DESTDIR)" bash scripts/uninstall.sh $(BUILD)-release $(PREFIX)

# The Debian source and binary packages, built from debian/ by
# dpkg-buildpackage (its test suite too, unless DEB_BUILD_OPTIONS=nocheck)
# in a copy of the tree in PACKAGE_DIR, where they land.
PACKAGE_DIR ?= $(BUILD)-package
package: deps
	QM_STATIC_INSTALLER=$(QM_STATIC_INSTALLER) bash scripts/build-package.sh $(PACKAGE_DIR) -j$(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-release $(BUILD)-sanitize $(RUN_BUILD) $(PACKAGE_DIR)
