"""Each kind of error raises the documented exception, with the command's
one-line message where the command has one."""

import os
import pathlib

import numpy as np
import pytest

import eqnet
import support


def replace_token(path, line_number, token_number, text):
    lines = path.read_text().split("\n")
    tokens = lines[line_number - 1].split()
    tokens[token_number - 1] = text
    lines[line_number - 1] = " ".join(tokens)
    path.write_text("\n".join(lines))


def keep_lines(path, count):
    path.write_text("\n".join(path.read_text().split("\n")[:count]) + "\n")


# (name, change to the example's inputs, exception of read_statistics and
# then generate, or None where both succeed).
INPUT_CASES = [
    ("no parameter file", lambda f: (f / "default.dat").unlink(), OSError),
    ("bad box length", lambda f: replace_token(f / "default.dat", 2, 2, "0,002"), ValueError),
    ("too few parameter tokens", lambda f: (f / "default.dat").write_text("a b c d e 1 1 1 f g 5\n"), ValueError),
    ("no pore statistics", lambda f: (f / "PoreData.txt").unlink(), OSError),
    ("coordination not whole", lambda f: replace_token(f / "PoreData.txt", 2, 1, "4.5"), ValueError),
    ("pore statistics too short", lambda f: keep_lines(f / "PoreData.txt", 100), ValueError),
    ("no throat statistics", lambda f: (f / "throatData.txt").unlink(), OSError),
    ("throat value not a number", lambda f: replace_token(f / "throatData.txt", 7, 3, "nan"), ValueError),
    ("no throat rows for the throats made",
     lambda f: replace_token(f / "default.dat", 4, 2, "0"), ValueError),
]


@pytest.mark.parametrize("change, exception", [case[1:] for case in INPUT_CASES],
                         ids=[case[0] for case in INPUT_CASES])
def test_input_errors_raise_with_the_command_line(example, change, exception):
    change(example)
    command = support.run_eqnet(example, "--seed", "1")
    assert command.returncode == 1
    command_error = support.lines_of(command.stdout)[-1]

    with pytest.raises(exception) as raised:
        eqnet.generate(eqnet.read_statistics(example), seed=1)
    assert type(raised.value) is exception
    assert str(raised.value) == command_error


def test_a_failed_replacement_raises_the_command_line_and_keeps_the_old_files(example, example_statistics):
    assert support.run_eqnet(example, "--seed", "1").returncode == 0
    before = support.network_files(example / "EqBerea")
    (example / "EqBerea_link2.dat").unlink()
    (example / "EqBerea_link2.dat").mkdir()   # the last rename fails
    command = support.run_eqnet(example, "--seed", "2")
    assert command.returncode == 1

    with pytest.raises(OSError) as raised:
        eqnet.generate(example_statistics, seed=2).write(example / "EqBerea")
    assert str(raised.value) == support.lines_of(command.stdout)[-1]
    kept = [(example / f"EqBerea{suffix}").read_bytes() for suffix in support.NETWORK_SUFFIXES[:3]]
    assert kept == before[:3]


@pytest.mark.parametrize("call, message", [
    (lambda n, d: n.write(d / "missing" / "EqBerea"), "opening pore 1 output file failed"),
    (lambda n, d: n.write_vtk(d / "missing" / "EqBerea.vtp"), "opening EqBerea.vtp output file failed ("),
], ids=["network files", "vtk file"])
def test_files_that_cannot_be_written_raise_os_error(example_statistics, tmp_path, call, message):
    network = eqnet.generate(example_statistics, seed=1)
    with pytest.raises(OSError) as raised:
        call(network, tmp_path)
    assert str(raised.value).startswith(message)
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("path", ["out/", ".", "out/.."])
def test_a_prefix_or_path_without_a_file_name_is_a_value_error(example_statistics, path):
    network = eqnet.generate(example_statistics, seed=1)
    with pytest.raises(ValueError, match="names a folder only"):
        network.write(path)
    with pytest.raises(ValueError, match="names a folder only"):
        network.write_vtk(path)


BOX = [1e-3, 1e-3, 1e-3]
PORES = np.array([[3, 1e-15, 1e-5, 0.03, 2e-5]] * 4)
THROATS = np.array([[5e-6, 0.03, 1e-4, 5e-5, 1e-15]] * 6)


def with_value(table, row, column, value):
    changed = np.array(table, dtype=float)
    changed[row, column] = value
    return changed


@pytest.mark.parametrize("box, pores, throats, message", [
    ([1e-3, 1e-3], PORES, THROATS, "box: expected three lengths in metres (x, y, z), found an array of shape (2,)"),
    ([1e-3, -1.0, 1e-3], PORES, THROATS, "box, length along y: expected a positive number of metres, found -1"),
    ([1e-3, 1e-3, float("inf")], PORES, THROATS, "box, length along z: expected a positive number of metres, found inf"),
    # The limit of default.dat: such a box would make a network without interior throats.
    ([1e200, 1e-3, 1e-3], PORES, THROATS,
     "box, length along x: expected a positive number of metres of at most 1e100, found 1e+200"),
    (BOX, PORES[:, :4], THROATS, "pores: expected a table of 5 columns (coordination number, volume, radius, "
                                 "shape factor, length), found an array of shape (4, 4)"),
    (BOX, PORES, THROATS.ravel(), "throats: expected a table of 5 columns (radius, shape factor, total length, "
                                  "length, volume), found an array of shape (30,)"),
    (BOX, with_value(PORES, 1, 0, 4.5), THROATS,
     "pores, row 2, column 1 (coordination number): expected a whole number within the 32-bit range, found 4.5"),
    (BOX, with_value(PORES, 0, 0, 2.0 ** 31), THROATS,
     "pores, row 1, column 1 (coordination number): expected a whole number within the 32-bit range, "
     "found 2147483648"),
    (BOX, with_value(PORES, 3, 1, float("nan")), THROATS,
     "pores, row 4, column 2 (volume): expected a finite number, found nan"),
    (BOX, PORES, with_value(THROATS, 5, 2, -float("inf")),
     "throats, row 6, column 3 (total length): expected a finite number, found -inf"),
], ids=["box of two", "negative length", "infinite length", "box past 1e100", "four pore columns", "flat throat table",
        "coordination 4.5", "coordination past 32 bits", "nan volume", "infinite total length"])
def test_statistics_from_bad_arrays_are_value_errors(box, pores, throats, message):
    with pytest.raises(ValueError) as raised:
        eqnet.Statistics(box, pores, throats)
    assert str(raised.value) == message


def test_a_table_of_text_is_a_type_error():
    with pytest.raises(TypeError):
        eqnet.Statistics(BOX, [["a"] * 5], THROATS)


@pytest.mark.parametrize("seed, exception, message", [
    (-1, ValueError, "seed takes a whole number from 0 to 4294967295, not -1"),
    (2 ** 32, ValueError, "seed takes a whole number from 0 to 4294967295, not 4294967296"),
    (1.0, TypeError, "seed takes a whole number from 0 to 4294967295 or None, not float"),
    ("1", TypeError, "seed takes a whole number from 0 to 4294967295 or None, not str"),
])
def test_seeds_outside_the_command_range_are_refused(seed, exception, message):
    with pytest.raises(exception) as raised:
        eqnet.generate(eqnet.Statistics(BOX, PORES, THROATS), seed=seed)
    assert str(raised.value) == message


@pytest.mark.parametrize("threads, exception, message", [
    (0, ValueError, "threads takes a whole number from 1 to 1024, not 0"),
    (1025, ValueError, "threads takes a whole number from 1 to 1024, not 1025"),
    (2.0, TypeError, "threads takes a whole number from 1 to 1024 or None, not float"),
])
def test_thread_counts_outside_the_command_range_are_refused(tmp_path, threads, exception, message):
    network = eqnet.generate(eqnet.Statistics(BOX, PORES, THROATS), seed=1)
    with pytest.raises(exception) as raised:
        network.write(tmp_path / "EqBerea", threads=threads)
    assert str(raised.value) == message
    assert not list(tmp_path.iterdir())


def test_numpy_integer_seeds_are_seeds(tmp_path):
    statistics = eqnet.Statistics(BOX, PORES, THROATS)
    eqnet.generate(statistics, seed=np.uint32(9)).write(tmp_path / "a")
    eqnet.generate(statistics, seed=9).write(tmp_path / "b")
    assert support.network_files(tmp_path / "a") == support.network_files(tmp_path / "b")


def test_an_exception_of_the_progress_callback_stops_the_call(example_statistics, tmp_path):
    class Stop(Exception):
        pass

    def stop(phase, share):
        raise Stop(phase)

    with pytest.raises(Stop, match="connecting throats"):
        eqnet.generate(example_statistics, seed=1, progress=stop)
    network = eqnet.generate(example_statistics, seed=1)
    with pytest.raises(Stop, match="writing network files"):
        network.write(tmp_path / "EqBerea", progress=stop)
    assert list(pathlib.Path(tmp_path).iterdir()) == []


def test_a_set_another_process_writes_is_refused_and_left_alone(example_statistics, tmp_path):
    # The lock of the set, held as a running eqnet holds it.
    import fcntl
    network = eqnet.generate(example_statistics, seed=1)
    lock = tmp_path / ".EqBerea_node1.dat.eqnet-lock"
    with open(lock, "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with pytest.raises(OSError, match=r"\.EqBerea_node1\.dat\.eqnet-lock: another eqnet run is writing these files"):
            network.write(tmp_path / "EqBerea")
    assert os.listdir(tmp_path) == [lock.name]
    network.write(tmp_path / "EqBerea")
    assert sorted(os.listdir(tmp_path)) == sorted(f"EqBerea{suffix}" for suffix in support.NETWORK_SUFFIXES)
