#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library as other projects use it, from the Release build of scripts/test.sh (reused when
# it is there): installed into a prefix, tests/consumer/ built against it with find_package (a C
# and a C++ round trip, shared and static, and once in a project without C++) and with pkg-config
# (plain and --static, by the C compiler alone), as are the README's C and CMake examples; once with
# add_subdirectory of the source tree; and the Debian packages from dpkg-buildpackage (debian/):
# what each holds (the documentation too), lintian without an error or a warning, the tool, the
# Python module and the plugin linked to librs204.so.1 and depending on librs204-1, and their
# contents extracted and used again by all of the above, the Python module's tests and the plugin
# through GStreamer.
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

# pkg_config NAME PC_DIR: the C round trip compiled and linked by the C compiler with the flags
# of PC_DIR/rs204.pc, against the shared library and fully static.
pkg_config() {
  local name=$1 pc_dir=$2 libdir
  local strict=(-std=c99 -Wall -Wextra -pedantic -Werror)
  export PKG_CONFIG_PATH="$pc_dir"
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

# readme_examples PREFIX PC_DIR: the README's C example built as its pkg-config line says (with
# -Werror added) and as its CMake project says, against the library installed under PREFIX.
readme_examples() {
  local prefix=$1 libdir out=$work/readme
  rm -rf "$out" && mkdir -p "$out"
  export PKG_CONFIG_PATH="$2"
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
pkg_config pkg-config "$PWD/$work/prefix/lib/pkgconfig"
readme_examples "$PWD/$work/prefix" "$PWD/$work/prefix/lib/pkgconfig"
consume add-subdirectory -DRS204_SOURCE_DIR="$PWD"

# The Debian packages, built the Debian way from a copy of the tracked sources (dpkg-buildpackage
# writes them beside the source folder), without their own test run: the tests ran already.
step "dpkg-buildpackage -us -uc -b"
mkdir -p "$work/debian/src"
git ls-files -co --exclude-standard | grep -v '^build' | tar -cf - -T - | tar -xf - -C "$work/debian/src"
(cd "$work/debian/src" && DEB_BUILD_OPTIONS="nocheck parallel=$JOBS" dpkg-buildpackage -us -uc -b) \
  >"$work/debian/build.log" 2>&1 || { tail -n 50 "$work/debian/build.log" >&2; exit 1; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(librs204-1 librs204-dev rs204 python3-rs204 gstreamer1.0-rs204)
for package in "${packages[@]}"; do
  deb=$work/debian/${package}_${version}_$arch.deb
  [ -f "$deb" ] || { echo "no $deb" >&2; ls "$work/debian" >&2; exit 1; }
  dpkg-deb -f "$deb" Package Version Architecture Multi-Arch Depends | sed 's/^/  /' >&2
  dpkg-deb -x "$deb" "$work/deb"
done

# What each package holds, and that the library's package is the shared library alone.
expect_files() {  # expect_files PACKAGE PATH...
  local package=$1 contents
  shift
  contents=$(dpkg-deb -c "$work/debian/${package}_${version}_$arch.deb" | awk '{print $6}')
  for path in "$@"; do
    grep -qx "./$path" <<<"$contents" || { echo "$package lacks /$path" >&2; exit 1; }
  done
}
lib=usr/lib/$multiarch
expect_files librs204-1 "$lib/librs204.so.$version" usr/share/doc/librs204-1/copyright
if dpkg-deb -c "$work/debian/librs204-1_${version}_$arch.deb" | awk '{print $6}' | grep -E '[.](a|h|pc|cmake)$|/bin/'; then
  echo "librs204-1 holds more than the shared library" >&2; exit 1
fi
expect_files librs204-dev "$lib/librs204.a" "$lib/librs204.so" "$lib/pkgconfig/rs204.pc" "$lib/cmake/rs204/rs204Config.cmake" \
  usr/include/rs204/rs204.h usr/include/rs204/rs204.hpp
expect_files rs204 usr/bin/rs204 usr/share/man/man1/rs204.1.gz
expect_files python3-rs204 usr/lib/python3/dist-packages/rs204/__init__.py "usr/lib/python3/dist-packages/rs204-$version.dist-info/METADATA"
expect_files gstreamer1.0-rs204 "$lib/gstreamer-1.0/libgstrs204.so"
# The documentation where users look for it, /usr/share/doc/PACKAGE (compressed or not).
expect_docs() {  # expect_docs PACKAGE DOC...
  local package=$1 contents
  shift
  contents=$(dpkg-deb -c "$work/debian/${package}_${version}_$arch.deb" | awk '{print $6}')
  for doc in README.md CHANGELOG.md "$@"; do
    grep -qxE "[.]/usr/share/doc/$package/$doc(.gz)?" <<<"$contents" || { echo "$package lacks /usr/share/doc/$package/$doc" >&2; exit 1; }
  done
}
expect_docs rs204 tool.md
expect_docs librs204-dev library.md how-it-works.md
expect_docs python3-rs204 python.md
expect_docs gstreamer1.0-rs204 gstreamer.md
dpkg-deb -f "$work/debian/librs204-1_${version}_$arch.deb" Multi-Arch | grep -qx same || { echo "librs204-1 is not Multi-Arch: same" >&2; exit 1; }
dpkg-deb -e "$work/debian/librs204-1_${version}_$arch.deb" "$work/debian/control-librs204-1"
grep -q '^activate-noawait ldconfig' "$work/debian/control-librs204-1/triggers" || { echo "librs204-1 has no ldconfig trigger" >&2; exit 1; }
grep -q "^librs204.so.1 librs204-1 " "$work/debian/control-librs204-1/symbols" || { echo "librs204-1 has no symbols file" >&2; exit 1; }

step "lintian"
lintian_status=0
lintian --pedantic --fail-on error,warning "$work/debian/rs204_${version}_$arch.changes" >"$work/debian/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$work/debian/lintian.log" >&2 || echo "  lintian: nothing to report" >&2
[ "$lintian_status" -eq 0 ] || { echo "lintian reports errors or warnings (status $lintian_status)" >&2; exit 1; }

# They install together on this system (a simulation: nothing is installed here).
step "apt-get install --simulate"
apt-get install --simulate --no-install-recommends \
  $(for package in "${packages[@]}"; do echo "./$work/debian/${package}_${version}_$arch.deb"; done) >"$work/debian/apt.log" 2>&1 ||
  { cat "$work/debian/apt.log" >&2; exit 1; }
grep -E '^[0-9]+ upgraded' "$work/debian/apt.log" | sed 's/^/  /' >&2
grep -qE "^0 upgraded, ${#packages[@]} newly installed, 0 to remove" "$work/debian/apt.log" ||
  { echo "the packages do not install on their own" >&2; cat "$work/debian/apt.log" >&2; exit 1; }

# The packages' contents used as they come, without installing them on this machine.
consume deb -DCMAKE_PREFIX_PATH="$PWD/$work/deb/usr"
# The packaged rs204.pc is a system one (prefix /usr): it names no default folder, and is used
# from the extracted tree as from a system root, through PKG_CONFIG_SYSROOT_DIR.
system_flags=$(PKG_CONFIG_PATH="$PWD/$work/deb/$lib/pkgconfig" pkg-config --cflags --libs rs204)
step "pkg-config of the packaged system install: $system_flags"
[ "$(echo $system_flags)" = "-lrs204" ] || { echo "the packaged rs204.pc names the system's default folders" >&2; exit 1; }
PKG_CONFIG_SYSROOT_DIR="$PWD/$work/deb" pkg_config deb-pkg-config "$PWD/$work/deb/$lib/pkgconfig"
PKG_CONFIG_SYSROOT_DIR="$PWD/$work/deb" readme_examples "$PWD/$work/deb/usr" "$PWD/$work/deb/$lib/pkgconfig"

# The tool, the Python module and the plugin link the packaged shared library (no copy of the
# codec inside) and their packages depend on librs204-1; the library is found, as installed, in
# the extracted tree.
export LD_LIBRARY_PATH="$PWD/$work/deb/$lib"
step "what links librs204.so.1"
for linked in "rs204 usr/bin/rs204" "python3-rs204 usr/lib/python3/dist-packages/rs204/_rs204.*.so" \
              "gstreamer1.0-rs204 $lib/gstreamer-1.0/libgstrs204.so"; do
  read -r package file <<<"$linked"
  # shellcheck disable=SC2086
  file=$(echo "$work"/deb/$file)
  readelf -d "$file" | grep -q 'NEEDED.*\[librs204[.]so[.]1\]' || { echo "$file does not link librs204.so.1" >&2; exit 1; }
  nm -D --undefined-only "$file" | grep -q ' U rs204_' || { echo "$file calls no rs204_ function of the library: a copy inside" >&2; exit 1; }
  depends=$(dpkg-deb -f "$work/debian/${package}_${version}_$arch.deb" Depends)
  grep -qE "(^|, )librs204-1 \(>= [0-9.]+\)" <<<"$depends" || { echo "$package does not depend on librs204-1: $depends" >&2; exit 1; }
  echo "  $package: ${file#"$work/deb/"} needs librs204.so.1; Depends: $depends" >&2
done
"$work/deb/usr/bin/rs204" --version
page=$(MANWIDTH=80 man -l "$work/deb/usr/share/man/man1/rs204.1.gz")
grep -q 'EXIT STATUS' <<<"$page" || { echo "the packaged man page does not render" >&2; exit 1; }
step "python3-rs204: the module's tests on the packaged module"
site=$PWD/$work/deb/usr/lib/python3/dist-packages
(cd / && PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
   'import importlib.metadata as m, rs204, sys; assert rs204.__file__.startswith(sys.argv[1]), rs204.__file__; assert m.version("rs204") == rs204.__version__; print("  rs204", m.version("rs204"), m.metadata("rs204")["License"], rs204.__file__)' \
   "$site") >&2
RS204_IMPLEMENTATIONS=$(implementations_compiled_in "$dir") PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python >&2
step "gstreamer1.0-rs204: the packaged plugin"
export GST_PLUGIN_PATH="$PWD/$work/deb/$lib/gstreamer-1.0" GST_REGISTRY="$PWD/$work/debian/registry.bin"
GST_PLUGIN_SYSTEM_PATH=$(pkg-config --variable=pluginsdir gstreamer-1.0)
export GST_PLUGIN_SYSTEM_PATH
gst-inspect-1.0 rs204 >"$work/debian/inspect.txt"
grep -E '^  (Filename|Version|License) ' "$work/debian/inspect.txt" >&2
grep -q "Filename  *$GST_PLUGIN_PATH/libgstrs204.so" "$work/debian/inspect.txt" &&
  grep -qE '^  License +MIT/X11$' "$work/debian/inspect.txt" &&
  grep -qE '^  Version +'"$version"'$' "$work/debian/inspect.txt" ||
  { echo "gst-inspect-1.0 does not describe the packaged plugin" >&2; cat "$work/debian/inspect.txt" >&2; exit 1; }
head -c $((188 * 1000)) /dev/zero | tr '\0' 'G' >"$work/debian/packets.ts"
gst-launch-1.0 -q filesrc location="$work/debian/packets.ts" ! rs204enc ! rs204dec ! filesink location="$work/debian/back.ts"
cmp "$work/debian/packets.ts" "$work/debian/back.ts"
"$work/deb/usr/bin/rs204" encode -q "$work/debian/packets.ts" | cmp - <(gst-launch-1.0 -q filesrc location="$work/debian/packets.ts" ! rs204enc ! fdsink)
