# SPDX-License-Identifier: MIT
"""The extension rs204._rs204 built by the project's CMake build, for pyproject.toml's setuptools.

The version is the CMake project's.  CMake builds only the module and the static library it
links, for the interpreter running this build; setuptools then packs the package folder
python/rs204 with the extension beside it.
"""
import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(rs204 VERSION (\d+\.\d+\.\d+)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt does not give project(rs204 VERSION x.y.z)")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


NO_INDEX_HINT = (
    "Without a package index, build with the interpreter's own packages instead of an isolated "
    "environment: python3 -m pip install --no-build-isolation . (Debian 12: python3-dev, "
    "python3-numpy, python3-pybind11 or pybind11-dev, cmake, g++; in a venv made with --system-site-packages)."
)


def build_requirements():
    """The CMake arguments for pybind11's CMake files, after checking that what the build takes
    from the interpreter is there; a clear error naming what is missing otherwise."""
    missing = []
    if not Path(sysconfig.get_paths()["include"], "Python.h").is_file():
        missing.append(f"the headers of {sys.executable} (Debian: python3-dev)")
    try:
        import numpy  # noqa: F401
    except ImportError:
        missing.append(f"numpy for {sys.executable} (Debian: python3-numpy)")
    arguments = []
    try:
        import pybind11
        arguments.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
    except ImportError:
        system = [Path(prefix, folder, "cmake/pybind11/pybind11Config.cmake")
                  for prefix in ("/usr", "/usr/local") for folder in ("lib", "share")]
        if not any(config.is_file() for config in system):
            missing.append("pybind11 (Debian: python3-pybind11 or pybind11-dev)")
    if shutil.which("cmake") is None:
        missing.append("cmake 3.21 or later (Debian: cmake)")
    if missing:
        raise SystemExit("rs204: the build lacks " + ", ".join(missing) + ". " + NO_INDEX_HINT)
    return arguments


def build_jobs():
    """CMAKE_BUILD_PARALLEL_LEVEL, or the CPUs this process may run on (not all of the machine's
    under taskset or a container's CPU set)."""
    given = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL")
    if given:
        return given
    if hasattr(os, "sched_getaffinity"):
        return str(len(os.sched_getaffinity(0)))
    return str(os.cpu_count() or 1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DRS204_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
            "-DRS204_BUILD_SHARED=OFF", "-DRS204_BUILD_TOOL=OFF", "-DRS204_BUILD_DRIVER=OFF",
            "-DRS204_BUILD_TESTS=OFF", "-DRS204_BUILD_BENCH=OFF", "-DRS204_GSTREAMER=OFF",
            "-DRS204_INSTALL=OFF",
            "-DCMAKE_MODULE_LINKER_FLAGS=-s",  # a stripped extension, as distributions ship it
        ] + build_requirements()
        subprocess.run(configure, check=True)
        jobs = build_jobs()
        subprocess.run(["cmake", "--build", str(build), "--target", "rs204_python", "--parallel", jobs],
                       check=True)
        built = build / "python" / "package" / "rs204" / Path(self.get_ext_filename(ext.name)).name
        if not built.is_file():
            raise RuntimeError(f"the CMake build made no {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


# Beside CMake's own build folders, not in them.
BUILD_BASE = "build-python"
(SOURCE / BUILD_BASE).mkdir(exist_ok=True)

setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["rs204"],
    package_data={"rs204": ["py.typed", "_rs204.pyi"]},
    ext_modules=[CMakeExtension("rs204._rs204")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
