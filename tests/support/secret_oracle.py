"""Python's re module (Unicode-aware) as an independent judge of the secret guard.

Prints random texts built from the pieces that decide the guard's boundaries (token
prefixes, word boundaries, letters of other scripts, separators, high- and low-entropy
values), each preceded by Python's verdict: "1" when the text holds a possible secret, "0"
when not. Verdict and text are each ended by a NUL byte. The argument is the count of texts.
"""
import math
import random
import re
import sys
from collections import Counter

CREDENTIALS = re.compile("|".join([
    r"-----BEGIN (?:[A-Z]+ )*PRIVATE KEY-----",
    r"\b(?:AKIA|ASIA)[A-Z0-9]{16}\b",
    r"\b(?:orv_|gh[pousr]_|github_pat_|sk-|xox[baprs]-|hf_)[A-Za-z0-9_-]{16}",
    r"\beyJ[A-Za-z0-9_-]+\.eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]{20}",
    r"(?i:authorization:\s*bearer\s+[a-z0-9_./+=-]{16})",
]))
# Python's [^\W\d] is "a letter or an underscore".
ASSIGNMENT = re.compile(r"(?i)\b[^\W\d]*(?:api[_-]?key|secret|token|password)[^\W\d]*"
                        r"['\"]?\s*[:=]\s*['\"]?([^\s\"';,]{12,})")

PIECES = ["api", "-", "_", "key", "token", "SECRET", "password", "9", " ", "\t", "\n", "=",
          ":", "'", '"', ";", ",", ".", "/", "+", "x", "Ж", "é", "\u00a0", "aB3xY9qW2zK7",
          "abcdefgh", "AbCdEfGh1234", "12345678", "ABCDEFGH", "ghp_", "gh", "p_", "sk-", "hf_",
          "orv_", "xoxb-", "github_pat_", "AKIA", "ASIA", "eyJ", "eyJhbGci", "authorization:",
          "Authorization:", " bearer ", "Bearer\t", "-----BEGIN ", "RSA ", "PRIVATE KEY-----"]


def entropy(value):
    data = value.encode()
    return -sum(c / len(data) * math.log2(c / len(data)) for c in Counter(data).values())


def refused(text):
    if CREDENTIALS.search(text):
        return True
    start = 0
    while match := ASSIGNMENT.search(text, start):
        if entropy(match.group(1)) >= 3.25:
            return True
        start = match.end()
    return False


def main():
    rng = random.Random(20261217)
    out = sys.stdout.buffer
    for _ in range(int(sys.argv[1])):
        text = "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 14)))
        out.write(b"1\0" if refused(text) else b"0\0")
        out.write(text.encode() + b"\0")


if __name__ == "__main__":
    main()
