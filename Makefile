# The two commands of the README, and a few helpers. Each installs what is missing first.
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench bench-build clean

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

clean:
	rm -rf build
