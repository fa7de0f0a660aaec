"""Builds the package with the project's own CMake build: the extension, the
host library, the module and the kaleidos command all go into the package
folder, found from there by relative paths."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\w+ VERSION ([\d.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package = os.path.abspath(os.path.dirname(self.get_ext_fullpath(ext.name)))
        native = os.path.join(package, "_native")
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}", f"-DCMAKE_INSTALL_PREFIX={native}",
                     f"-DKALEIDOS_PYTHON_SITEDIR={os.path.dirname(package)}", "-DKALEIDOS_HOSTS=python"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", build, "--target", "kaleidos_python"], check=True)
        subprocess.run(["cmake", "--install", build], check=True)
        # Headers and build descriptions are for C++ hosts, not for Python.
        for folder in ("include", "lib/pkgconfig", "lib/cmake", "share"):
            shutil.rmtree(os.path.join(native, folder), ignore_errors=True)


if not os.path.isfile(os.path.join(ROOT, "CMakeLists.txt")):
    sys.exit("setup.py builds from the Kaleidos source tree: python/ with the folders beside it")

setup(
    version=version(),
    ext_modules=[Extension("kaleidos._kaleidos", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    packages=[],
    zip_safe=False,
)
