# SPDX-License-Identifier: MIT
"""setuptools' build, with the typed interface generated from the library's sources.

The interface (vondrel/_exports.py, vondrel/__init__.pyi and vondrel/raw.pyi) is written into the build folder
from src/abi/export_list.inc and include/vondrel.h of the source tree this package sits in, so it
always matches the library built from that tree. A source distribution carries the interface
generated when it was made, and a build from it (away from the tree) uses that.
"""
import importlib.util
import os
import re
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "generate_interface", os.path.join(here, "generate_interface.py"))
generate = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generate)

in_source_tree = os.path.isfile(os.path.join(generate.ROOT, "src", "abi", "export_list.inc"))
GENERATED = ("_exports.py", "__init__.pyi", "raw.pyi")


def version():
    if in_source_tree:
        return generate.version()
    with open(os.path.join(here, "vondrel", "_exports.py")) as f:
        return re.search(r"^VERSION = '([0-9.]+)'", f.read(), re.M).group(1)


class BuildWithInterface(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "vondrel")
        if in_source_tree:
            generate.write(target)
        else:
            for name in GENERATED:
                shutil.copy(os.path.join(here, "vondrel", name), target)


class SdistWithInterface(sdist):
    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        if in_source_tree:
            generate.write(os.path.join(base_dir, "vondrel"))


setup(version=version(), url="https://vondrel.dev",
      project_urls={"Homepage": "https://vondrel.dev"},
      cmdclass={"build_py": BuildWithInterface, "sdist": SdistWithInterface})
