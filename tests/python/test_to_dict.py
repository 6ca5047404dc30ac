"""to_dict() holds what the network files hold, and shares memory as its
docstring says."""

import gc
import pickle

import numpy as np
import pytest

import eqnet
import support

# Keys that are read-only views of a generated network, and keys that are
# new arrays on every call.
VIEW_KEYS = [
    "pore.coords", "pore.volume", "pore.radius", "pore.shape_factor", "pore.clay_volume",
    "pore.coordination_number",
]
COPY_KEYS = [
    "pore.inlets", "pore.outlets",
    "throat.conns", "throat.radius", "throat.shape_factor", "throat.total_length", "throat.length",
    "throat.volume", "throat.clay_volume", "throat.conduit_lengths.pore1", "throat.conduit_lengths.throat",
    "throat.conduit_lengths.pore2",
    "boundary.pore", "boundary.side", "boundary.radius", "boundary.shape_factor", "boundary.total_length",
    "boundary.length", "boundary.volume", "boundary.clay_volume", "boundary.conduit_lengths.pore",
    "boundary.conduit_lengths.throat", "boundary.conduit_lengths.reservoir",
]


@pytest.fixture(scope="module")
def written(tmp_path_factory, example_statistics):
    """A generated network, its arrays, and its files read back."""
    network = eqnet.generate(example_statistics, seed=4)
    prefix = tmp_path_factory.mktemp("to_dict") / "EqBerea"
    network.write(prefix)
    return network, network.to_dict(), support.NetworkFiles(prefix)


def test_keys_are_the_documented_ones(written):
    _, arrays, _ = written
    assert sorted(arrays) == sorted(VIEW_KEYS + COPY_KEYS)


def test_pore_arrays_hold_the_node_files(written):
    network, arrays, files = written
    assert network.pore_count == files.pore_count == len(files.pores)
    np.testing.assert_array_equal(support.rounded(network.box), files.box)
    np.testing.assert_array_equal(files.pore_column("id"), np.arange(1, files.pore_count + 1))
    np.testing.assert_array_equal(support.rounded(arrays["pore.coords"]), files.pore_column("coords"))
    np.testing.assert_array_equal(arrays["pore.coordination_number"], files.pore_column("z"))
    np.testing.assert_array_equal(arrays["pore.inlets"], files.pore_column("inlet") == 1)
    np.testing.assert_array_equal(arrays["pore.outlets"], files.pore_column("outlet") == 1)
    np.testing.assert_array_equal(files.node2[:, 0], np.arange(1, files.pore_count + 1))
    for column, key in enumerate(["pore.volume", "pore.radius", "pore.shape_factor", "pore.clay_volume"], 1):
        np.testing.assert_array_equal(support.rounded(arrays[key]), files.node2[:, column], err_msg=key)


def test_interior_throat_arrays_hold_the_link_files(written):
    _, arrays, files = written
    interior = (files.link1[:, 1] > 0) & (files.link1[:, 2] > 0)
    link1, link2 = files.link1[interior], files.link2[interior]
    np.testing.assert_array_equal(link1[:, :3], link2[:, :3])
    np.testing.assert_array_equal(arrays["throat.conns"], link1[:, 1:3] - 1)
    expected = {
        "throat.radius": link1[:, 3], "throat.shape_factor": link1[:, 4], "throat.total_length": link1[:, 5],
        "throat.conduit_lengths.pore1": link2[:, 3], "throat.conduit_lengths.pore2": link2[:, 4],
        "throat.conduit_lengths.throat": link2[:, 5], "throat.length": link2[:, 5],
        "throat.volume": link2[:, 6], "throat.clay_volume": link2[:, 7],
    }
    for key, column in expected.items():
        np.testing.assert_array_equal(support.rounded(arrays[key]), column, err_msg=key)


def test_boundary_arrays_hold_the_link_files(written):
    _, arrays, files = written
    boundary = (files.link1[:, 1] <= 0) | (files.link1[:, 2] <= 0)
    link1, link2 = files.link1[boundary], files.link2[boundary]
    assert boundary.sum() + len(arrays["throat.conns"]) == files.throat_count
    pore_first = link1[:, 1] > 0
    assert pore_first.any() and not pore_first.all()   # both orientations are checked
    np.testing.assert_array_equal(arrays["boundary.pore"], np.where(pore_first, link1[:, 1], link1[:, 2]) - 1)
    np.testing.assert_array_equal(arrays["boundary.side"], np.where(pore_first, link1[:, 2], link1[:, 1]))
    expected = {
        "boundary.radius": link1[:, 3], "boundary.shape_factor": link1[:, 4],
        "boundary.total_length": link1[:, 5],
        "boundary.conduit_lengths.pore": np.where(pore_first, link2[:, 3], link2[:, 4]),
        "boundary.conduit_lengths.reservoir": np.where(pore_first, link2[:, 4], link2[:, 3]),
        "boundary.conduit_lengths.throat": link2[:, 5], "boundary.length": link2[:, 5],
        "boundary.volume": link2[:, 6], "boundary.clay_volume": link2[:, 7],
    }
    for key, column in expected.items():
        np.testing.assert_array_equal(support.rounded(arrays[key]), column, err_msg=key)


def test_throats_account_for_every_pore_connection(written):
    _, arrays, files = written
    ends = np.concatenate([arrays["throat.conns"].ravel(), arrays["boundary.pore"]])
    np.testing.assert_array_equal(np.bincount(ends, minlength=files.pore_count), arrays["pore.coordination_number"])
    inlet_pores = arrays["boundary.pore"][arrays["boundary.side"] == -1]
    np.testing.assert_array_equal(np.flatnonzero(arrays["pore.inlets"]), np.sort(inlet_pores))


@pytest.mark.parametrize("key", VIEW_KEYS)
def test_views_share_the_network_memory_and_are_read_only(written, key):
    network, arrays, _ = written
    view = arrays[key]
    assert np.shares_memory(view, network.to_dict()[key])
    assert isinstance(view.base, eqnet.Network)
    assert not view.flags.writeable
    with pytest.raises(ValueError):
        view[0] = view[0]


@pytest.mark.parametrize("key", COPY_KEYS)
def test_copies_are_new_and_writable(written, key):
    network, arrays, _ = written
    assert not np.shares_memory(arrays[key], network.to_dict()[key])
    assert arrays[key].flags.writeable


def test_a_view_keeps_its_network_alive(example_statistics):
    radii = eqnet.generate(example_statistics, seed=4).to_dict()["pore.radius"]
    expected = radii.copy()
    gc.collect()
    eqnet.generate(example_statistics, seed=5)   # reuses freed memory, were it freed
    np.testing.assert_array_equal(radii, expected)


def test_from_dict_and_pickling_give_the_network_back(tmp_path, example_statistics):
    network = eqnet.generate(example_statistics, seed=4)
    network.write(tmp_path / "A")
    copies = {"B": pickle.loads(pickle.dumps(network)), "C": eqnet.Network.from_dict(network.to_dict(), network.box)}
    for prefix, copy in copies.items():
        copy.write(tmp_path / prefix)
        assert support.network_files(tmp_path / prefix) == support.network_files(tmp_path / "A"), prefix
        assert eqnet.flow(copy).permeability == eqnet.flow(network).permeability, prefix
    unpickled = copies["B"]
    assert unpickled.report() == network.report()
    assert unpickled.transcript[:len(network.transcript)] == network.transcript

    # Changed in numpy, without the optional keys: 20 % narrower throats and
    # no reservoirs, so nothing flows; the box defaults to the largest coordinates.
    d = {key: value for key, value in network.to_dict().items()
         if not key.startswith("boundary.") and "clay" not in key and "conduit" not in key}
    d["throat.radius"] = d["throat.radius"] * 0.8
    changed = eqnet.Network.from_dict(d)
    assert changed.throat_count == len(d["throat.conns"])
    np.testing.assert_array_equal(changed.box, d["pore.coords"].max(axis=0))
    np.testing.assert_array_equal(changed.to_dict()["throat.radius"], d["throat.radius"])
    assert not eqnet.flow(changed).flows
    with pytest.raises(KeyError, match="pore.radius"):
        eqnet.Network.from_dict({"pore.coords": d["pore.coords"], "throat.conns": d["throat.conns"]})
    bad = dict(d, **{"throat.conns": d["throat.conns"] + network.pore_count})
    with pytest.raises(ValueError, match="expected two pores"):
        eqnet.Network.from_dict(bad)
