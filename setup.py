# SPDX-License-Identifier: MIT
"""The extension rs204._rs204 built by the project's CMake build, for pyproject.toml's setuptools.

The version is the CMake project's.  CMake builds only the module and the static library it
links, for the interpreter running this build; setuptools then packs the package folder
python/rs204 with the extension beside it.
"""
import os
import re
import subprocess
import sys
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


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DRS204_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
            "-DRS204_BUILD_SHARED=OFF", "-DRS204_BUILD_TOOL=OFF", "-DRS204_BUILD_DRIVER=OFF",
            "-DRS204_BUILD_TESTS=OFF", "-DRS204_BUILD_BENCH=OFF", "-DRS204_GSTREAMER=OFF",
            "-DRS204_INSTALL=OFF",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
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
