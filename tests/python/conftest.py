import eqnet
import pytest

import support


@pytest.fixture
def example(tmp_path):
    """A folder holding the example's inputs."""
    return support.copy_example(tmp_path / "example")


@pytest.fixture(scope="module")
def example_statistics():
    return eqnet.read_statistics(support.EXAMPLE)
