import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
sys.path.insert(0, str(Path(__file__).parents[1]))

import pytest  # noqa: E402

from mock_bluez import MockBluez, SystemBus  # noqa: E402


@pytest.fixture(scope="module")
def system_bus(tmp_path_factory):
    bus = SystemBus(tmp_path_factory.mktemp("bus"))
    yield bus
    bus.stop()


@pytest.fixture
def bluez(system_bus):
    mock = MockBluez()
    yield mock
    mock.stop()
