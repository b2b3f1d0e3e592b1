#!/usr/bin/env python3
"""Times Tidewell's deletions against two C references that do the same job
(bench/delete_ref.c): one that deletes the safe way (rename to a private name, statx,
unlink) and one that does statx and unlink of the name. Directories of 10^4 and 10^5
candidates pruned with the base name '*' (bench/make_tree.py --wildcard): all but the four
of the newest day are deleted. Rounds interleave the three tools; the work directory is put
back from the pristine tree before every run and checked after it (as bench/compare.py).

Usage: bench/delete_compare.py --tidewell BUILD/tidewell [--root DIR] [--rounds-scale N]
"""

import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402  (the harness's timing and work trees)

# (label, candidates, rounds)
CASES = [
    ("10^4 deletions", 10**4, 15),
    ("10^5 deletions", 10**5, 7),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tidewell", required=True)
    parser.add_argument("--root", default="/var/tmp/tidewell-bench")
    parser.add_argument("--rounds-scale", type=float, default=1.0)
    args = parser.parse_args()
    reference = os.path.join(args.root, "delete_ref")
    os.makedirs(args.root, exist_ok=True)
    subprocess.run(["cc", "-O2", "-o", reference, os.path.join(HERE, "delete_ref.c")], check=True)
    tools = {
        "tidewell": [os.path.abspath(args.tidewell), "*"],
        "safe": [reference, "safe"],
        "plain": [reference, "plain"],
    }
    print("| Case | Tidewell | Safe reference | ×safe | Plain reference | ×plain |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, entries, rounds in CASES:
        rounds = max(1, round(rounds * args.rounds_scale))
        pristine = os.path.join(args.root, "pristine", f"w{entries}")
        if not (os.path.isdir(pristine) and os.path.exists(pristine + ".json")):
            os.makedirs(os.path.dirname(pristine), exist_ok=True)
            subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), pristine,
                            "--entries", str(entries), "--wildcard"], check=True)
        tree = compare.WorkTree(pristine, os.path.join(args.root, "work"))
        order = list(tools)
        times = {tool: [] for tool in order}
        for index in range(rounds):
            shift = index % len(order)
            for tool in order[shift:] + order[:shift]:
                tree.restore()
                times[tool].append(compare.timed_run(tools[tool], tree.work))
                tree.check(tool)
        tree.restore()
        tree.check_untouched()
        m = {tool: statistics.median(values) for tool, values in times.items()}
        print(f"| {label} ({rounds} rounds) | {m['tidewell']:.1f} ms | {m['safe']:.1f} ms | "
              f"{m['tidewell'] / m['safe']:.2f} | {m['plain']:.1f} ms | "
              f"{m['tidewell'] / m['plain']:.2f} |", flush=True)


if __name__ == "__main__":
    main()
