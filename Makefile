# Kavoli: make run | make test | make test-tsan | make bench | make format
JOBS ?= $(shell nproc)

.PHONY: deps run build test test-tsan bench format clean

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/release/kavoli

test: deps
	@cmake --preset test >/dev/null
	@cmake --build --preset test -j $(JOBS)
	@cd build/test && ctest --output-on-failure -j $(JOBS)

# The logic's threads under ThreadSanitizer: the store, sync and two-device tests (no
# screens). A report fails its test; tests/tsan.supp says what is not ours to mend. The long
# seeded runs and the forty close pairs repeat paths the others cover and stay in make test only.
TSAN_TESTS = test_logic_store test_logic_sync test_logic_twodevice
TSAN_SKIP = RandomRun|FortyPairs
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS) --target $(TSAN_TESTS)
	@cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --output-on-failure -j $(JOBS) -E '$(TSAN_SKIP)'

bench:
	@KAVOLI_BENCH_DEPS=1 scripts/install-deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@for b in $$(cat build/bench/bench-list.txt | tr ';' ' '); do echo "== $$b"; QT_QPA_PLATFORM=offscreen ./build/bench/$$b || exit 1; done

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
