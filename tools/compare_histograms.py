#!/usr/bin/env python3
"""Draws the histograms of two networks into one PNG picture, as eqnet
compare prints their figures: coordination number, pore radius, throat
radius, throat length and throat shape factor, each as shares so that
networks of any size can be laid over one another.

Usage: tools/compare_histograms.py A B picture.png [--labels LA LB] [--title T]

A and B are each a network prefix (PREFIX_node1.dat ...), a folder that
holds one network, one of a network's four files, or a folder of statistics
files (default.dat, PoreData.txt, throatData.txt) without a network. Each
axis ends at the 99.5th percentile of both sides; larger values are counted
in its last bin. Needs Debian's python3-numpy and python3-matplotlib
(scripts/install-deps).
"""

import argparse
import pathlib
import sys

import matplotlib
import numpy as np

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

SUFFIXES = ("_node1.dat", "_node2.dat", "_link1.dat", "_link2.dat")


def network_prefix(path):
    """The network a user means by `path`, as eqnet resolves it; None for a
    statistics folder."""
    if path.is_dir():
        names = sorted(p.name[:-len(SUFFIXES[0])] for p in path.glob("*" + SUFFIXES[0])
                       if all((path / (p.name[:-len(SUFFIXES[0])] + s)).is_file() for s in SUFFIXES))
        if len(names) == 1:
            return path / names[0]
        if not names and (path / "default.dat").is_file():
            return None
        sys.exit(f"{path}: a folder with {len(names) or 'no'} networks; expected one network or statistics files")
    for suffix in SUFFIXES:
        if path.name.endswith(suffix) and path.is_file():
            return path.with_name(path.name[:-len(suffix)])
    return path


def rows(path, columns, skip=0, count=None):
    """The first `count` rows (all without a count) of whitespace-separated
    numbers, the given columns only."""
    table = np.loadtxt(path, skiprows=skip, max_rows=count, usecols=columns, ndmin=2)
    return [table[:, k] for k in range(len(columns))]


def node1_coordination(path):
    """The coordination number of each pore (the fifth field of every pore
    line of node1; the lines have different lengths)."""
    with open(path) as lines:
        next(lines)
        return np.array([int(line.split()[4]) for line in lines if line.strip()])


def figures(path):
    """The five distributions of one side, by name."""
    prefix = network_prefix(path)
    if prefix is None:
        with open(path / "default.dat") as parameters:
            counts = parameters.read().split()
        pores, throats = int(counts[-2]), int(counts[-1])
        coordination, pore_radius = rows(path / "PoreData.txt", (0, 2), count=pores)
        throat_radius, shape, length = rows(path / "throatData.txt", (0, 1, 3), count=throats)
    else:
        prefix = str(prefix)
        coordination = node1_coordination(prefix + "_node1.dat")
        (pore_radius,) = rows(prefix + "_node2.dat", (2,))
        throat_radius, shape = rows(prefix + "_link1.dat", (3, 4), skip=1)
        (length,) = rows(prefix + "_link2.dat", (5,))
    return {"coordination number": coordination, "pore radius (µm)": pore_radius * 1e6,
            "throat radius (µm)": throat_radius * 1e6, "throat length (µm)": length * 1e6,
            "throat shape factor": shape}


def draw(sides, picture, title):
    names = list(next(iter(sides.values())))
    figure, grid = plt.subplots(2, 3, figsize=(12, 6.8))
    for axes, name in zip(grid.flat, names):
        values = [side[name] for side in sides.values()]
        if name == "coordination number":
            top = int(np.percentile(np.concatenate(values), 99.5)) + 1
            bins = np.arange(-0.5, top + 1.5)
        else:
            high = np.percentile(np.concatenate(values), 99.5)
            bins = np.linspace(0.0, high, 40)
        for label, data in zip(sides, values):
            axes.hist(np.clip(data, bins[0], bins[-1]), bins=bins, weights=np.full(len(data), 100 / len(data)),
                      histtype="step", linewidth=1.6, label=label)
        axes.set_xlabel(name)
        axes.set_ylabel("share (%)")
    grid.flat[-1].axis("off")
    handles, labels = grid.flat[0].get_legend_handles_labels()
    grid.flat[-1].legend(handles, labels, loc="center")
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(picture, dpi=100, metadata={"Software": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("a", type=pathlib.Path)
    parser.add_argument("b", type=pathlib.Path)
    parser.add_argument("picture", type=pathlib.Path, help="the PNG picture to write")
    parser.add_argument("--labels", nargs=2, metavar=("LA", "LB"), help="the legend's names of A and B")
    parser.add_argument("--title", default="Two networks compared", help="the picture's title")
    arguments = parser.parse_args()
    labels = arguments.labels or [str(arguments.a), str(arguments.b)]
    sides = {}
    for label, path in zip(labels, (arguments.a, arguments.b)):
        side = figures(path)
        sides[f"{label}: {len(side['pore radius (µm)'])} pores"] = side
    draw(sides, arguments.picture, arguments.title)
    print(f"wrote {arguments.picture}")


if __name__ == "__main__":
    main()
