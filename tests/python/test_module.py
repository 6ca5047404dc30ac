"""The module's version and help."""

import os
import pydoc
import subprocess

import eqnet
import support


def test_version_is_the_project_version_and_the_command_version_line():
    assert eqnet.__version__ == os.environ["EQNET_VERSION"]
    command = subprocess.run([support.EQNET, "--version"], capture_output=True, text=True, check=True)
    assert command.stdout.splitlines() == [eqnet.version_line, "eqnet " + eqnet.__version__]


def test_every_call_and_attribute_explains_itself():
    documented = [eqnet.Network.write, eqnet.Network.write_vtk, eqnet.Network.to_dict, eqnet.Network.transcript,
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
