"""Files written from Python are the command's files, byte for byte."""

import numpy as np
import pytest

import eqnet
import support


@pytest.mark.parametrize("seed", [1, 7, 4294967295])
def test_write_gives_the_command_files_and_transcript(example, tmp_path, seed):
    command = support.run_eqnet(example, "--seed", str(seed))
    assert command.returncode == 0, command.stdout

    network = eqnet.generate(eqnet.read_statistics(example), seed=seed)
    (tmp_path / "out").mkdir()
    network.write(tmp_path / "out" / "EqBerea")

    assert support.network_files(tmp_path / "out" / "EqBerea") == support.network_files(example / "EqBerea")
    assert network.transcript == support.lines_of(command.stdout)


def test_the_files_are_the_same_on_any_number_of_threads(example, tmp_path):
    command = support.run_eqnet(example, "--seed", "4", "--threads", "3")
    assert command.returncode == 0, command.stdout
    for threads in (1, 3, 8, None):
        network = eqnet.generate(eqnet.read_statistics(example), seed=4, threads=threads)
        network.write(tmp_path / f"threads-{threads}", threads=threads)
        assert support.network_files(tmp_path / f"threads-{threads}") == support.network_files(example / "EqBerea")


@pytest.mark.parametrize("options, keywords", [
    (["--representative"], {"representative": True}),
    (["--representative", "--clay-fraction", "0.25"], {"representative": True, "clay_fraction": 0.25}),
    (["--full-table-ranks", "--lengths-from-distance"], {"full_table_ranks": True, "lengths_from_distance": True}),
    (["--fixed-search-radius", "--boundary-from-data", "--random-fitting-rows", "--reach-coordination"],
     {"fixed_search_radius": True, "boundary_from_data": True, "random_fitting_rows": True,
      "reach_coordination": True}),
], ids=["representative", "representative with clay", "two choices", "four choices"])
def test_model_choices_give_the_command_files(example, tmp_path, options, keywords):
    command = support.run_eqnet(example, "--seed", "6", *options)
    assert command.returncode == 0, command.stdout
    network = eqnet.generate(eqnet.read_statistics(example), seed=6, **keywords)
    network.write(tmp_path / "EqBerea")
    assert support.network_files(tmp_path / "EqBerea") == support.network_files(example / "EqBerea")


def test_a_clay_fraction_outside_zero_to_one_is_a_value_error(example_statistics):
    with pytest.raises(ValueError, match="clay_fraction takes a number from 0 to 1"):
        eqnet.generate(example_statistics, seed=1, clay_fraction=1.5)


def test_prefix_as_text_and_vtk_file_as_the_command_writes_them(example, tmp_path):
    command = support.run_eqnet(example, "--seed", "3", "--prefix", "Sample", "--vtk")
    assert command.returncode == 0, command.stdout

    network = eqnet.generate(eqnet.read_statistics(str(example)), seed=3)
    network.write(str(tmp_path / "Sample"))
    network.write_vtk(str(tmp_path / "Sample.vtp"))

    assert support.network_files(tmp_path / "Sample") == support.network_files(example / "Sample")
    assert (tmp_path / "Sample.vtp").read_bytes() == (example / "Sample.vtp").read_bytes()


def test_statistics_made_from_arrays_give_the_same_network(example_statistics, tmp_path):
    copied = eqnet.Statistics(example_statistics.box, example_statistics.pores, example_statistics.throats)
    eqnet.generate(example_statistics, seed=11).write(tmp_path / "a")
    eqnet.generate(copied, seed=11).write(tmp_path / "b")
    assert support.network_files(tmp_path / "a") == support.network_files(tmp_path / "b")


def test_a_network_without_pores_or_throats(tmp_path):
    folder = tmp_path / "empty"
    folder.mkdir()
    (folder / "default.dat").write_text("Network dimensions X Y Z\n0.001 0.002 0.003\nPores Throats\n0 0\n")
    (folder / "PoreData.txt").write_text("")
    (folder / "throatData.txt").write_text("")
    command = support.run_eqnet(folder, "--seed", "5")
    assert command.returncode == 0, command.stdout

    statistics = eqnet.read_statistics(folder)
    assert statistics.pores.shape == (0, 5) and statistics.throats.shape == (0, 5)
    network = eqnet.generate(statistics, seed=5)
    network.write(tmp_path / "EqBerea")
    assert support.network_files(tmp_path / "EqBerea") == support.network_files(folder / "EqBerea")
    arrays = network.to_dict()
    assert arrays["pore.coords"].shape == (0, 3)
    assert arrays["throat.conns"].shape == (0, 2)
    assert all(len(value) == 0 for value in arrays.values())


def test_every_write_adds_the_command_lines_of_writing(example_statistics, tmp_path):
    network = eqnet.generate(example_statistics, seed=2)
    generated = network.transcript
    assert generated[-1].startswith("Percentage of unconnected throats =")
    network.write(tmp_path / "a")
    network.write(tmp_path / "b")
    writing = ["", "Writing network data to output files.", "",
               "Equivalent network generation succesfully completed."]
    assert network.transcript == generated + writing + writing


def test_read_statistics_holds_the_rows_the_run_reads(example_statistics):
    pore_rows = np.loadtxt(support.EXAMPLE / "PoreData.txt")[:6000]
    throat_rows = np.loadtxt(support.EXAMPLE / "throatData.txt")[:12000]
    np.testing.assert_array_equal(example_statistics.pores, pore_rows)
    np.testing.assert_array_equal(example_statistics.throats, throat_rows)
    np.testing.assert_array_equal(example_statistics.box, [0.002103733] * 3)
    assert eqnet.Statistics.pore_columns == ("coordination_number", "volume", "radius", "shape_factor", "length")
    assert eqnet.Statistics.throat_columns == ("radius", "shape_factor", "total_length", "length", "volume")
