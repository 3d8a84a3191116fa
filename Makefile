# Thin wrapper over the CMake presets.
#   make            build everything (optimised, with debug info)
#   make run        build zorvane alone and start it in the current directory
#   make test       install missing test tools, build and run every test, and
#                   tell which were skipped and why
#   make asan-test  the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   make clang-test the same built with clang (build/clang)
#   make install PREFIX=/usr/local [DESTDIR=...]   /  make uninstall
#   make package    the Debian package (build/default/*.deb)
#   make bench      benchmarks against the usual Linux tools (BENCH_MB=32 for a quick run)
#   make fuzz       each libFuzzer target for FUZZ_SECONDS (clang)
#   make stress     the long reliability runs (kills at 30 moments, 5 GiB sparse files)
# WERROR=ON makes every compiler warning an error (CI sets it); it is off by
# default so that a newer compiler's new warning does not stop a local build.

PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= OFF
CONFIGURE = cmake -DZK_WERROR=$(WERROR) --preset

.PHONY: all build run test asan-test clang-test deps install uninstall clean format bench package fuzz stress

all: build

build/default/build.ninja: CMakeLists.txt CMakePresets.json
	$(CONFIGURE) default

build:
	$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS)

# Only what zorvane is made of: no tests, no kelmith.
run:
	$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS) --target zorvane
	./build/default/replacer/zorvane

deps:
	@bash tools/deps.sh

# ctest of the preset $(1), then how many tests it skipped and why (from the
# JUnit file it leaves in the build directory); the status is ctest's.
CTEST = ctest --preset $(1) --output-junit $(CURDIR)/build/$(1)/ctest-junit.xml; status=$$?; \
	sh tools/skipped_tests.sh build/$(1)/ctest-junit.xml; exit $$status

test: deps
	$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS)
	@$(call CTEST,default)

asan-test: deps
	$(CONFIGURE) asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	@$(call CTEST,asan)

clang-test: deps
	$(CONFIGURE) clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	@$(call CTEST,clang)

# The files written are added to build/default/installed_files.txt (with DESTDIR
# in front): CMake's own install_manifest.txt is rewritten by every install,
# packaging and test run, so uninstall goes by the record instead.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)" --strip
	@sh tools/installed_files.sh add build/default/install_manifest.txt build/default/installed_files.txt "$(DESTDIR)"
	@echo "installed under $(DESTDIR)$(PREFIX)"

# Removes the recorded files (with DESTDIR=..., only those under it); leaves the
# directories.
uninstall:
	@sh tools/installed_files.sh remove build/default/installed_files.txt "$(DESTDIR)"

# The Debian package, left as build/default/zorvane_<version>_<arch>.deb.
package: build
	cd build/default && cpack -G DEB

# Times both programs against the usual tools on generated data (bench/data/)
# and writes the table to bench/results/; BENCH_MB=32 makes a quick run.
bench:
	$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS) --target bench_gen bench_copy bench_loop zorvane kelmith
	python3 bench/run.py $(if $(BENCH_MB),--mb $(BENCH_MB))

# The fuzz targets (libFuzzer with clang, in build/fuzz), each run for
# FUZZ_SECONDS from its corpus fuzz/corpus/<target>/; new inputs are kept in
# build/fuzz/corpus/, an input that fails in build/fuzz/artifacts/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(filter-out fuzz_support replay_main,$(basename $(notdir $(wildcard fuzz/*.cpp))))
fuzz: deps
	cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZK_WERROR=$(WERROR) >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	@mkdir -p build/fuzz/artifacts
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t; \
	  if build/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) \
	      -artifact_prefix=$(CURDIR)/build/fuzz/artifacts/$$t- \
	      $(CURDIR)/build/fuzz/corpus/$$t $(CURDIR)/fuzz/corpus/$$t >build/fuzz/$$t.log 2>&1; then \
	    echo "fuzz $$t: $$(grep -o 'Done [0-9]* runs' build/fuzz/$$t.log), no failure"; \
	  else \
	    tail -40 build/fuzz/$$t.log; echo "fuzz $$t: FAILED (build/fuzz/artifacts/)"; exit 1; \
	  fi; \
	done

# The long reliability runs: SIGKILL and the other signals at 30 moments on a
# 64 MiB file for each program, and the 5 GiB sparse files. STRESS_ARGS sets
# smaller figures for a shorter run (--kills=N --mib=N --huge-gib=N).
STRESS_ARGS ?= --kills=30 --mib=64
stress:
	$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS) --target reliability_tests zorvane kelmith
	./build/default/tests/reliability_tests --gtest_also_run_disabled_tests \
	  --gtest_filter='Kills.*:*Stress*' $(STRESS_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
