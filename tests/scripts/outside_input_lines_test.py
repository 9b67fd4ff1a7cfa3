#!/usr/bin/env python3
"""The checker of the table of outside input refuses a bound cell that names
no bound: each case is a one-row table over a small source file, checked in
a folder of its own."""
import subprocess
import sys
import tempfile
from pathlib import Path

CHECKER = Path(__file__).resolve().parents[2] / "scripts" / "outside-input-lines"

SOURCE = """#include "common/Limits.h"

// kMaxAnswerBytes bounds an answer.
constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;
Tree readAnswer(const std::string& bytes);
void fetch() {
    HttpUtils::doGet(url, [](const std::string& bytes) {
        if (bytes.size() > kMaxAnswerBytes) return;
        auto tree = readAnswer(bytes);
        spec.maxBodyBytes = kMaxAnswerBytes;
        auto first = readFileUpTo(path, kMaxAnswerBytes);
    });
}
"""

# (cell, passes): the line each cell names and whether it is a bound there.
CASES = [
    ("`src/a/Reader.cpp:4` `kMaxAnswerBytes`", True),   # the constant's definition
    ("`src/a/Reader.cpp:5` `readAnswer`", True),         # a reader declared
    ("`src/a/Reader.cpp:8` `kMaxAnswerBytes`", True),   # compared
    ("`src/a/Reader.cpp:10` `kMaxAnswerBytes`", True),  # handed over as a limit
    ("`src/a/Reader.cpp:11` `kMaxAnswerBytes`", True),  # a call's limit
    ("`src/a/Reader.cpp:5` `readAnswer`; `src/a/Reader.cpp:9` `readAnswer`", True),  # a call of a reader the table defines
    ("`src/a/Reader.cpp:9` `readAnswer`", False),       # a call, its definition named nowhere
    ("`src/a/Reader.cpp:7` `doGet`", False),            # the request, not a bound
    ("`src/a/Reader.cpp:1` `Limits`", False),           # an #include
    ("`src/a/Reader.cpp:3` `kMaxAnswerBytes`", False),  # a comment
]


def check(cell):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "src" / "a").mkdir(parents=True)
        (root / "src" / "a" / "Reader.cpp").write_text(SOURCE)
        (root / "tests").mkdir()
        (root / "docs").mkdir()
        (root / "docs" / "outside-input.md").write_text(
            "| # | Reader | Bounds | Tests |\n|---|---|---|---|\n| 1 | answers | " + cell + " | none |\n")
        run = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
        return run.returncode == 0, run.stderr


def main():
    failures = 0
    for cell, passes in CASES:
        passed, said = check(cell)
        if passed != passes:
            failures += 1
            print(f"{cell}: the checker {'passed' if passed else 'refused'} it, it should "
                  f"{'pass' if passes else 'be refused'}\n{said}", file=sys.stderr)
        elif not passes and "names no bound" not in said:
            failures += 1
            print(f"{cell}: refused for another reason:\n{said}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
