"""tools/python_example.py, the README's example, runs and prints the
figures the README shows."""

import os
import pathlib
import subprocess
import sys

import support

ROOT = pathlib.Path(os.environ["EQNET_EXAMPLES_DIR"]).parent


def test_the_readme_example_draws_its_picture_and_prints_the_readme_figures(tmp_path):
    picture = tmp_path / "python-throat-radii.png"
    result = subprocess.run([sys.executable, str(ROOT / "tools" / "python_example.py"), str(tmp_path)],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stdout + result.stderr
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    figures = result.stdout.splitlines()[:2]
    assert figures[0].startswith("sample: 6000 pores, K = ") and figures[1].startswith("10x larger: 60000 pores, K = ")
    readme = (ROOT / "README.md").read_text()
    for line in figures:
        assert line in readme, line


def test_the_comparison_picture_of_a_network_and_its_statistics(tmp_path):
    folder = support.copy_example(tmp_path / "run")
    assert support.run_eqnet(folder, "--seed", "1").returncode == 0
    statistics = support.copy_example(tmp_path / "statistics")
    picture = tmp_path / "compare.png"
    result = subprocess.run([sys.executable, str(ROOT / "tools" / "compare_histograms.py"), str(statistics),
                             str(folder / "EqBerea_link1.dat"), str(picture), "--labels", "asked", "made"],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stdout + result.stderr
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    refused = subprocess.run([sys.executable, str(ROOT / "tools" / "compare_histograms.py"), str(tmp_path),
                              str(folder), str(picture)], capture_output=True, text=True, check=False)
    assert refused.returncode != 0 and "no networks" in refused.stderr
