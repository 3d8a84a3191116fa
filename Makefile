# Thin wrapper over the CMake presets.
#   make            build everything (optimised, with debug info)
#   make run        build and start zorvane in the current directory
#   make test       install missing test tools, build and run every test
#   make asan-test  the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   make install PREFIX=/usr/local [DESTDIR=...]   /  make uninstall

PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test asan-test deps install uninstall clean format bench package fuzz stress

all: build

build/default/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset default

build:
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/replacer/zorvane

deps:
	@bash tools/deps.sh

test: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)
	ctest --preset default

asan-test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

install: build
	cmake --install build/default --prefix "$(PREFIX)"
	@echo "installed under $(DESTDIR)$(PREFIX)"

uninstall:
	@test -f build/default/install_manifest.txt || { echo "nothing recorded as installed"; exit 0; }
	@while read -r f; do rm -f -- "$$f" && echo "removed $$f"; done < build/default/install_manifest.txt

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
