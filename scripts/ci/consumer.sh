#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library as other projects use it, from the Release build of scripts/test.sh (reused when
# it is there): installed into a prefix, tests/consumer/ built against it with find_package (a C
# and a C++ round trip, shared and static, and once in a project without C++) and with pkg-config
# (plain and --static, by the C compiler alone), as are the README's C and CMake examples; once with
# add_subdirectory of the source tree; and the Debian package from cpack -G DEB, checked and
# extracted, built against once more.
source "$(dirname "$0")/common.sh"
dir=build
work=build-consumer
rm -rf "$work"
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DRS204_BUILD_TESTS=ON
build "$dir" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")

# consume NAME cmake-arguments...: configures, builds and runs tests/consumer in $work/NAME.
consume() {
  local name=$1
  shift
  step "consumer $name: $*"
  mkdir -p "$work/$name"
  cmake -S tests/consumer -B "$work/$name" "$@" >"$work/$name/configure.log" 2>&1 ||
    { cat "$work/$name/configure.log" >&2; return 1; }
  cmake --build "$work/$name" -j "$JOBS" >"$work/$name/build.log" 2>&1 || { cat "$work/$name/build.log" >&2; return 1; }
  ctest --test-dir "$work/$name" --output-on-failure -V >"$work/$name/ctest.log" 2>&1 ||
    { cat "$work/$name/ctest.log" >&2; return 1; }
  grep -E '^[0-9]+: (roundtrip|plugin)' "$work/$name/ctest.log" >&2
}

# pkg_config NAME PREFIX: the C round trip compiled and linked by the C compiler with pkg-config's
# flags, against the shared library and fully static.
pkg_config() {
  local name=$1 prefix=$2 libdir
  local strict=(-std=c99 -Wall -Wextra -pedantic -Werror)
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  libdir=$(realpath "$(pkg-config --variable=libdir rs204)")
  step "pkg-config $name: $(pkg-config --cflags --libs rs204) / --static: $(pkg-config --static --libs rs204)"
  # shellcheck disable=SC2046
  cc "${strict[@]}" $(pkg-config --cflags rs204) tests/consumer/roundtrip.c $(pkg-config --libs rs204) \
    -o "$work/$name-shared"
  LD_LIBRARY_PATH="$libdir" "$work/$name-shared"
  [ "$(realpath "$(LD_LIBRARY_PATH="$libdir" ldd "$work/$name-shared" | awk '/librs204/ {print $3}')")" = "$libdir/librs204.so.$version" ] ||
    { echo "$name-shared does not use $libdir/librs204.so" >&2; return 1; }
  # shellcheck disable=SC2046
  cc "${strict[@]}" -static $(pkg-config --cflags rs204) tests/consumer/roundtrip.c $(pkg-config --static --libs rs204) \
    -o "$work/$name-static"
  "$work/$name-static"
  if readelf -d "$work/$name-static" | grep -q NEEDED; then echo "$name-static is not static" >&2; return 1; fi
  unset PKG_CONFIG_PATH
}

# readme_examples PREFIX: the README's C example built as its pkg-config line says (with -Werror
# added) and as its CMake project says, against the library installed under PREFIX.
readme_examples() {
  local prefix=$1 libdir out=$work/readme
  rm -rf "$out" && mkdir -p "$out"
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  libdir=$(realpath "$(pkg-config --variable=libdir rs204)")
  tests/docs/readme_example.sh README.md "C, through pkg-config" c >"$out/app.c"
  tests/docs/readme_example.sh README.md "C, through pkg-config" sh >"$out/build.sh"
  step "the README's C example through pkg-config ($prefix): $(cat "$out/build.sh")"
  (cd "$out" && cc() { command cc -std=c99 -Wall -Wextra -pedantic -Werror "$@"; } &&
     export LD_LIBRARY_PATH="$libdir" && source build.sh)
  unset PKG_CONFIG_PATH
  step "the README's CMake example ($prefix)"
  tests/docs/readme_example.sh README.md "CMake, find_package" cmake >"$out/CMakeLists.txt"
  cmake -S "$out" -B "$out/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Werror" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; return 1; }
  cmake --build "$out/build" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; return 1; }
  "$out/build/app"
}

step "install into $work/prefix"
cmake --install "$dir" --prefix "$PWD/$work/prefix" >/dev/null
if grep -rl "$PWD" "$work/prefix/lib/cmake" "$work/prefix/lib/pkgconfig" >&2; then
  echo "an absolute path is baked into the files above" >&2
  exit 1
fi
consume find-package -DCMAKE_PREFIX_PATH="$PWD/$work/prefix"
consume find-package-c-only -DCMAKE_PREFIX_PATH="$PWD/$work/prefix" -DCONSUMER_LANGUAGES=C
pkg_config pkg-config "$PWD/$work/prefix"
readme_examples "$PWD/$work/prefix"
consume add-subdirectory -DRS204_SOURCE_DIR="$PWD"

step "cpack -G DEB"
(cd "$dir" && cpack -G DEB -B "$PWD/../$work/package" >/dev/null)
deb="$work/package/rs204_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no $deb" >&2; ls "$work/package" >&2; exit 1; }
dpkg-deb -f "$deb" Package Version Architecture Depends >&2
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' || { echo "$deb: no dependency on libstdc++6" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in usr/lib/librs204.so.1 usr/lib/librs204.so usr/lib/librs204.a usr/include/rs204/rs204.h \
            usr/include/rs204/rs204.hpp usr/lib/cmake/rs204/rs204Config.cmake usr/lib/pkgconfig/rs204.pc \
            usr/bin/rs204 usr/share/man/man1/rs204.1.gz; do
  grep -qx "./$path" <<<"$contents" || { echo "$deb lacks /$path" >&2; exit 1; }
done
dpkg-deb -x "$deb" "$work/deb"
consume deb -DCMAKE_PREFIX_PATH="$PWD/$work/deb/usr"
pkg_config deb-pkg-config "$PWD/$work/deb/usr"
"$work/deb/usr/bin/rs204" --version
page=$(MANWIDTH=80 man -l "$work/deb/usr/share/man/man1/rs204.1.gz")
grep -q 'EXIT STATUS' <<<"$page" || { echo "$deb: the man page does not render" >&2; exit 1; }
