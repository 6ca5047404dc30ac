"""Long calls release the GIL: a generation, a flow solve or the statistics
of a network run on another thread while the main thread works, and give
the same results."""

import sys
import threading
import time

import numpy as np

import eqnet
import support


def larger(statistics, factor):
    """The example's rows repeated `factor` times in a box of the same pore density."""
    return eqnet.Statistics(statistics.box * factor ** (1 / 3), np.tile(statistics.pores, (factor, 1)),
                            np.tile(statistics.throats, (factor, 1)))


def main_thread_ticks_during(call):
    """Runs call() on another thread while the main thread counts; gives the
    ticks counted during the call and its result."""
    ticks = 0
    seen = {}
    done = threading.Event()

    def work():
        seen["before"] = ticks
        seen["result"] = call()
        seen["after"] = ticks
        done.set()

    # No forced switches between threads: the main thread can only tick
    # while the worker has released the GIL itself.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        while not done.is_set():
            ticks += 1
            time.sleep(0)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    return seen["after"] - seen["before"], seen["result"]


def test_the_main_thread_runs_while_another_thread_generates(example_statistics, tmp_path):
    statistics = larger(example_statistics, 4)
    ticks, network = main_thread_ticks_during(lambda: eqnet.generate(statistics, seed=8))
    assert ticks > 0
    network.write(tmp_path / "thread")
    eqnet.generate(statistics, seed=8).write(tmp_path / "main")
    assert support.network_files(tmp_path / "thread") == support.network_files(tmp_path / "main")


def test_the_main_thread_runs_while_another_thread_solves_the_flow_and_samples_statistics(example_statistics,
                                                                                       tmp_path):
    network = eqnet.generate(larger(example_statistics, 4), seed=8)
    network.write(tmp_path / "EqBerea")
    ticks, flow = main_thread_ticks_during(lambda: eqnet.flow(network))
    assert ticks > 0 and flow.permeability == eqnet.flow(network).permeability
    ticks, statistics = main_thread_ticks_during(
        lambda: eqnet.statistics_from_network(tmp_path / "EqBerea", pores=100000, seed=1))
    assert ticks > 0 and len(statistics.pores) == 100000


def test_generations_on_two_threads_at_once_are_those_made_one_after_the_other(example_statistics, tmp_path):
    networks = {}

    def generate(seed):
        networks[seed] = eqnet.generate(example_statistics, seed=seed)

    workers = [threading.Thread(target=generate, args=(seed,)) for seed in (21, 22)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for seed in (21, 22):
        networks[seed].write(tmp_path / f"thread{seed}")
        eqnet.generate(example_statistics, seed=seed).write(tmp_path / f"main{seed}")
        assert support.network_files(tmp_path / f"thread{seed}") == support.network_files(tmp_path / f"main{seed}")


def test_progress_is_reported_on_the_calling_thread_up_to_each_phase_end(example_statistics, tmp_path):
    reports = []

    def progress(phase, share):
        reports.append((threading.get_ident(), phase, share))

    def work():
        network = eqnet.generate(example_statistics, seed=3, progress=progress)
        network.write(tmp_path / "EqBerea", progress=progress)
        network.write_vtk(tmp_path / "EqBerea.vtp", progress=progress)

    worker = threading.Thread(target=work)
    worker.start()
    worker.join()

    assert {thread for thread, _, _ in reports} == {worker.ident}
    phases = list(dict.fromkeys(phase for _, phase, _ in reports))
    assert phases == ["connecting throats", "assigning throat properties", "writing network files",
                      "writing EqBerea.vtp"]
    for phase in phases:
        shares = [share for _, p, share in reports if p == phase]
        assert shares == sorted(shares) and 0.0 <= shares[0] and shares[-1] == 1.0
