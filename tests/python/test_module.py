"""The module's version and help."""

import inspect
import json
import os
import pydoc
import subprocess

import pytest

import eqnet
import support


def test_version_is_the_project_version_and_the_command_version_line():
    assert eqnet.__version__ == os.environ["EQNET_VERSION"]
    command = subprocess.run([support.EQNET, "--version"], capture_output=True, text=True, check=True)
    assert command.stdout.splitlines() == [eqnet.version_line, "eqnet " + eqnet.__version__]


def test_every_call_and_attribute_explains_itself():
    documented = [eqnet.Network.write, eqnet.Network.write_vtk, eqnet.Network.to_dict, eqnet.Network.report,
                  eqnet.Network.from_dict,
                  eqnet.Statistics.write, eqnet.Network.transcript,
                  eqnet.Network.box, eqnet.Network.pore_count, eqnet.Network.throat_count,
                  eqnet.Statistics.box, eqnet.Statistics.pores, eqnet.Statistics.throats, eqnet.Statistics.seed]
    documented += [getattr(eqnet.Flow, name) for name in dir(eqnet.Flow) if not name.startswith("_")]
    documented += [getattr(eqnet, name) for name in dir(eqnet)
                   if not name.startswith("_") and callable(getattr(eqnet, name))]
    for item in [eqnet] + documented:
        assert item.__doc__ and len(item.__doc__.strip()) > 20, item
    text = pydoc.render_doc(eqnet, renderer=pydoc.plaintext)
    for call in ("read_statistics(folder)", "Statistics(box, pores, throats)", "generate(statistics, seed=None",
                 "write(prefix", "write_vtk(path", "to_dict()", "read_network(prefix)",
                 "statistics_from_network(prefix, pores=None, seed=None)",
                 "flow(network, water_resistivity=1.0, clay_resistivity=1.0)"):
        assert call in text


def test_signatures_are_those_of_the_docstrings():
    calls = {eqnet.generate: "(statistics, seed=None, *, progress=None, representative=False, clay_fraction=None, "
                             "fixed_search_radius=False, full_table_ranks=False, random_fitting_rows=False, "
                             "boundary_from_data=False, lengths_from_distance=False, reach_coordination=False, "
                             "threads=None)",
             eqnet.flow: "(network, water_resistivity=1.0, clay_resistivity=1.0)",
             eqnet.read_network: "(prefix)",
             eqnet.statistics_from_network: "(prefix, pores=None, seed=None)",
             eqnet.Statistics: "(box, pores, throats)",
             eqnet.Statistics.write: "(self, folder)",
             eqnet.Network.write: "(self, prefix, *, threads=None, progress=None)",
             eqnet.Network.report: "(self)",
             eqnet.Network.from_dict: "(d, box=None)"}
    for call, text in calls.items():
        assert str(inspect.signature(call)) == text, call
    # The wrappers pass the arguments through unchanged, errors included.
    with pytest.raises(TypeError):
        eqnet.read_network()


def test_the_report_is_that_of_the_command(tmp_path):
    folder = support.copy_example(tmp_path / "run")
    assert support.run_eqnet(folder, "--seed", "1", "--report-json", "r.json").returncode == 0
    statistics = eqnet.read_statistics(folder)
    assert eqnet.generate(statistics, seed=1).report() == json.loads((folder / "r.json").read_text())
    assert eqnet.read_network(folder / "EqBerea").report()["pores"] == 6000
