"""eqnet.statistics_from_network: the statistics `eqnet statistics` writes."""

import pickle

import numpy as np
import pytest

import eqnet
import support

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
    assert statistics.seed == keywords.get("seed")


def test_a_draw_without_seed_gives_the_seed_it_used(sample, tmp_path):
    statistics = eqnet.statistics_from_network(sample / "EqBerea", pores=500)
    assert 0 <= statistics.seed <= 4294967295
    command = support.run_eqnet(sample, "statistics", "EqBerea", "--out", str(tmp_path),
                                "--pores", "500", "--seed", str(statistics.seed))
    assert command.returncode == 0, command.stdout + command.stderr
    assert_same_statistics(statistics, eqnet.read_statistics(tmp_path))


def test_statistics_of_a_network_make_a_network_again(sample, tmp_path):
    statistics = eqnet.statistics_from_network(sample / "EqBerea", pores=12000, seed=2)
    assert len(statistics.pores) == 12000
    network = eqnet.generate(statistics, seed=3)
    assert network.pore_count == 12000


@pytest.mark.parametrize("keywords, exception, message", [
    ({"pores": 0, "seed": 1}, ValueError, "pores takes a whole number from 1 to 2147483647, not 0"),
    ({"pores": 2 ** 31, "seed": 1}, ValueError, "pores takes a whole number from 1 to 2147483647, not 2147483648"),
    ({"pores": 10.0}, TypeError, "pores takes a whole number from 1 to 2147483647 or None, not float"),
    ({"pores": 10, "seed": -1}, ValueError, "seed takes a whole number from 0 to 4294967295, not -1"),
    ({"seed": 1}, ValueError, "seed needs pores (without pores the rows are the network's own, nothing is drawn)"),
], ids=["no pores", "too many pores", "pores not whole", "negative seed", "seed without pores"])
def test_arguments_out_of_the_command_range_are_refused(sample, keywords, exception, message):
    with pytest.raises(exception) as raised:
        eqnet.statistics_from_network(sample / "EqBerea", **keywords)
    assert str(raised.value) == message


def test_a_missing_network_raises_os_error_with_the_command_message(sample, tmp_path, monkeypatch):
    command = support.run_eqnet(sample, "statistics", "Missing", "--out", str(tmp_path))
    assert command.returncode == 1
    monkeypatch.chdir(sample)
    with pytest.raises(OSError) as raised:
        eqnet.statistics_from_network("Missing")
    assert str(raised.value) == support.last_line(command)


def test_a_network_that_breaks_the_format_raises_value_error_with_the_command_message(tmp_path, monkeypatch):
    files = dict(support.TWO_PORES)
    files["link1"] = files["link1"][:3]  # the header counts three throats, two follow
    support.write_network_files(tmp_path / "EqBerea", **files)
    command = support.run_eqnet(tmp_path, "statistics", "EqBerea")
    assert command.returncode == 1
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as raised:
        eqnet.statistics_from_network("EqBerea")
    assert str(raised.value) == support.last_line(command)


def test_written_statistics_are_the_command_files_and_pickle_whole(sample, tmp_path):
    drawn = eqnet.statistics_from_network(sample / "EqBerea", pores=300, seed=4)
    command = support.run_eqnet(sample, "statistics", "EqBerea", "--pores", "300", "--seed", "4", "--out",
                                str(tmp_path))
    assert command.returncode == 0, command.stdout + command.stderr
    written = tmp_path / "written"
    written.mkdir()
    drawn.write(written)
    for name in support.INPUT_FILES + ("throatEnds.txt",):
        assert (written / name).read_bytes() == (tmp_path / name).read_bytes(), name
    copy = pickle.loads(pickle.dumps(drawn))
    assert_same_statistics(copy, drawn)
    assert copy.seed == 4
    assert copy.has_throat_places
    again = tmp_path / "again"
    again.mkdir()
    copy.write(again)
    assert (again / "throatEnds.txt").read_bytes() == (tmp_path / "throatEnds.txt").read_bytes()
    with pytest.raises(ValueError, match="does not exist"):
        drawn.write(tmp_path / "missing")


def test_throat_places_go_with_the_statistics_into_a_representative_network(sample, tmp_path):
    command = support.run_eqnet(sample, "statistics", "EqBerea", "--out", str(tmp_path),
                                "--pores", "8000", "--seed", "4")
    assert command.returncode == 0, command.stdout + command.stderr
    assert (tmp_path / "throatEnds.txt").exists()
    run = support.run_eqnet(tmp_path, "--seed", "2", "--representative")
    assert run.returncode == 0, run.stdout

    drawn = eqnet.statistics_from_network(sample / "EqBerea", pores=8000, seed=4)
    read = eqnet.read_statistics(tmp_path)
    assert drawn.has_throat_places and read.has_throat_places
    (tmp_path / "python").mkdir()
    (tmp_path / "bare").mkdir()
    for statistics in (drawn, read):
        network = eqnet.generate(statistics, seed=2, representative=True)
        network.write(tmp_path / "python" / "EqBerea")
        assert support.network_files(tmp_path / "python" / "EqBerea") == support.network_files(tmp_path / "EqBerea")
    # Tables given as arrays have no places: representative is the model of the three files.
    bare = eqnet.Statistics(read.box, read.pores, read.throats)
    assert not bare.has_throat_places
    eqnet.generate(bare, seed=2, representative=True).write(tmp_path / "bare" / "EqBerea")
    assert support.network_files(tmp_path / "bare" / "EqBerea") != support.network_files(tmp_path / "EqBerea")
