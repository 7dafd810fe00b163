# SPDX-License-Identifier: MIT
"""dist_info.py PYPROJECT VERSION FOLDER: writes FOLDER/rs204-VERSION.dist-info, the metadata of
the package as pyproject.toml's [project] gives it (name, version, summary, licence, requirements,
project URLs),
so that importlib.metadata knows a module installed by CMake or a Debian package as it knows one
installed by pip."""
import sys
import tomllib
from pathlib import Path

pyproject, version, folder = sys.argv[1], sys.argv[2], Path(sys.argv[3])
project = tomllib.loads(Path(pyproject).read_text(encoding="utf-8"))["project"]
lines = [
    "Metadata-Version: 2.1",
    f"Name: {project['name']}",
    f"Version: {version}",
    f"Summary: {project['description']}",
    f"License: {project['license']['text']}",
    f"Requires-Python: {project['requires-python']}",
]
lines += [f"Classifier: {classifier}" for classifier in project.get("classifiers", [])]
lines += [f"Requires-Dist: {requirement}" for requirement in project.get("dependencies", [])]
lines += [f"Project-URL: {label}, {url}" for label, url in project.get("urls", {}).items()]
info = folder / f"{project['name']}-{version}.dist-info"
info.mkdir(parents=True, exist_ok=True)
for stale in folder.glob(f"{project['name']}-*.dist-info"):
    if stale != info:
        for file in stale.iterdir():
            file.unlink()
        stale.rmdir()
(info / "METADATA").write_text("\n".join(lines) + "\n", encoding="utf-8")
