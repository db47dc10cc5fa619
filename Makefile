# The two commands of the README, and a few helpers. Each installs what is missing first.
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

.PHONY: deps build run test bench bench-build fuzz clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: build
	@scripts/run

# Tests build with AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLORA_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@ctest --test-dir build/test --output-on-failure -j $(JOBS)

bench: bench-build
	@for b in build/bench/bench/*_bench; do $$b; done

# The benchmarks built but not run; CI builds them so that `make bench` cannot break unseen.
bench-build: deps
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_TESTS=OFF -DVELLORA_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) --target benchmarks

# libFuzzer targets for every entry point of outside messages, built with clang; each runs
# FUZZ_SECONDS and any crash or sanitizer report fails.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLORA_FUZZ=ON \
		-DVELLORA_BUILD_TESTS=OFF -DVELLORA_PCH=OFF >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
