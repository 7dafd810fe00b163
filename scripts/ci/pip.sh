#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python module as pip users install it, with Debian 12's own tools and no package index: in a
# venv made with --system-site-packages (numpy, setuptools, wheel from Debian), `pip install
# --no-build-isolation .` builds and installs rs204 with its metadata; `python3 -m build
# --no-isolation --wheel` makes a wheel, which installs into another such venv and passes the
# module's tests there.
source "$(dirname "$0")/common.sh"
work=$PWD/build-pip
rm -rf "$work" build-python
mkdir -p "$work"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL=$JOBS PYTHONDONTWRITEBYTECODE=1
version=$(sed -n 's/^project(rs204 VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }

# check_installed VENV: the module imports from VENV, with the project's version, licence and summary.
check_installed() {
  (cd / && "$1/bin/python3" - "$1" "$version" <<'PY'
import importlib.metadata as metadata, sys
import rs204
venv, version = sys.argv[1], sys.argv[2]
assert rs204.__file__.startswith(venv), rs204.__file__
assert metadata.version("rs204") == version == rs204.__version__, (metadata.version("rs204"), rs204.__version__)
info = metadata.metadata("rs204")
assert info["License"] == "MIT" and info["Summary"], (info["License"], info["Summary"])
assert any(r.replace(" ", "") in ("numpy<2,>=1.24", "numpy(<2,>=1.24)") for r in metadata.requires("rs204") or []), metadata.requires("rs204")
assert info.get_all("Project-URL"), "no project URLs"
assert info["Description-Content-Type"] == "text/markdown" and "import rs204" in info.get_payload(), "no user description"
print(f"  rs204 {metadata.version('rs204')} ({info['License']}): {info['Summary']}\n  {rs204.__file__}, {rs204.implementation()}")
PY
  ) >&2
}

step "a build without numpy and pybind11 says what to do"
/usr/bin/python3 -m venv "$work/venv-bare"
if "$work/venv-bare/bin/python3" setup.py -q build_ext >"$work/bare.log" 2>&1; then
  echo "setup.py built the extension without numpy" >&2; exit 1
fi
grep -q 'rs204: the build lacks numpy for .*--no-build-isolation' "$work/bare.log" ||
  { cat "$work/bare.log" >&2; echo "setup.py does not say what is missing and what to do" >&2; exit 1; }
fold -w 96 -s "$work/bare.log" | sed 's/^/  /' >&2
rm -rf build-python

step "pip install --no-build-isolation . (venv with system site packages)"
/usr/bin/python3 -m venv --system-site-packages "$work/venv-source"
"$work/venv-source/bin/python3" -m pip install -q --no-build-isolation . >"$work/pip-install.log" 2>&1 ||
  { cat "$work/pip-install.log" >&2; exit 1; }
check_installed "$work/venv-source"

step "python3 -m build --no-isolation --wheel"
rm -rf build-python
/usr/bin/python3 -m build --no-isolation --wheel --outdir "$work/dist" . >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }
wheel=$(ls "$work"/dist/rs204-"$version"-*.whl)
echo "  $(basename "$wheel")" >&2
/usr/bin/python3 - "$wheel" <<'PY' >&2
import subprocess, sys, tempfile, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel, tempfile.TemporaryDirectory() as folder:
    [extension] = [name for name in wheel.namelist() if name.startswith("rs204/_rs204") and name.endswith(".so")]
    path = wheel.extract(extension, folder)
    sections = subprocess.run(["readelf", "-S", "-W", path], check=True, capture_output=True, text=True).stdout
    assert ".symtab" not in sections and ".debug_info" not in sections, f"{extension} is not stripped"
    print(f"  {extension}: {wheel.getinfo(extension).file_size} bytes, stripped")
PY

step "the wheel in another venv, with the module's tests"
/usr/bin/python3 -m venv --system-site-packages "$work/venv-wheel"
"$work/venv-wheel/bin/python3" -m pip install -q "$wheel" >&2
check_installed "$work/venv-wheel"
configure build -DCMAKE_BUILD_TYPE=Release -DRS204_BUILD_TESTS=ON
(cd / && RS204_IMPLEMENTATIONS=$(implementations_compiled_in "$OLDPWD/build") \
   "$work/venv-wheel/bin/python3" -m pytest -q -p no:cacheprovider "$OLDPWD/tests/python") >&2
