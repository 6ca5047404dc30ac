"""eqnet.read_network: networks from their four files."""

import os

import numpy as np
import pytest

import eqnet
import support

pytestmark = pytest.mark.skipif(not hasattr(eqnet, "read_network"),
                                reason="eqnet.read_network is bound once the library has the network-file reader "
                                       "(format/NetworkReader.h)")


def test_a_network_read_back_writes_the_same_files(example, tmp_path):
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    network = eqnet.read_network(example / "EqBerea")
    assert network.transcript == []
    network.write(tmp_path / "EqBerea")
    assert support.network_files(tmp_path / "EqBerea") == support.network_files(example / "EqBerea")


def test_a_network_read_back_has_the_arrays_of_the_generated_one_as_written(example_statistics, tmp_path):
    generated = eqnet.generate(example_statistics, seed=6)
    generated.write(tmp_path / "EqBerea")
    written, read = generated.to_dict(), eqnet.read_network(tmp_path / "EqBerea").to_dict()
    assert sorted(read) == sorted(written)
    for key, value in written.items():
        expected = support.rounded(value) if value.dtype == np.float64 else value
        np.testing.assert_array_equal(read[key], expected, err_msg=key)


def test_throats_of_a_kind_out_of_one_run_are_copies_with_the_right_values(tmp_path):
    support.write_network_files(tmp_path / "two", **support.TWO_PORES)
    network = eqnet.read_network(tmp_path / "two")
    arrays = network.to_dict()
    np.testing.assert_array_equal(arrays["throat.conns"], [[0, 1]])
    np.testing.assert_array_equal(arrays["throat.radius"], [3.0e-06])
    np.testing.assert_array_equal(arrays["boundary.pore"], [0, 1])
    np.testing.assert_array_equal(arrays["boundary.side"], [-1, 0])
    np.testing.assert_array_equal(arrays["boundary.radius"], [1.0e-06, 2.0e-06])
    np.testing.assert_array_equal(arrays["boundary.conduit_lengths.pore"], [1.0e-05, 1.1e-05])
    np.testing.assert_array_equal(arrays["boundary.conduit_lengths.reservoir"], [0.0, 0.0])
    np.testing.assert_array_equal(arrays["pore.inlets"], [True, False])
    assert arrays["throat.radius"].flags.writeable and arrays["throat.radius"].base is not network


def test_a_throat_between_the_two_reservoirs_is_a_value_error(tmp_path):
    files = {key: list(lines) for key, lines in support.TWO_PORES.items()}
    files["link1"][0] = "4"
    files["link1"].append("4 -1 0 1.0e-06 4.0e-02 2.5e-05")
    files["link2"].append("4 -1 0 0.0e+00 0.0e+00 1.5e-05 1.0e-18 0.0e+00")
    support.write_network_files(tmp_path / "bad", **files)
    with pytest.raises(ValueError):
        eqnet.read_network(tmp_path / "bad").to_dict()


@pytest.mark.parametrize("change, exception", [
    (lambda prefix: (prefix.parent / "EqBerea_link2.dat").unlink(), OSError),
    (lambda prefix: (prefix.parent / "EqBerea_node2.dat").write_text("1 x 2 3 4\n"), ValueError),
    (lambda prefix: (prefix.parent / "EqBerea_node2.dat").unlink() or os.mkfifo(prefix.parent / "EqBerea_node2.dat"),
     OSError),
    (lambda prefix: (prefix.parent / "EqBerea_node2.dat").write_text("1 1e-13 2e-5 -0.03 0\n"), ValueError),
], ids=["missing file", "not a number", "a FIFO", "a negative shape factor"])
def test_reader_errors_raise_with_the_command_line(example, change, exception):
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    change(example / "EqBerea")
    command = support.run_eqnet(example, "flow", str(example / "EqBerea"))
    assert command.returncode == 1
    with pytest.raises(exception) as raised:
        eqnet.read_network(example / "EqBerea")
    assert type(raised.value) is exception
    assert str(raised.value) == support.last_line(command)
