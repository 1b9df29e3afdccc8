"""Inventory helpers."""
import functools

MAX_ITEMS = 10
square = lambda x: x * x


class Inventory:
    """Keeps items."""

    def __init__(self):
        self.items = []

    @functools.lru_cache(maxsize=None)
    def count(self):
        return len(self.items)

    class Entry:
        pass


def restock(store, amount):
    def helper(item):
        return item
    return [helper(i) for i in range(amount)]


async def fetch_remote(url):
    return url
