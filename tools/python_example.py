#!/usr/bin/env python3
"""The README's Python example: from the statistics of a network to a network
ten times larger, its permeability, and a histogram of its throat radii
against the sample's.

Usage: PYTHONPATH=build/python python3 tools/python_example.py FOLDER [--sample PREFIX]

Without --sample the sample is made first from the project's example inputs
(examples/berea-like, seed 1), in a temporary folder: it stands for a
network of your own, say one extracted from a micro-CT image. The picture
is written as FOLDER/python-throat-radii.png (FOLDER must exist). Needs
Debian's python3-matplotlib.
"""

import argparse
import pathlib
import tempfile

import matplotlib
import numpy as np

import eqnet

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import matplotlib.ticker  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def make_sample(prefix):
    """The network `eqnet --seed 1` makes from examples/berea-like."""
    eqnet.generate(eqnet.read_statistics(ROOT / "examples" / "berea-like"), seed=1).write(prefix)


def example(sample, picture):
    statistics = eqnet.statistics_from_network(sample)      # the rows `eqnet statistics` writes
    larger = eqnet.statistics_from_network(sample, pores=10 * len(statistics.pores), seed=1)
    network = eqnet.generate(larger, seed=1)                 # 10x the pores, the same pore density
    original = eqnet.read_network(sample)
    radii = {}
    for name, net in (("sample", original), ("10x larger", network)):
        flow = eqnet.flow(net)
        print(f"{name}: {net.pore_count} pores, K = {flow.permeability_md:.1f} mD, "
              f"F = {flow.formation_factor:.3f}, porosity {flow.porosity:.4f}")
        label = f"{name}: {net.pore_count} pores, K = {flow.permeability_md:.0f} mD"
        radii[label] = net.to_dict()["throat.radius"]

    bins = np.geomspace(min(r.min() for r in radii.values()), max(r.max() for r in radii.values()), 40) * 1e6
    figure, axes = plt.subplots(figsize=(7, 4.2))
    for label, values in radii.items():
        axes.hist(values * 1e6, bins=bins, weights=np.full(len(values), 100 / len(values)), histtype="step",
                  linewidth=1.6, label=label)
    axes.set_xscale("log")
    axes.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
    axes.set_xlabel("throat radius (µm), interior throats")
    axes.set_ylabel("share of the throats (%)")
    axes.set_title("Throat radii of a network and of one 10x larger made from its statistics")
    axes.legend(loc="upper left")
    figure.tight_layout()
    figure.savefig(picture, dpi=110, metadata={"Software": None})
    print(f"wrote {picture}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=pathlib.Path, help="the existing folder to write python-throat-radii.png into")
    parser.add_argument("--sample", help="the network PREFIX to start from (default: made from the example)")
    arguments = parser.parse_args()
    if not arguments.folder.is_dir():
        parser.error(f"{arguments.folder}: no such folder; expected an existing folder for the picture")
    with tempfile.TemporaryDirectory() as folder:
        sample = arguments.sample
        if sample is None:
            sample = pathlib.Path(folder) / "Sample"
            make_sample(sample)
        example(sample, arguments.folder / "python-throat-radii.png")


if __name__ == "__main__":
    main()
