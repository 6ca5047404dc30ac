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


def last_line(result):
    """The one-line error of a failed command run, wherever it was printed."""
    return (result.stdout + result.stderr).rstrip("\n").split("\n")[-1]


def write_network_files(prefix, node1, node2, link1, link2):
    """Four network files from lists of lines."""
    for suffix, lines in zip(NETWORK_SUFFIXES, (node1, node2, link1, link2)):
        pathlib.Path(f"{prefix}{suffix}").write_text("".join(line + "\n" for line in lines))


# Two pores in a box of 100 µm: pore 1 joins the inlet (throat 1, the
# reservoir as pore 1), throat 2 joins the two pores, and pore 2 joins the
# outlet (throat 3, the reservoir as pore 2). The boundary throats are not
# one unbroken run of the throats.
TWO_PORES = dict(
    node1=["2 1.0e-04 1.0e-04 1.0e-04",
           "1 2.5e-05 5.0e-05 5.0e-05 2 -1 2 1 0 1 2",
           "2 7.5e-05 5.0e-05 5.0e-05 2 1 0 0 1 2 3"],
    node2=["1 1.0e-15 1.0e-05 4.0e-02 0.0e+00",
           "2 2.0e-15 1.2e-05 3.0e-02 0.0e+00"],
    link1=["3",
           "1 -1 1 1.0e-06 4.0e-02 2.5e-05",
           "2 1 2 3.0e-06 5.0e-02 5.0e-05",
           "3 2 0 2.0e-06 4.0e-02 2.5e-05"],
    link2=["1 -1 1 0.0e+00 1.0e-05 1.5e-05 1.0e-18 0.0e+00",
           "2 1 2 1.0e-05 1.2e-05 2.8e-05 3.0e-18 0.0e+00",
           "3 2 0 1.1e-05 0.0e+00 1.4e-05 2.0e-18 0.0e+00"],
)

# The same pores with the boundary throats only: no cluster joins the inlet
# to the outlet.
TWO_PORES_APART = dict(
    node1=["2 1.0e-04 1.0e-04 1.0e-04",
           "1 2.5e-05 5.0e-05 5.0e-05 1 -1 1 0 1",
           "2 7.5e-05 5.0e-05 5.0e-05 1 0 0 1 2"],
    node2=TWO_PORES["node2"],
    link1=["2",
           "1 -1 1 1.0e-06 4.0e-02 2.5e-05",
           "2 2 0 2.0e-06 4.0e-02 2.5e-05"],
    link2=["1 -1 1 0.0e+00 1.0e-05 1.5e-05 1.0e-18 0.0e+00",
           "2 2 0 1.1e-05 0.0e+00 1.4e-05 2.0e-18 0.0e+00"],
)
