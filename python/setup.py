"""pip install ./python: builds the module with the project's CMake for the Python that runs pip
(a virtual environment's included) and installs it there. Without a package index, with the
system's setuptools, wheel, pybind11, NumPy and pandas (Debian: python3-setuptools,
python3-wheel, python3-pybind11, pybind11-dev, python3-numpy, python3-pandas):
    python3 -m pip install --no-build-isolation ./python
tabulon.dask needs Dask as well (Debian: python3-dask, python3-distributed)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent.parent  # the project


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(Tabulon VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # Outside the source tree, which holds only the project's own sources.
        with tempfile.TemporaryDirectory(prefix="tabulon-build-") as scratch:
            self.build_with_cmake(ext, Path(scratch))

    def build_with_cmake(self, ext, build):
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTABULON_BUILD_TESTS=OFF", "-DTABULON_BUILD_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        # As many jobs as processors this process may run on (a container's or taskset's share).
        jobs = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
        subprocess.run(["cmake", "--build", str(build), "--target", "tabulon_python", "-j", str(jobs)], check=True)
        built = next((build / "python" / "tabulon").glob("_tabulon*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(name="tabulon", version=project_version(),
      description="A Tabulon dataset's tables as pandas DataFrames, read from the raw files (Linux)",
      packages=["tabulon"], package_data={"tabulon": ["*.pyi", "py.typed"]}, ext_modules=[Extension("tabulon._tabulon", sources=[])], cmdclass={"build_ext": CMakeBuild},
      install_requires=["numpy", "pandas"], extras_require={"dask": ["dask[dataframe]", "distributed"], "mne": ["mne"]}, zip_safe=False)
