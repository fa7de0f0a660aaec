# Front door: `make demo` and `make test`. Build trees live under build/.
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libsqlite3-dev libpugixml-dev libcli11-dev libavformat-dev libavcodec-dev \
            libavutil-dev libswscale-dev libswresample-dev ffmpeg
# What each host program and its tests need, one line per host.
PACKAGES_GSTREAMER := libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools \
                      gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
PACKAGES_FREI0R := frei0r-plugins-dev melt
PACKAGES_OBS := libobs-dev libx11-dev xvfb xauth libgl1-mesa-dri libegl-mesa0
PACKAGES_PYTHON := python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-opencv \
                   python3-setuptools python3-wheel python3-pip python3-venv python3-mypy
PACKAGES_STUDIO := qt6-base-dev fonts-dejavu-core libavdevice-dev
PACKAGES_FUZZ := clang libfuzzer-14-dev libclang-rt-14-dev
PACKAGES_BENCH := gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good frei0r-plugins
PACKAGES += $(PACKAGES_GSTREAMER) $(PACKAGES_FREI0R) $(PACKAGES_OBS) $(PACKAGES_PYTHON) \
            $(PACKAGES_STUDIO) $(PACKAGES_FUZZ) $(PACKAGES_BENCH)
DEMO_DIR ?= kaleidos-demo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= ON
# A test that hangs fails after this many seconds instead of stalling the run.
TEST_TIMEOUT ?= 900
CMAKE_FLAGS := -G Ninja -DKALEIDOS_WERROR=$(WERROR)

FUZZ_TIME ?= 60
# The fuzz targets: clang, coverage, ASan and UBSan, and only what they need.
FUZZ_FLAGS := -G Ninja -DKALEIDOS_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALEIDOS_FUZZ=ON \
              -DKALEIDOS_SANITIZE=address,undefined -DKALEIDOS_BUILD_HOSTS=OFF \
              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: all deps build test test-plain test-asan test-tsan test-fuzz fuzz fuzz-build demo bench clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them with: sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/release -j $(JOBS)

test-plain: build
	cd build/release && ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

test-asan: deps
	cmake -S . -B build/asan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKALEIDOS_SANITIZE=address,undefined -DKALEIDOS_BUILD_HOSTS=OFF
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

test-tsan: deps
	cmake -S . -B build/tsan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKALEIDOS_SANITIZE=thread -DKALEIDOS_BUILD_HOSTS=OFF
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan.supp ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

# Each fuzz target runs over its seed corpus once.
test-fuzz: fuzz-build
	cd build/fuzz && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -L fuzz

# Each fuzz target for FUZZ_TIME seconds; what it finds goes to build/fuzz.
fuzz: fuzz-build
	@for target in build/fuzz/tests/fuzz/fuzz_*; do \
	  name=$${target##*/fuzz_}; mkdir -p build/fuzz/corpus/$$name; \
	  echo "== $$name, $(FUZZ_TIME) s"; \
	  $$target -max_total_time=$(FUZZ_TIME) -artifact_prefix=build/fuzz/ \
	    build/fuzz/corpus/$$name tests/fuzz/corpus/$$name || exit 1; \
	done

fuzz-build: deps
	cmake -S . -B build/fuzz $(FUZZ_FLAGS)
	cmake --build build/fuzz -j $(JOBS) --target fuzzers

test: test-plain test-asan test-tsan test-fuzz

# The demo needs the command and the module it loads, nothing else.
DEMO_TARGETS := kaleidos_cli kaleidos
demo: deps
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/release -j $(JOBS) --target $(DEMO_TARGETS)
	build/release/host/kaleidos demo $(DEMO_DIR)

bench: build
	@if [ -x build/release/bench/kaleidos_bench ]; then build/release/bench/kaleidos_bench; fi
	@if [ -x build/release/bench/kaleidos_host_bench ]; then build/release/bench/kaleidos_host_bench; fi
	@if [ -f build/release/plugins/gstreamer/libgstkaleidos.so ]; then sh bench/gst_bench.sh build/release/plugins/gstreamer; fi

clean:
	rm -rf build
