"""Helpers of the Python module's tests: the built command, the example
inputs, and the network files read into columns."""

import os
import pathlib
import shutil
import subprocess

import numpy as np

EQNET = os.environ["EQNET_EXECUTABLE"]
EXAMPLE = pathlib.Path(os.environ["EQNET_EXAMPLES_DIR"]) / "berea-like"
NETWORK_SUFFIXES = ("_node1.dat", "_node2.dat", "_link1.dat", "_link2.dat")
INPUT_FILES = ("default.dat", "PoreData.txt", "throatData.txt")


def copy_example(folder):
    """The example's three input files in a new folder."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True)
    for name in INPUT_FILES:
        shutil.copy(EXAMPLE / name, folder / name)
    return folder


def run_eqnet(folder, *arguments):
    """Runs the built command in folder; standard input is not a terminal,
    so it does not wait for a key."""
    return subprocess.run([EQNET, *arguments, "--dir", str(folder)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False)


def lines_of(output):
    """The lines of a transcript, without their line ends."""
    assert output.endswith("\n")
    return output[:-1].split("\n")


def network_files(prefix):
    """The bytes of the four network files of a prefix."""
    return [pathlib.Path(f"{prefix}{suffix}").read_bytes() for suffix in NETWORK_SUFFIXES]


def rounded(values):
    """Values as the network files write them: five significant digits."""
    return np.array([float(f"{v:.4e}") for v in np.asarray(values, dtype=float).ravel()]).reshape(np.shape(values))


class NetworkFiles:
    """The columns of the four network files of a prefix."""

    def __init__(self, prefix):
        node1 = pathlib.Path(f"{prefix}_node1.dat").read_text().split("\n")
        header = node1[0].split()
        self.pore_count = int(header[0])
        self.box = [float(v) for v in header[1:4]]
        self.pores = []
        for line in node1[1:1 + self.pore_count]:
            fields = line.split()
            z = int(fields[4])
            self.pores.append({
                "id": int(fields[0]),
                "coords": [float(v) for v in fields[1:4]],
                "z": z,
                "neighbours": [int(v) for v in fields[5:5 + z]],
                "inlet": int(fields[5 + z]),
                "outlet": int(fields[6 + z]),
                "throats": [int(v) for v in fields[7 + z:7 + 2 * z]],
            })
        self.node2 = np.loadtxt(f"{prefix}_node2.dat", ndmin=2).reshape(-1, 5)
        link1 = pathlib.Path(f"{prefix}_link1.dat").read_text().split("\n")
        self.throat_count = int(link1[0])
        self.link1 = np.array([[float(v) for v in line.split()] for line in link1[1:1 + self.throat_count]]
                              ).reshape(-1, 6)
        self.link2 = np.loadtxt(f"{prefix}_link2.dat", ndmin=2).reshape(-1, 8)

    def pore_column(self, key):
        return np.array([pore[key] for pore in self.pores])
