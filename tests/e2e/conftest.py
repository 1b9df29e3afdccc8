"""Shared pytest set-up: the fixtures of tests/support are importable, and the built
programs are found through ORVANE_BINARY_DIR (set by CTest)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
