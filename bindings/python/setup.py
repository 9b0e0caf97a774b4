"""setuptools' build, with the typed interface generated from the library's sources.

The interface (vondrel/_exports.py and vondrel/__init__.pyi) is written into the build folder
from src/abi/export_list.inc and include/vondrel.h of the source tree this package sits in, so
it always matches the library built from that tree.
"""
import importlib.util
import os

from setuptools import setup
from setuptools.command.build_py import build_py

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "generate_interface", os.path.join(here, "generate_interface.py"))
generate = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generate)


class BuildWithInterface(build_py):
    def run(self):
        super().run()
        generate.write(os.path.join(self.build_lib, "vondrel"))


setup(version=generate.version(), cmdclass={"build_py": BuildWithInterface})
