"""eqnet.statistics_from_network: the statistics `eqnet statistics` writes."""

import numpy as np
import pytest

import eqnet
import support

pytestmark = pytest.mark.skipif(not hasattr(eqnet, "statistics_from_network"),
                                reason="eqnet.statistics_from_network is bound once the library computes the "
                                       "statistics of a network (network/SampleStatistics.h)")


@pytest.fixture
def sample(example):
    """The example folder with a generated network in it."""
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    return example


def assert_same_statistics(a, b):
    np.testing.assert_array_equal(a.box, b.box)
    np.testing.assert_array_equal(a.pores, b.pores)
    np.testing.assert_array_equal(a.throats, b.throats)


@pytest.mark.parametrize("options", [[], ["--pores", "20000", "--seed", "5"], ["--pores", "100", "--seed", "0"]],
                         ids=["the network's rows", "resampled larger", "resampled smaller"])
def test_statistics_are_those_the_command_writes(sample, tmp_path, options):
    command = support.run_eqnet(sample, "statistics", "EqBerea", "--out", str(tmp_path), *options)
    assert command.returncode == 0, command.stdout + command.stderr
    keywords = dict(zip(["pores", "seed"], map(int, options[1::2])))
    statistics = eqnet.statistics_from_network(sample / "EqBerea", **keywords)
    assert_same_statistics(statistics, eqnet.read_statistics(tmp_path))


def test_statistics_of_a_network_make_a_network_again(sample, tmp_path):
    statistics = eqnet.statistics_from_network(sample / "EqBerea", pores=12000, seed=2)
    assert len(statistics.pores) == 12000
    network = eqnet.generate(statistics, seed=3)
    assert network.pore_count == 12000


@pytest.mark.parametrize("call, exception", [
    (lambda folder: eqnet.statistics_from_network(folder / "Missing"), OSError),
    (lambda folder: eqnet.statistics_from_network(folder / "EqBerea", pores=0, seed=1), ValueError),
], ids=["no network", "no pores"])
def test_errors_raise_the_documented_exception(sample, call, exception):
    with pytest.raises(exception):
        call(sample)
