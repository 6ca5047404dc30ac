"""cmake --install puts the module where this Python finds it."""

import os
import pathlib
import subprocess
import sys

import pytest


@pytest.mark.parametrize("prefix", ["/usr", "/usr/local"])
def test_the_installed_module_is_on_the_path_of_this_python(tmp_path, prefix):
    staging = tmp_path / "staging"
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["EQNET_BUILD_DIR"], "--prefix", prefix],
                   env={**os.environ, "DESTDIR": str(staging)}, check=True, capture_output=True)
    modules = list(staging.rglob("eqnet.*.so"))
    assert len(modules) == 1
    folder = pathlib.Path("/") / modules[0].parent.relative_to(staging)
    assert str(folder) in sys.path

    imported = subprocess.run([sys.executable, "-c", "import eqnet; print(eqnet.__file__, eqnet.__version__)"],
                              env={**os.environ, "PYTHONPATH": str(modules[0].parent)},
                              capture_output=True, text=True, check=True)
    assert imported.stdout.split() == [str(modules[0]), os.environ["EQNET_VERSION"]]
