#!/usr/bin/env python3
"""Prints the engine's figures against their limits from one run of bench_engine (its JSON output):
each ratio is program time / limit time, both measured in that run (the fastest repetition of
each). Figures of one thread use the processor time of the measuring thread, so that other load
on a shared machine disturbs them less; figures of all cores use the elapsed time. A figure whose
benchmarks the run lacks (a filtered run) is left out; with --complete that fails instead.

Usage: bench_ratios.py [--complete] BENCH_ENGINE_JSON"""
import json
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def main(path, complete=False):
    with open(path) as f:
        data = json.load(f)
    best = {}
    best_cpu = {}
    extra = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b["name"].replace("/real_time", "").split("/iterations:")[0]
        seconds = b["real_time"] * UNIT[b["time_unit"]]
        cpu = b["cpu_time"] * UNIT[b["time_unit"]]
        if name not in best or seconds < best[name]:
            best[name] = seconds
            extra[name] = b
        if name not in best_cpu or cpu < best_cpu[name]:
            best_cpu[name] = cpu

    def t(name):
        # One thread (last argument 1, or a limit): processor time; all cores: elapsed time.
        if name.endswith("/0") or name.startswith("ComputeAssignment"):
            return best.get(name)
        return best_cpu.get(name)

    rows = []
    missing = []

    def ratio(label, program, limit, scale=1.0, limit_label="limit"):
        p, l = t(program), t(limit)
        if p is None or l is None:
            missing.append(label)
            return
        rows.append((label, p * scale, l, p * scale / l, limit_label))

    ratio("Gain matrix 200 x 5000, terrain, 1 thread", "GainMatrix/200/5000/1/1",
          "TerrainWalkLimit/200/5000", limit_label="row-major walk")
    for size in ("200/5000", "1000/20000"):
        ratio(f"Power-control iteration {size.replace('/', ' x ')}, 1 thread",
              f"PowerControlIteration/{size}/1/1", f"GainRatioPass/{size}", 0.1,
              "pass over G and ul/G")
    print(f"{'figure':<50} {'program [ms]':>13} {'limit [ms]':>11} {'ratio':>7}  limit")
    for label, p, l, r, what in rows:
        print(f"{label:<50} {p * 1e3:13.3f} {l * 1e3:11.3f} {r:7.2f}  {what}")
    # Speed-ups: elapsed time on one thread / elapsed time on all cores.
    for label, name in (("Gain matrix 200 x 5000, terrain", "GainMatrix/200/5000/1"),
                        ("Power-control iteration 1000 x 20000", "PowerControlIteration/1000/20000/1")):
        one, all_ = best.get(name + "/1"), best.get(name + "/0")
        if one and all_:
            print(f"{label + ', speed-up on all cores':<50} {one / all_:33.2f}")
        else:
            missing.append(label + ", speed-up on all cores")
    ca = "ComputeAssignment/500/20000"
    if ca in best:
        peak = extra[ca].get("peak bytes/link", float("nan"))
        print(f"{'Compute Assignment 500 x 20000, no terrain':<50} {best[ca] * 1e3:13.3f} ms,"
              f" peak {peak:.2f} bytes per link")
    else:
        missing.append("Compute Assignment 500 x 20000, no terrain")
    if complete and missing:
        print("missing from the run: " + "; ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    complete = "--complete" in args
    if complete:
        args.remove("--complete")
    if len(args) != 1:
        sys.exit(__doc__)
    sys.exit(main(args[0], complete))
