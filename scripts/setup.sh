#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the build needs on Debian 12.  Usage: scripts/setup.sh run|test|ci
#   run   the compiler and CMake, enough to build and run the driver and the tool
#   test  also everything the tests, benchmarks and checks use (man-db renders the man page;
#         GStreamer for the plugin's tests)
#   ci    also what the reliability stages of scripts/ci/ use: clang with libFuzzer and the
#         sanitizer runtimes, clang-format, valgrind, the -m32 libraries, the s390x and aarch64
#         cross compilers, qemu-user, GoogleTest's sources, for the arm64 packages' cross build
#         the foreign architecture arm64 (dpkg --add-architecture) with crossbuild-essential-arm64
#         and pkgconf:arm64, for the consumer stage what builds and checks the Debian packages
#         (debhelper, dh-python, lintian, dpkg-dev), and for the pip stage python3-venv, pip,
#         python3-build and python3-pybind11 (pyproject.toml's build requirements).
#         g++-12-multilib rather than g++-multilib: the latter conflicts with every cross
#         compiler (scripts/ci/m32.sh supplies the one header link it adds).
# As root it installs what is missing with apt-get; otherwise it prints the one line to run.
set -euo pipefail

profile=${1:-test}
packages=(g++ cmake make libcli11-dev nlohmann-json3-dev)
case "$profile" in
  run) ;;
  test|ci) packages+=(libgtest-dev libbenchmark-dev ffmpeg gnuplot-nox man-db
                     pkg-config libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
                     gstreamer1.0-plugins-base python3-dev pybind11-dev python3-numpy python3-pytest libsimde-dev) ;;
  *) echo "usage: $0 run|test|ci" >&2; exit 1 ;;
esac
if [ "$profile" = ci ]; then
  packages+=(clang clang-format libclang-rt-14-dev valgrind g++-12-multilib g++-s390x-linux-gnu g++-aarch64-linux-gnu qemu-user googletest
             dpkg-dev file debhelper dh-python lintian python3-venv python3-pip python3-build python3-pybind11 python3-setuptools
             python3-wheel crossbuild-essential-arm64 pkgconf:arm64)
fi
# The arm64 packages (pkgconf:arm64) need arm64 as a foreign architecture of dpkg.
foreign=()
if [ "$profile" = ci ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then foreign=(arm64); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ ${#foreign[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  for architecture in "${foreign[@]}"; do
    echo "setup: adding the foreign architecture $architecture" >&2
    dpkg --add-architecture "$architecture"
  done
  [ ${#missing[@]} -eq 0 ] && exit 0
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing packages; run:" >&2
  add=""
  for architecture in "${foreign[@]}"; do add+="sudo dpkg --add-architecture $architecture && "; done
  echo "  ${add}sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
