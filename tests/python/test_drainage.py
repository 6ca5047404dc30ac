"""eqnet.drainage: the curve `eqnet drainage` prints and writes."""

import json

import pytest

import eqnet
import support


def test_drainage_of_a_network_read_back_equals_the_command(example):
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    command = support.run_eqnet(example, "drainage", "--json", "d.json", "--table", "d.tsv",
                                "--contact-angle", "10", "--sw-step", "0.1")
    assert command.returncode == 0, command.stdout + command.stderr
    result = eqnet.drainage(eqnet.read_network(example / "EqBerea"), contact_angle=10, sw_step=0.1)
    assert result.to_json() == (example / "d.json").read_text()
    assert result.to_table() == (example / "d.tsv").read_text()
    assert support.lines_of(command.stdout)[1:] == str(result).split("\n")
    figures = json.loads(result.to_json())
    assert result.summary == figures["summary"]
    assert result.sw == [point["sw"] for point in figures["curve"]]
    assert (result.sw[0], result.pc[0], result.krw[0], result.kro[0], result.ri[0]) == (1.0, 0.0, 1.0, 0.0, 1.0)
    assert len(result.events) == figures["filled_elements"]
    kinds = {kind for kind, _, _ in result.events}
    assert kinds == {"pore", "throat"}
    pressures = [pc for _, _, pc in result.events]
    assert pressures == sorted(pressures)
    for name in ("sw", "pc", "krw", "kro", "ri", "summary", "events", "trapped_elements"):
        assert len(getattr(eqnet.Drainage, name).__doc__) > 20, name


@pytest.mark.parametrize("keywords, message", [
    ({"contact_angle": 90.0}, "contact_angle takes a number of degrees from 0 to below 90, not 90"),
    ({"tension": 0.0}, "tension takes a positive number of N/m, not 0"),
    ({"max_pc": float("nan")}, "max_pc takes a positive number of Pa, not nan"),
    ({"sw_step": 2.0}, "sw_step takes a number above 0 and at most 1, not 2"),
], ids=["angle", "tension", "max_pc", "sw_step"])
def test_values_out_of_range_are_refused(tmp_path, keywords, message):
    support.write_network_files(tmp_path / "EqBerea", **support.TWO_PORES)
    with pytest.raises(ValueError) as raised:
        eqnet.drainage(eqnet.read_network(tmp_path / "EqBerea"), **keywords)
    assert str(raised.value) == message


def test_a_network_without_a_path_raises_the_command_message(tmp_path):
    support.write_network_files(tmp_path / "EqBerea", **support.TWO_PORES_APART)
    command = support.run_eqnet(tmp_path, "drainage")
    assert command.returncode == 1
    with pytest.raises(ValueError) as raised:
        eqnet.drainage(eqnet.read_network(tmp_path / "EqBerea"))
    assert support.last_line(command) == "network EqBerea: " + str(raised.value)
