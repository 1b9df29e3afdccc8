"""Python's json module as an independent judge of our JSON writer.

Prints cases separated by NUL bytes, each as three texts: the value with every non-ASCII and
control character escaped (what our reader takes in), then Python's compact form and its
indented form of the same value (what our writer must give back byte for byte).

    generic  objects with keys sorted (generic values); compact and indented forms
    records  chat answers with keys in declared order; compact form twice
"""
import json
import random
import sys

CONTROLS = "".join(chr(i) for i in range(0x20))
ODD = CONTROLS + '"\\/\x7f' + "Привет, мир" + "\u00e9\u2028\u2029\ufeff" + "\U0001F600"


def text(rng, size):
    alphabet = ODD + "abc xyz"
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(size)))


def generic_value(rng, depth):
    kind = rng.randrange(8 if depth < 4 else 5)
    if kind == 0:
        return rng.choice([None, True, False])
    if kind == 1:
        return rng.choice([0, -1, 7, 2**63 - 1, -(2**63), 2**64 - 1, rng.randrange(-10**12, 10**12)])
    if kind == 2:
        return rng.choice([1.5, -0.25, 100.0, 1e-07, 123456.789, 2.5e300])
    if kind in (3, 4):
        return text(rng, 12)
    if kind == 5:
        return [generic_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {text(rng, 6): generic_value(rng, depth + 1) for _ in range(rng.randrange(5))}


def generic_cases():
    yield {"s": ODD}
    yield {"b": 1, "B": 2, "a": 3, "é": 4, "z": 5, "": 6, "\U0001F600": 7, "\x7f": 8, "ab": 9, "a\x00": 10}
    yield {"empty": {}, "list": [], "nested": [[], {}, [[{}]]]}
    yield [[], {}]
    yield {}
    yield "plain"
    rng = random.Random(20260101)
    for _ in range(300):
        yield generic_value(rng, 0)


def record_cases():
    rng = random.Random(7)
    usage = lambda: {
        "tokens_in": rng.choice([None, 0, 120, 2**63 - 1]),
        "tokens_out": rng.choice([None, 310, -5]),
        "charged_kopecks": rng.choice([35, -150, -(2**63)]),
        "balance_kopecks": rng.choice([965, 0, 2**63 - 1]),
    }
    for i in range(60):
        answer = {"text": text(rng, 30)}
        if i % 3:
            answer["sources"] = [
                {"title": text(rng, 10), "url": "https://" + text(rng, 8), "domain": text(rng, 6)}
                for _ in range(rng.randrange(3))
            ]
        answer["usage"] = usage()
        answer["truncated"] = bool(i % 2)
        yield answer


def main():
    out = sys.stdout.buffer
    if sys.argv[1] == "generic":
        for value in generic_cases():
            out.write(json.dumps(value).encode() + b"\0")
            out.write(json.dumps(value, ensure_ascii=False, sort_keys=True, separators=(",", ":")).encode() + b"\0")
            out.write(json.dumps(value, ensure_ascii=False, sort_keys=True, indent=2).encode() + b"\0")
    else:
        for value in record_cases():
            compact = json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()
            out.write(json.dumps(value).encode() + b"\0" + compact + b"\0" + compact + b"\0")


main()
