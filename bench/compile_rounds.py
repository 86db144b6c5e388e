#!/usr/bin/env python3
"""Times tnc1, tnasm, tnc and luac5.4 in rounds on generated sources of each
workload and size, and prints the tables and the goal checks in Markdown.

Run by bench/compile_bench.sh, which builds the programs and sets the
environment:
  BIN      directory of tnc1, tnasm and tnc
  RUN_USAGE  the run_usage program, which runs each one and reports its cost
  WORK     working directory (generated sources are kept there for reuse)
  GEN      bench/gen_source.py
  SIZES, WORKLOADS, RUNS, LARGE_RUNS   as compile_bench.sh documents them
  TEXT_PASS  when set, the text_pass program: the floor and the least
             reader and writer of the assembly text take turns too

Times are processor time (user + system, from the kernel's accounting of
each child, to the microsecond): on a shared machine they are disturbed far
less than wall time. Each round runs every program once, in turn, so that a
change in the machine's load falls on all of them alike.
"""

import filecmp
import os
import statistics
import subprocess
import sys

MIB = 1 << 20
LARGE = 32 * MIB  # sources from this size on take LARGE_RUNS rounds

# Goals: at 8 MiB and above, the whole compile at most these times luac's
# time per source byte, tnc1 at least 1.5 times luac's bytes per second; time
# per byte at the largest size within 1.2 times that at the smallest; peak
# memory per source byte.
GOAL_SIZE = 8 * MIB
TNC_TIMES_LUAC = {"code": 1.4, "pages": 4.0}
TNC1_SPEEDUP = 1.5
LINEARITY = 1.2
MEMORY = {"tnasm": 3.0, "tnc1": 2.0}
COMPILERS = ["tnc1", "tnasm", "tnc", "luac5.4"]
PASSES = ["floor", "reader", "reader+writer"]


def commands(name, stem, binary, text_pass):
    """The command line of program NAME on the sources STEM.tn and STEM.lua."""
    return {
        "tnc1": [f"{binary}/tnc1", "-o", f"{stem}.tna", f"{stem}.tn"],
        "tnasm": [f"{binary}/tnasm", "-o", f"{stem}.tnc", f"{stem}.tna"],
        "tnc": [f"{binary}/tnc", "-o", f"{stem}.whole.tnc", f"{stem}.tn"],
        "luac5.4": ["luac5.4", "-o", f"{stem}.luac", f"{stem}.lua"],
        "floor": [text_pass, "copy", f"{stem}.tn", f"{stem}.copy"],
        "reader": [text_pass, "read", f"{stem}.tna"],
        "reader+writer": [text_pass, "rewrite", f"{stem}.tna", f"{stem}.tna.again"],
    }[name]


def run(cmd):
    """Runs CMD once; returns its processor seconds and peak resident bytes."""
    with open("stderr.txt", "wb") as err:
        status = subprocess.call([os.environ["RUN_USAGE"], "usage.txt"] + cmd, stdout=subprocess.DEVNULL, stderr=err)
    if status != 0:
        sys.stderr.write(f"{' '.join(cmd)} failed ({status}):\n")
        sys.stderr.write(open("stderr.txt", errors="replace").read()[:2000])
        sys.exit(1)
    micro, kib = map(int, open("usage.txt").read().split())
    return micro / 1e6, kib * 1024


def sources(workload, size):
    """Generates (once) the sources of WORKLOAD near SIZE bytes; returns their stem."""
    stem = f"{workload}-{size}"
    generator = os.environ["GEN"]
    fresh = all(os.path.exists(f"{stem}.{ext}") and
                os.path.getmtime(f"{stem}.{ext}") > os.path.getmtime(generator) for ext in ("tn", "lua"))
    if not fresh:
        subprocess.run([sys.executable, generator, f"{stem}.tn", f"{stem}.lua", str(size), workload],
                       check=True, stdout=subprocess.DEVNULL)
    return stem


def load():
    return float(open("/proc/loadavg").read().split()[0])


def label(size):
    return f"{size / MIB:g} MiB"


def measure(workload, sizes, programs, binary, text_pass, runs, large_runs):
    """Returns {size: {program: (times, peaks, source bytes)}} and the load averages seen."""
    results, loads = {}, [load()]
    for size in sizes:
        stem = sources(workload, size)
        tn, lua = os.path.getsize(f"{stem}.tn"), os.path.getsize(f"{stem}.lua")
        rows = {p: ([], [], lua if p == "luac5.4" else tn) for p in programs}
        for _ in range(large_runs if size >= LARGE else runs):
            for p in programs:
                seconds, peak = run(commands(p, stem, binary, text_pass))
                rows[p][0].append(seconds)
                rows[p][1].append(peak)
            loads.append(load())
        rows["text"] = os.path.getsize(f"{stem}.tna")
        if not filecmp.cmp(f"{stem}.tnc", f"{stem}.whole.tnc", shallow=False):
            sys.exit(f"tnc and tnc1 with tnasm wrote different programs from {stem}.tn")
        if "reader+writer" in programs and not filecmp.cmp(f"{stem}.tna", f"{stem}.tna.again", shallow=False):
            sys.exit(f"text_pass did not write {stem}.tna back byte for byte")
        results[size] = rows
    return results, loads


def per_byte(row):
    times, _, size = row
    return min(times) / size


def verdict(ok):
    return "met" if ok else "NOT met"


def report(workload, results, loads, runs, large_runs):
    sizes = sorted(results)
    counts = sorted({large_runs if s >= LARGE else runs for s in sizes})
    print(f"### {workload} (load average {min(loads):.1f} to {max(loads):.1f} on {os.cpu_count()} processors; "
          f"{' or '.join(map(str, counts))} rounds)")
    print()
    print("| source | program | least cpu ms | median cpu ms | MB/s (least) | time per byte / luac | "
          "peak MiB | peak bytes per source byte |")
    print("|---|---|---|---|---|---|---|---|")
    for size in sizes:
        rows = results[size]
        luac = per_byte(rows["luac5.4"])
        for p in COMPILERS:
            times, peaks, bytes_ = rows[p]
            print(f"| {label(size)} | {p} | {min(times) * 1e3:.0f} | {statistics.median(times) * 1e3:.0f} | "
                  f"{bytes_ / min(times) / 1e6:.1f} | {per_byte(rows[p]) / luac:.2f} | "
                  f"{max(peaks) / MIB:.1f} | {max(peaks) / bytes_:.1f} |")
    print()
    print("| source | assembly text bytes per source byte | tnc1 source bytes | luac5.4 source bytes |")
    print("|---|---|---|---|")
    for size in sizes:
        rows = results[size]
        print(f"| {label(size)} | {rows['text'] / rows['tnc1'][2]:.2f} | {rows['tnc1'][2]} | {rows['luac5.4'][2]} |")
    print()


def goals(workload, results):
    """Prints each goal with its figures; returns the lines."""
    sizes = sorted(results)
    lines = []
    for size in [s for s in sizes if s >= GOAL_SIZE]:
        rows = results[size]
        luac = per_byte(rows["luac5.4"])
        tnc, limit = per_byte(rows["tnc"]) / luac, TNC_TIMES_LUAC.get(workload, 1.0)
        lines.append(f"{workload} {label(size)}: tnc at most {limit:g}x luac's time per byte: "
                     f"{verdict(tnc <= limit)} ({tnc:.2f} times luac's)")
        speed = luac / per_byte(rows["tnc1"])
        lines.append(f"{workload} {label(size)}: tnc1 at least {TNC1_SPEEDUP}x luac's bytes per second: "
                     f"{verdict(speed >= TNC1_SPEEDUP)} ({speed:.2f}x)")
        for p, limit in MEMORY.items():
            peak = max(rows[p][1]) / rows[p][2]
            lines.append(f"{workload} {label(size)}: {p} peak memory at most {limit:g} bytes per source byte: "
                         f"{verdict(peak <= limit)} ({peak:.1f})")
    if len(sizes) > 1:
        small, large = sizes[0], sizes[-1]
        for p in COMPILERS[:3]:
            growth = per_byte(results[large][p]) / per_byte(results[small][p])
            lines.append(f"{workload}: {p} time per byte at {label(large)} within {LINEARITY}x of "
                         f"{label(small)}: {verdict(growth <= LINEARITY)} ({growth:.2f}x)")
    return lines


def passes(workload, results):
    """The floor and the least reader and writer of the assembly text, beside luac."""
    print(f"### {workload}: the floor and the assembly text (least cpu ms; per source byte against luac)")
    print()
    print("| source | luac5.4 | floor (copy the source) | read the assembly text | write it | "
          "read and write, against luac | tnc1 + tnasm, against luac |")
    print("|---|---|---|---|---|---|---|")
    for size in sorted(results):
        rows = results[size]
        luac = per_byte(rows["luac5.4"])
        read = min(rows["reader"][0])
        both = min(rows["reader+writer"][0])
        pair = (min(rows["tnc1"][0]) + min(rows["tnasm"][0])) / rows["tnc1"][2]
        print(f"| {label(size)} | {min(rows['luac5.4'][0]) * 1e3:.0f} | {min(rows['floor'][0]) * 1e3:.0f} "
              f"({per_byte(rows['floor']) / luac:.2f}) | {read * 1e3:.0f} | {(both - read) * 1e3:.0f} | "
              f"{both / rows['tnc1'][2] / luac:.2f} | {pair / luac:.2f} |")
    print()


def main():
    env = os.environ
    sizes = [int(s) for s in env["SIZES"].split()]
    workloads = env["WORKLOADS"].split()
    runs, large_runs = int(env["RUNS"]), int(env["LARGE_RUNS"])
    text_pass = env.get("TEXT_PASS", "")
    programs = COMPILERS + (PASSES if text_pass else [])
    os.chdir(env["WORK"])
    checks = []
    for workload in workloads:
        results, loads = measure(workload, sizes, programs, env["BIN"], text_pass, runs, large_runs)
        report(workload, results, loads, runs, large_runs)
        if text_pass:
            passes(workload, results)
        checks += goals(workload, results)
        sys.stdout.flush()
    print("### Goals")
    print()
    for line in checks:
        print(f"- {line}")


if __name__ == "__main__":
    main()
