"""Checks an installed tavrel (from the wheel or the sdist) in the
environment that runs this script: it imports from site-packages, not from
a source tree, carries its stubs and its metadata, and evaluates.

Usage: python check_installed.py EXPECTED_VERSION
Run it from a directory that holds no tavrel module.
"""

import importlib.metadata
import pathlib
import sys
import sysconfig

import numpy as np

import tavrel

expected_version = sys.argv[1]
site_packages = {pathlib.Path(sysconfig.get_paths()[key]).resolve() for key in ("purelib", "platlib")}
module_path = pathlib.Path(tavrel.__file__).resolve()
assert module_path.parent in site_packages, f"tavrel imported from {module_path}, not site-packages"

version = importlib.metadata.version("tavrel")
assert version == expected_version, f"installed version {version}, expected {expected_version}"
assert not hasattr(tavrel, "__version__")

# The stubs must sit beside the module, where type checkers look for
# <name>-stubs, and be recorded so that pip uninstall removes them.
stubs = module_path.parent / "tavrel-stubs" / "__init__.pyi"
assert stubs.is_file(), f"no stubs at {stubs}"
recorded = {str(file) for file in importlib.metadata.files("tavrel") or []}
assert "tavrel-stubs/__init__.pyi" in recorded, "stubs missing from the RECORD"

metadata = importlib.metadata.metadata("tavrel")
assert metadata["License-Expression"] == "MIT"
assert metadata["Description-Content-Type"] == "text/markdown" and "# tavrel" in metadata["Description"]
urls = {entry.split(",")[0] for entry in metadata.get_all("Project-URL") or []}
assert {"Homepage", "Documentation", "Source", "Issues"} <= urls, urls
assert {"demo", "test", "dask"} <= set(metadata.get_all("Provides-Extra") or [])
assert f"Programming Language :: Python :: {sys.version_info.major}.{sys.version_info.minor}" in (
    metadata.get_all("Classifier") or []
)

# SLEEF comes with the wheel (or, built from the sdist, with the extension):
# the module must have loaded the copy in tavrel.libs/, not the system's.
bundled = module_path.parent / "tavrel.libs"
loaded = {line.split()[-1] for line in pathlib.Path("/proc/self/maps").read_text().splitlines() if "libsleef" in line}
assert loaded and all(pathlib.Path(path).parent.resolve() == bundled.resolve() for path in loaded), loaded
assert any(file.parts[0] == "tavrel.libs" for file in importlib.metadata.files("tavrel") or []), "tavrel.libs not recorded"

interp = tavrel.LinearInterpolator()
interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
assert interp(0.5) == 0.5 and interp([1.5]) == [2.5]
assert interp(np.array([0.5, 1.5])).tolist() == [0.5, 2.5]
print(f"tavrel {version} from {module_path.parent}: ok")
