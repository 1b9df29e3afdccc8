"""Shared pytest set-up: the fixtures of tests/support are importable, the built programs
are found through ORVANE_BINARY_DIR (set by CTest), and each test module that asks for
`cloud` shares one fake cloud."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))

from fake_cloud import FakeCloud  # noqa: E402 (importable once the path is set)


@pytest.fixture(scope="module")
def cloud():
    with FakeCloud() as fake:
        yield fake
