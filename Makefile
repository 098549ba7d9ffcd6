# The two commands of the README: `make demo` and `make test`.
# Each first installs what is missing (scripts/setup), configures and builds.
JOBS ?= 2
CMAKE_GEN = -G Ninja
# The developers' builds (make test, builds, bench, fuzz, and so CI) stop at a
# compiler warning (ORVIK_WERROR); the demo's build, like a build configured
# plainly, reports warnings and goes on.

.PHONY: all demo test bench fuzz setup release asan tsan builds clean

all: release

setup:
	@scripts/setup

# The program alone, for the demo: no tests, no benchmarks.
release: setup
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DORVIK_TESTS=OFF -DORVIK_BENCH=OFF >/dev/null
	@cmake --build build/release -j $(JOBS) --target orvik orvik_resources

# The demo movie, and a contact sheet of it: twelve pictures, one every 1.9 s.
demo: release
	build/release/bin/orvik demo build/demo
	build/release/bin/orvik make-movie --force build/demo/demo.orv build/demo/demo.avi
	@ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate:format=duration \
	  -of compact=p=0 build/demo/demo.avi
	@ffmpeg -nostdin -v error -y -i build/demo/demo.avi -vf "fps=1/1.9,scale=320:-1,tile=4x3:padding=4" \
	  -frames:v 1 build/demo/demo.png
	@echo
	@echo "The movie:          build/demo/demo.avi"
	@echo "Its contact sheet:  build/demo/demo.png"
	@echo "Open the project:   build/release/bin/orvik build/demo/demo.orv"

# The sanitizer builds keep lines and functions in their debugging
# information (-g1: stack traces name every frame, inlined ones too) and leave
# out local variables, which took a quarter of their compile time.
asan: setup
	@cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=ON -DORVIK_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
	@cmake --build build/asan -j $(JOBS)

# The whole suite with AddressSanitizer and UBSan, then the tests of code
# that starts threads with ThreadSanitizer, less those labelled asan_only
# (tests/CMakeLists.txt says which and why).
test: asan
	cd build/asan && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory tsan

tsan: setup
	@cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORVIK_TSAN=ON -DORVIK_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target orvik_thread_tests
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -LE asan_only


# Every build type a user or packager may pick, with the tests on.
builds: setup
	@for t in Debug Release RelWithDebInfo; do \
	  echo "== $$t"; \
	  cmake -S . -B build/$$t $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$$t -DORVIK_TESTS=ON -DORVIK_BENCH=ON -DORVIK_WERROR=ON >/dev/null && \
	  cmake --build build/$$t -j $(JOBS) || exit 1; \
	done

bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DORVIK_TESTS=OFF -DORVIK_BENCH=ON -DORVIK_WERROR=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bin/bench_*; do echo "== $$b"; $$b; done

fuzz: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DORVIK_FUZZ=ON -DORVIK_TESTS=OFF -DORVIK_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@scripts/fuzz-all build/fuzz/bin $${FUZZ_SECONDS:-30}

clean:
	rm -rf build
