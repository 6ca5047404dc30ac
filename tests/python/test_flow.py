"""eqnet.flow: the figures `eqnet flow` prints and writes as JSON."""

import json
import math

import pytest

import eqnet
import support

# The attributes of eqnet.flow's result and the keys of `eqnet flow --json`
# (a path into its nested objects) that hold the same figures.
FIGURES = {
    "flows": ("flows",),
    "permeability": ("permeability_m2",),
    "permeability_md": ("permeability_mD",),
    "formation_factor": ("formation_factor",),
    "porosity": ("porosity",),
    "porosity_without_clay": ("porosity_without_clay",),
    "flowing_pores": ("flowing_cluster", "pores"),
    "flowing_throats": ("flowing_cluster", "throats"),
    "left_out_pores": ("left_out", "pores"),
    "left_out_throats": ("left_out", "throats"),
    "water_resistivity": ("water_resistivity",),
    "clay_resistivity": ("clay_resistivity",),
    "pressure_solve": ("pressure_solve",),
    "voltage_solve": ("voltage_solve",),
}


def figure(figures, path):
    for key in path:
        figures = figures[key]
    return figures


def assert_figures_equal(result, expected):
    """Every figure of the result is the JSON's double (or count), exactly."""
    for attribute, path in FIGURES.items():
        assert getattr(result, attribute) == figure(expected, path), attribute


def command_run(folder, *options):
    result = support.run_eqnet(folder, "flow", "EqBerea", "--json", "flow.json", *options)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout, json.loads((folder / "flow.json").read_text())


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"water_resistivity": 2.5, "clay_resistivity": 0.5}, ["--water-resistivity", "2.5", "--clay-resistivity", "0.5"]),
], ids=["default resistivities", "given resistivities"])
def test_flow_of_a_network_read_back_equals_the_command(example, keywords, options):
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    printed, expected = command_run(example, *options)
    result = eqnet.flow(eqnet.read_network(example / "EqBerea"), **keywords)
    assert result.flows and result.permeability > 0
    assert_figures_equal(result, expected)
    # str() is the command's report, after its line naming the network.
    assert support.lines_of(printed)[1:] == str(result).split("\n")


def test_flow_of_a_network_in_memory_equals_the_generating_run(example, example_statistics):
    result = support.run_eqnet(example, "--seed", "1", "--flow", "--water-resistivity", "3",
                               "--report-json", "report.json")
    assert result.returncode == 0, result.stdout + result.stderr
    report = json.loads((example / "report.json").read_text())
    figures = eqnet.flow(eqnet.generate(example_statistics, seed=1), water_resistivity=3)
    assert_figures_equal(figures, report["flow"])


def test_a_network_that_does_not_flow_has_no_permeability(tmp_path):
    support.write_network_files(tmp_path / "EqBerea", **support.TWO_PORES_APART)
    printed, expected = command_run(tmp_path)
    result = eqnet.flow(eqnet.read_network(tmp_path / "EqBerea"))
    assert not result.flows
    assert result.permeability == 0.0
    assert math.isinf(result.formation_factor) and expected["formation_factor"] is None
    assert (result.flowing_pores, result.left_out_pores, result.left_out_throats) == (0, 2, 2)
    assert support.lines_of(printed)[1:] == str(result).split("\n")


@pytest.mark.parametrize("keywords, message", [
    ({"water_resistivity": 0.0}, "water_resistivity takes a positive number of ohm metres, not 0"),
    ({"clay_resistivity": -2.0}, "clay_resistivity takes a positive number of ohm metres, not -2"),
    ({"water_resistivity": float("nan")}, "water_resistivity takes a positive number of ohm metres, not nan"),
    ({"clay_resistivity": float("inf")}, "clay_resistivity takes a positive number of ohm metres, not inf"),
], ids=["zero", "negative", "nan", "infinite"])
def test_resistivities_that_are_not_positive_numbers_are_refused(tmp_path, keywords, message):
    support.write_network_files(tmp_path / "EqBerea", **support.TWO_PORES)
    network = eqnet.read_network(tmp_path / "EqBerea")
    with pytest.raises(ValueError) as raised:
        eqnet.flow(network, **keywords)
    assert str(raised.value) == message


def test_a_throat_without_conductance_raises_the_command_message(tmp_path):
    files = dict(support.TWO_PORES)
    # The interior conduit of length 0 (throat and both pore sides): its
    # conductance is no number.
    files["link2"] = [line if not line.startswith("2 ") else "2 1 2 0.0e+00 0.0e+00 0.0e+00 3.0e-18 0.0e+00"
                      for line in files["link2"]]
    support.write_network_files(tmp_path / "EqBerea", **files)
    command = support.run_eqnet(tmp_path, "flow", "EqBerea")
    assert command.returncode == 1
    with pytest.raises(ValueError) as raised:
        eqnet.flow(eqnet.read_network(tmp_path / "EqBerea"))
    # The command puts the network's name before the library's message.
    assert support.last_line(command) == "network EqBerea: " + str(raised.value)
