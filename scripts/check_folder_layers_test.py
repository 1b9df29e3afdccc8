"""The folder check against small trees: each row writes a tree and says which pairs or
cycles the check names (none: the folders depend one way)."""
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).with_name("check_folder_layers.py")

PAGE_CASES = [
    (
        "type imports count",
        {"a/x.ts": 'import type { B } from "../b/y";\n', "b/y.ts": 'import type { A } from "../a/x";\n'},
        ["folders import each other: a <-> b"],
    ),
    (
        "an import over several lines",
        {"a/x.ts": 'import {\n  one,\n  two,\n} from "../b/y";\n', "b/y.ts": 'import { a } from "../a/x";\n'},
        ["folders import each other: a <-> b"],
    ),
    (
        "a re-export",
        {"a/x.ts": 'export { b } from "../b/y";\n', "b/y.ts": 'export type { A } from "../a/x";\n'},
        ["folders import each other: a <-> b"],
    ),
    (
        "a folder's index module",
        {"a/x.tsx": 'import { B } from "../b";\n', "b/index.tsx": 'import { A } from "../a/x";\n'},
        ["folders import each other: a <-> b"],
    ),
    (
        "the root beside the entry point",
        {"main.tsx": 'import { App } from "./a/App";\n', "a/App.tsx": 'import { x } from "../main";\n'},
        ["folders import each other: (root) <-> a"],
    ),
    (
        "a cycle through three folders",
        {
            "a/x.ts": 'import { b } from "../b/y";\n',
            "b/y.ts": 'import { c } from "../c/z";\n',
            "c/z.ts": 'import { a } from "../a/x";\n',
        },
        ["folders import each other: a -> b -> c -> a"],
    ),
    (
        "one way, packages and subfolders aside",
        {
            "main.tsx": 'import { App } from "./a/App";\nimport "./style";\n',
            "a/App.tsx": 'import { useState } from "react";\nimport { b } from "../b/y";\n',
            "b/y.ts": 'import { c } from "./deeper/c";\nimport { z } from "../c/z";\n',
            "b/deeper/c.ts": 'import { z } from "../../c/z";\n',
            "c/z.ts": "export const z = 1;\n",
            "style.ts": "export {};\n",
        },
        [],
    ),
]


def run(tree, files, *flags):
    for name, text in files.items():
        path = tree / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return subprocess.run([sys.executable, SCRIPT, *flags, tree], capture_output=True, text=True)


def named(out):
    return [line for line in out.splitlines() if line.startswith("folders ")]


@pytest.mark.parametrize("case,files,expected", PAGE_CASES, ids=[row[0] for row in PAGE_CASES])
def test_page_folders(tmp_path, case, files, expected):
    done = run(tmp_path, files, "--page")
    assert named(done.stdout) == expected, done.stdout
    assert done.returncode == (1 if expected else 0), done.stdout + done.stderr


def test_every_pair_is_named_with_the_imports_that_make_it(tmp_path):
    files = {
        "a/x.ts": 'import { b } from "../b/y";\nimport type { C } from "../c/z";\n',
        "b/y.ts": 'import type { A } from "../a/x";\n',
        "c/z.ts": 'import { a } from "../a/x";\n',
    }
    done = run(tmp_path, files, "--page")
    assert done.returncode == 1
    assert done.stdout.splitlines() == [
        "folders import each other: a <-> b",
        '  a/x.ts imports "../b/y"',
        '  b/y.ts imports "../a/x"',
        "folders import each other: a <-> c",
        '  a/x.ts imports "../c/z"',
        '  c/z.ts imports "../a/x"',
    ]


def test_back_end_includes(tmp_path):
    files = {
        "main.cpp": '#include "desktop/src/a/x.hpp"\n',
        "a/x.hpp": '#include "desktop/src/b/y.hpp"\n',
        "b/y.cpp": '#include "desktop/src/a/x.hpp"\n',
    }
    done = run(tmp_path, files)
    assert done.returncode == 1
    assert named(done.stdout) == ["folders include each other: a <-> b"]
