#!/usr/bin/env bash
# The README's host library example, built against an install of the build
# tree in a scratch prefix, once with pkg-config and once with the CMake
# package, and run.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
export KALEIDOS_REGISTRY_DIR=$work/registry

# The example exactly as the README shows it.
awk '/<!-- example: lens_example.cpp -->/ { take = 1; next }
     take && /^```cpp/ { next }
     take && /^```/ { exit }
     take { print }' "$source_dir/README.md" > "$work/lens_example.cpp"
[ -s "$work/lens_example.cpp" ] || { echo "no example in the README"; exit 1; }

expect() {  # the example's output
  out=$("$1")
  [ "$out" = "Refraction 40
Lens changed the frame" ] || { echo "$1 printed: $out"; exit 1; }
}

pc=$(find "$work/prefix" -name kaleidos-host.pc | head -n1)
export PKG_CONFIG_PATH=$(dirname "$pc")
c++ -std=c++20 -Wall -Werror "$work/lens_example.cpp" $(pkg-config --cflags --libs kaleidos-host) \
  -Wl,-rpath,"$(pkg-config --variable=libdir kaleidos-host)" -o "$work/by-pkg-config"
expect "$work/by-pkg-config"

mkdir -p "$work/cmake"
cat > "$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(lens_example CXX)
find_package(Kaleidos REQUIRED)
add_executable(lens_example $work/lens_example.cpp)
target_link_libraries(lens_example PRIVATE Kaleidos::host)
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake/build" >/dev/null
expect "$work/cmake/build/lens_example"
echo "host library example OK"
