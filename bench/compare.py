#!/usr/bin/env python3
"""Times Tidewell against a shell pipeline and a Python script that do the same job.

For every case it builds (once, and keeps for later runs) a pristine directory with
make_tree.py, makes a work copy of hard links with `cp -al`, and then runs rounds: in each
round every tool runs once, in an order that rotates from round to round, and before each
timed run the work directory is put back to the pristine set of entries (untimed: the
candidates the previous run deleted are linked back from the pristine tree). After each
timed run the survivors are checked against the manifest, so every figure comes from a run
that did the whole job.

Per case it reports the median wall time of each tool and its ratio to Tidewell's, the
peak resident memory of Tidewell (/usr/bin/time -v), and the system calls Tidewell makes
per deleted and per kept candidate, from a full strace -f trace of one run (calls that name
the candidate, and for a kept candidate the writes of its report line); directory reading
(getdents64) and the fixed calls of start, banner and exit are counted apart. The
`strace -c -f` summary of the same kind of run goes to the raw output directory.
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# (label, kind, entries, issues, rounds)
CASES = [
    ("10^3 entries, 10 issues", "issues", 10**3, 10, 60),
    ("10^3 entries, 999 issues", "issues", 10**3, 999, 60),
    ("10^4 entries, 10 issues", "issues", 10**4, 10, 40),
    ("10^4 entries, 999 issues", "issues", 10**4, 999, 40),
    ("10^5 entries, 10 issues", "issues", 10**5, 10, 25),
    ("10^5 entries, 999 issues", "issues", 10**5, 999, 25),
    ("10^6 entries, 10 issues", "issues", 10**6, 10, 7),
    ("10^6 entries, 999 issues", "issues", 10**6, 999, 7),
    ("10^5 candidates, base name *", "wildcard", 10**5, None, 10),
]
EMPTY_ROUNDS = 300


def tools(tidewell, kind):
    """The three commands of a case, each run in the work directory."""
    if kind == "wildcard":
        args, glob, regex = ["*"], "*.[0-9][0-9][0-9]", r"[^.]{1,8}\.[0-9]{3}"
    else:
        args, glob, regex = [], "NODELIST.[0-9][0-9][0-9]", r"NODELIST\.[0-9]{3}"
    return {
        "tidewell": [tidewell] + args,
        "pipeline": ["/bin/sh", os.path.join(HERE, "prune.sh"), glob],
        "python": [sys.executable, os.path.join(HERE, "prune.py"), ".", regex],
    }


def timed_run(argv, cwd):
    """Wall time in milliseconds of one run of argv, output discarded; raises on failure."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
        saved = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter_ns()
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
            _, status, _ = os.wait4(pid, 0)
            elapsed = time.perf_counter_ns() - start
        finally:
            os.chdir(saved)
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{argv} failed with status {status}")
    return elapsed / 1e6


class WorkTree:
    """A work copy of a pristine tree that can be put back after a run deleted issues."""

    def __init__(self, pristine, work):
        self.pristine, self.work = pristine, work
        with open(pristine + ".json", encoding="ascii") as source:
            self.manifest = json.load(source)
        self.kept = set(self.manifest["kept"])
        self.candidates = self._candidate_names()
        shutil.rmtree(work, ignore_errors=True)
        subprocess.run(["cp", "-al", pristine, work], check=True)
        self.missing = []

    def _candidate_names(self):
        pattern = re.compile(r"(NODELIST|W[0-9]{7})\.[0-9]{3}")
        with os.scandir(self.pristine) as entries:
            return [e.name for e in entries if pattern.fullmatch(e.name)]

    def restore(self):
        """Links back every candidate the last run deleted."""
        for name in self.missing:
            os.link(os.path.join(self.pristine, name), os.path.join(self.work, name))
        self.missing = []

    def check(self, tool):
        """Checks that exactly the newest candidates survived; notes the deleted ones."""
        present = [n for n in self.candidates if os.path.lexists(os.path.join(self.work, n))]
        if set(present) != self.kept:
            raise RuntimeError(f"{tool} left {len(present)} candidates, expected {sorted(self.kept)}")
        self.missing = [n for n in self.candidates if n not in self.kept]

    def check_untouched(self):
        """Checks that the work tree holds every pristine entry again."""
        with os.scandir(self.work) as entries:
            count = sum(1 for _ in entries)
        if count != self.manifest["entries"]:
            raise RuntimeError(f"work tree holds {count} entries, expected {self.manifest['entries']}")


def peak_rss_kib(argv, cwd):
    """Peak resident set size in KiB of one run, from GNU time -v."""
    result = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    return int(match.group(1))


def syscall_counts(argv, cwd, tree, raw_dir, label):
    """Attributes the system calls of one traced run to candidates, directory reading and
    the fixed rest; also keeps the strace -c -f summary of a second run."""
    trace = os.path.join(raw_dir, f"{slug(label)}.strace")
    subprocess.run(["strace", "-f", "-qq", "-o", trace] + argv, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)
    tree.check("tidewell (traced)")
    tree.restore()
    summary = os.path.join(raw_dir, f"{slug(label)}.strace-c")
    subprocess.run(["strace", "-c", "-f", "-qq", "-o", summary] + argv, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)
    tree.check("tidewell (counted)")
    tree.restore()

    names = set(tree.candidates)
    per_name = {}
    name_writes = {}
    report_writes = {}
    last_reported = None
    getdents = fixed = 0
    call = re.compile(r"^\d+\s+(\w+)\((.*)$")
    # A deletion works on the candidate under a private name: ".NAME.tidewell-PID".
    private = re.compile(r"\.(.+)\.tidewell-\d+")
    with open(trace, encoding="latin-1") as source:
        for line in source:
            match = call.match(line)
            if not match:
                continue
            syscall, args = match.groups()
            if syscall == "getdents64":
                getdents += 1
                continue
            quoted = re.search(r'"((?:[^"\\]|\\.)*)"', args)
            text = quoted.group(1) if quoted else None
            hidden = private.fullmatch(text) if text else None
            if hidden and hidden.group(1) in names:
                text = hidden.group(1)
            if text in names:
                per_name[text] = per_name.get(text, 0) + 1
                if syscall == "write":
                    last_reported = text
                    name_writes[text] = name_writes.get(text, 0) + 1
                    report_writes[text] = report_writes.get(text, 0) + 1
            elif syscall == "write" and text == r" saved.\r\n" and last_reported:
                report_writes[last_reported] += 1
            else:
                fixed += 1
    os.remove(trace)
    kept_names = sorted(tree.kept)
    deleted = [per_name.get(n, 0) for n in names if n not in tree.kept]
    # A kept candidate's calls on the file itself, then the writes of its report line.
    kept_fs = [per_name.get(n, 0) - name_writes.get(n, 0) for n in kept_names]
    kept_all = [fs + report_writes.get(n, 0) for fs, n in zip(kept_fs, kept_names)]
    return {
        "deleted_mean": statistics.mean(deleted) if deleted else 0,
        "deleted_max": max(deleted) if deleted else 0,
        "kept_fs_max": max(kept_fs),
        "kept_all_max": max(kept_all),
        "getdents64": getdents,
        "fixed": fixed,
    }


def slug(label):
    return re.sub(r"[^A-Za-z0-9]+", "-", label).strip("-").lower()


def run_case(label, kind, entries, issues, rounds, args):
    name = f"w{entries}" if kind == "wildcard" else f"n{entries}-c{issues}"
    pristine = os.path.join(args.root, "pristine", name)
    if not (os.path.isdir(pristine) and os.path.exists(pristine + ".json")):
        os.makedirs(os.path.dirname(pristine), exist_ok=True)
        build = [sys.executable, os.path.join(HERE, "make_tree.py"), pristine,
                 "--entries", str(entries)]
        build += ["--wildcard"] if kind == "wildcard" else ["--issues", str(issues)]
        print(f"building {pristine}", file=sys.stderr, flush=True)
        subprocess.run(build, check=True)
    work = os.path.join(args.root, "work")
    tree = WorkTree(pristine, work)
    commands = tools(args.tidewell, kind)
    order = list(commands)
    times = {tool: [] for tool in order}
    for round_index in range(rounds):
        shift = round_index % len(order)
        for tool in order[shift:] + order[:shift]:
            tree.restore()
            times[tool].append(timed_run(commands[tool], work))
            tree.check(tool)
    tree.restore()
    tree.check_untouched()
    rss = peak_rss_kib(commands["tidewell"], work)
    tree.check("tidewell (time -v)")
    tree.restore()
    calls = syscall_counts(commands["tidewell"], work, tree, args.raw, label)
    shutil.rmtree(work)
    medians = {tool: statistics.median(values) for tool, values in times.items()}
    row = {"label": label, "rounds": rounds, "median_ms": medians, "times_ms": times,
           "peak_rss_kib": rss, "calls": calls, "candidates": len(tree.candidates),
           "kept": len(tree.kept)}
    print(f"{label}: " + ", ".join(f"{t} {m:.2f} ms" for t, m in medians.items()), file=sys.stderr,
          flush=True)
    return row


def run_empty(args):
    """Start to exit in an empty directory: Tidewell (each binary given) against ls -l."""
    empty = os.path.join(args.root, "empty")
    shutil.rmtree(empty, ignore_errors=True)
    os.makedirs(empty)
    commands = {"ls -l": ["/bin/ls", "-l"]}
    for binary in args.empty_binaries or [args.tidewell]:
        commands[f"tidewell ({os.path.relpath(binary, args.source)})"] = [binary]
    order = list(commands)
    times = {tool: [] for tool in order}
    for round_index in range(EMPTY_ROUNDS):
        shift = round_index % len(order)
        for tool in order[shift:] + order[:shift]:
            times[tool].append(timed_run(commands[tool], empty))
    rss = {tool: peak_rss_kib(argv, empty) for tool, argv in commands.items()}
    os.rmdir(empty)
    return {"rounds": EMPTY_ROUNDS, "median_ms": {t: statistics.median(v) for t, v in times.items()},
            "peak_rss_kib": rss}


def machine(root):
    cpu = "unknown"
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as source:
        for line in source:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    device = subprocess.run(["df", "--output=source,fstype", root], capture_output=True,
                            text=True, check=True).stdout.split("\n")[1].split()
    return {"nproc": os.cpu_count(), "cpu": cpu, "kernel": platform.release(), "device": device[0], "fs": device[1], "directory": root, "python": platform.python_version(),
            "tz": time.tzname[0]}


def markdown(results):
    lines = []
    lines.append("| Case | Tidewell | Pipeline | ×Tidewell | Python | ×Tidewell | Tidewell peak RSS "
                 "| Calls per deleted | Calls per kept (files + report) | getdents64 |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for row in results["cases"]:
        m = row["median_ms"]
        c = row["calls"]
        lines.append(
            f"| {row['label']} ({row['rounds']} rounds) | {m['tidewell']:.1f} ms | {m['pipeline']:.1f} ms "
            f"| {m['pipeline'] / m['tidewell']:.2f} | {m['python']:.1f} ms "
            f"| {m['python'] / m['tidewell']:.2f} | {row['peak_rss_kib'] / 1024:.1f} MiB "
            f"| {c['deleted_mean']:g} (max {c['deleted_max']}) "
            f"| {c['kept_fs_max']} + {c['kept_all_max'] - c['kept_fs_max']} | {c['getdents64']} |")
    empty = results.get("empty")
    if empty:
        lines.append("")
        lines.append(f"Empty directory, start to exit ({empty['rounds']} rounds):")
        lines.append("")
        lines.append("| Command | Median | Peak RSS |")
        lines.append("|---|---:|---:|")
        for tool, value in empty["median_ms"].items():
            lines.append(f"| `{tool}` | {value:.2f} ms | {empty['peak_rss_kib'][tool] / 1024:.1f} MiB |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Benchmark Tidewell against the alternatives")
    parser.add_argument("--tidewell", required=True, help="the binary to time")
    parser.add_argument("--root", default="/var/tmp/tidewell-bench",
                        help="where the pristine and work trees live (use a real disk)")
    parser.add_argument("--raw", help="directory for the JSON results and strace summaries")
    parser.add_argument("--cases", help="comma-separated case numbers to run (1-based)")
    parser.add_argument("--rounds-scale", type=float, default=1.0, help="scales every round count")
    parser.add_argument("--empty-binaries", nargs="*", help="binaries for the empty-directory case")
    parser.add_argument("--source", default=os.path.dirname(HERE))
    args = parser.parse_args()
    args.tidewell = os.path.abspath(args.tidewell)
    args.root = os.path.abspath(args.root)
    os.makedirs(args.root, exist_ok=True)
    args.raw = os.path.abspath(args.raw or os.path.join(args.root, "results"))
    os.makedirs(args.raw, exist_ok=True)
    if args.empty_binaries:
        args.empty_binaries = [os.path.abspath(b) for b in args.empty_binaries]

    chosen = range(1, len(CASES) + 1)
    if args.cases:
        chosen = [int(part) for part in args.cases.split(",")]
    started = time.time()
    results = {"machine": machine(args.root), "cases": []}
    for number in chosen:
        label, kind, entries, issues, rounds = CASES[number - 1]
        rounds = max(3, round(rounds * args.rounds_scale))
        results["cases"].append(run_case(label, kind, entries, issues, rounds, args))
    results["empty"] = run_empty(args)
    results["seconds"] = round(time.time() - started)
    with open(os.path.join(args.raw, "results.json"), "w", encoding="ascii") as out:
        json.dump(results, out, indent=1)
    print(json.dumps(results["machine"]))
    print(f"whole run: {results['seconds']} s")
    print(markdown(results))


if __name__ == "__main__":
    main()
