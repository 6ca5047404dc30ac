"""eqnet.flow: the figures `eqnet flow` prints."""

import json

import pytest

import eqnet
import support

pytestmark = pytest.mark.skipif(not hasattr(eqnet, "flow"),
                                reason="eqnet.flow is bound once the library has the flow solver (src/flow)")

# The attributes of eqnet.flow's result and the keys of `eqnet flow --json`
# that hold the same figures.
FIGURES = {
    "permeability": "permeability_m2",
    "permeability_md": "permeability_md",
    "formation_factor": "formation_factor",
    "porosity": "porosity",
    "porosity_without_clay": "porosity_without_clay",
    "flowing_pores": "flowing_pores",
    "flowing_throats": "flowing_throats",
}


def command_figures(folder, *options):
    result = support.run_eqnet(folder, "flow", "EqBerea", "--json", "flow.json", *options)
    assert result.returncode == 0, result.stdout + result.stderr
    return json.loads((folder / "flow.json").read_text())


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"water_resistivity": 2.5, "clay_resistivity": 0.5}, ["--water-resistivity", "2.5", "--clay-resistivity", "0.5"]),
], ids=["default resistivities", "given resistivities"])
def test_flow_of_a_network_read_back_equals_the_command(example, keywords, options):
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    expected = command_figures(example, *options)
    result = eqnet.flow(eqnet.read_network(example / "EqBerea"), **keywords)
    for attribute, key in FIGURES.items():
        assert getattr(result, attribute) == expected[key], attribute


def test_flow_of_a_network_in_memory_equals_the_generating_run(example, example_statistics):
    result = support.run_eqnet(example, "--seed", "1", "--flow", "--report-json", "report.json")
    assert result.returncode == 0, result.stdout + result.stderr
    report = json.loads((example / "report.json").read_text())
    figures = eqnet.flow(eqnet.generate(example_statistics, seed=1))
    assert figures.permeability == report["flow"][FIGURES["permeability"]]
    assert figures.formation_factor == report["flow"][FIGURES["formation_factor"]]


def test_a_network_that_does_not_flow_has_no_permeability(tmp_path):
    support.write_network_files(tmp_path / "EqBerea", **support.TWO_PORES_APART)
    assert eqnet.flow(eqnet.read_network(tmp_path / "EqBerea")).permeability == 0.0
