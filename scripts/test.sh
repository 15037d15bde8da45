#!/usr/bin/env bash
# Builds every program and test and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! [ -d /usr/include/gtest ]; then
  apt-get update -qq && apt-get install -y -qq cmake g++ libgtest-dev >/dev/null
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
ctest --test-dir build --output-on-failure --no-tests=error -j2
