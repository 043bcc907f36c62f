#!/usr/bin/env python3
"""The side-by-side playback figures of bench/measure-sound, from bench/process_probe's output.

    bench/playback.py --work DIR --played SECONDS --outputs KIND... --json FILE
                      [--larger-buffers FRAMES...]

DIR holds the probe's output of each run: steady.KIND.PROGRAM for the playback on an output
(PROGRAM one of PROGRAMS), first.PROGRAM for play to first sample on SDL's disk driver and
first.KIND.PROGRAM for play to first sample at the monitor of a sound server's sink (every KIND
but dummy; PROGRAM one of FIRST_SAMPLE_PROGRAMS); with --larger-buffers, steady.KIND.bare_FRAMES
for the bare loop with device buffers of FRAMES on every KIND but dummy. The
programs that end by themselves played SECONDS of sound. The figures go to FILE as JSON and a
summary to standard output. Standard library only.
"""

import argparse
import json
import os
import statistics
import sys

# What each run is, in the order the figures show them.
PROGRAMS = {
    "mcish": "ours (mcish)",
    "window": "ours (the window)",
    "bare": "bare loop",
    "mpv_lean": "mpv, lean",
    "mpv_default": "mpv, default",
}
FIRST_SAMPLE_PROGRAMS = {
    "window": "ours, from the click on Play",
    "mcish": "ours, from the \"play\" line to mcish",
    "mpv_lean": "lean mpv, from its unpause",
}


class ProbeError(Exception):
    """A run whose output lacks a figure, or that reported an error."""


def parse_probe(text, source="probe output"):
    """The "key value" lines of process_probe as a dict of strings; an "error" line raises."""
    values = {}
    for line in text.splitlines():
        key, _, value = line.strip().partition(" ")
        if not key:
            continue
        if key == "error":
            raise ProbeError(f"{source}: {value}")
        values[key] = value
    return values


def number(values, key, source):
    try:
        return float(values[key])
    except KeyError:
        raise ProbeError(f"{source} has no {key}") from None
    except ValueError:
        raise ProbeError(f"{source}: {key} is not a number: {values[key]}") from None


def thread_wakeups(values):
    """Wake-ups per second while playing by thread name, threads of one name added up."""
    by_name = {}
    for key, value in values.items():
        parts = key.split(".")
        if len(parts) == 4 and parts[0] == "playing_thread" and parts[3] == "wakeups_per_s":
            by_name[parts[1]] = by_name.get(parts[1], 0.0) + float(value)
    return by_name


def steady(values, source, played_s=None):
    """A playback run: the steady state's CPU and wake-ups, and the whole process's CPU (from
    spawn to end) per second of the `played_s` it played. A program that the probe ended has no
    whole-process figure."""
    figures = {
        "steady_cpu_ms_per_s": number(values, "playing_cpu_ms_per_s", source),
        "steady_seconds": number(values, "playing_s", source),
        "wakeups_per_s": number(values, "playing_wakeups_per_s", source),
        "thread_wakeups_per_s": thread_wakeups(values),
    }
    if played_s is not None:
        figures["whole_cpu_ms_per_s"] = 1000 * number(values, "cpu_s", source) / played_s
    return figures


def first_samples(values, source):
    """Play to first sample of each play: the first play of the process, and the others."""
    times = []
    while f"first_sample_ms.{len(times) + 1}" in values:
        times.append(number(values, f"first_sample_ms.{len(times) + 1}", source))
    if len(times) < 2:
        raise ProbeError(f"{source} has {len(times)} plays; a first and a later one are needed")
    later = times[1:]
    return {"first_ms": times[0], "later_median_ms": statistics.median(later),
            "later_max_ms": max(later), "plays": len(times)}


def read(path):
    try:
        with open(path, encoding="utf-8") as source:
            return parse_probe(source.read(), os.path.basename(path))
    except OSError as error:
        raise ProbeError(f"cannot read {path}: {error}") from None


def collect(work, outputs, played_s, larger_buffers=()):
    side_by_side = {}
    buffers = {}
    for kind in outputs:
        side_by_side[kind] = {}
        for program in PROGRAMS:
            name = f"steady.{kind}.{program}"
            side_by_side[kind][program] = steady(
                read(os.path.join(work, name)), name, None if program == "window" else played_s)
        if kind != "dummy" and larger_buffers:
            buffers[kind] = {}
            for frames in larger_buffers:
                name = f"steady.{kind}.bare_{frames}"
                buffers[kind][str(frames)] = steady(read(os.path.join(work, name)), name,
                                                    played_s)
    def first_of(prefix):
        return {program: first_samples(read(os.path.join(work, f"{prefix}{program}")),
                                       f"{prefix}{program}")
                for program in FIRST_SAMPLE_PROGRAMS}

    return {"played_seconds": played_s, "side_by_side": side_by_side,
            "bare_loop_buffers": buffers,
            "first_sample_disk": first_of("first."),
            "first_sample_monitor": {kind: first_of(f"first.{kind}.")
                                     for kind in outputs if kind != "dummy"}}


def ratio(a, b):
    return a / b if b else float("nan")


def summary(figures):
    lines = []
    for kind, runs in figures["side_by_side"].items():
        lines += ["", f"On {kind}:",
                  f"{'':22} {'steady ms/s':>12} {'whole ms/s':>11} {'wake-ups/s':>11}  threads"]
        for program, label in PROGRAMS.items():
            run = runs[program]
            whole = run.get("whole_cpu_ms_per_s")
            threads = ", ".join(f"{name} {rate:.1f}"
                                for name, rate in sorted(run["thread_wakeups_per_s"].items()))
            lines.append(f"{label:22} {run['steady_cpu_ms_per_s']:12.3f} "
                         f"{'-' if whole is None else f'{whole:.3f}':>11} "
                         f"{run['wakeups_per_s']:11.1f}  {threads}")
        ours, bare, lean = runs["mcish"], runs["bare"], runs["mpv_lean"]
        lines.append(
            f"ours/bare loop: steady {ratio(ours['steady_cpu_ms_per_s'], bare['steady_cpu_ms_per_s']):.2f}x, "
            f"whole {ratio(ours['whole_cpu_ms_per_s'], bare['whole_cpu_ms_per_s']):.2f}x; "
            f"ours/lean mpv: steady {ratio(ours['steady_cpu_ms_per_s'], lean['steady_cpu_ms_per_s']):.2f}x, "
            f"whole {ratio(ours['whole_cpu_ms_per_s'], lean['whole_cpu_ms_per_s']):.2f}x")
    for kind, runs in figures["bare_loop_buffers"].items():
        lines.append(f"The bare loop on {kind} with larger device buffers: " + ", ".join(
            f"{frames} frames {run['steady_cpu_ms_per_s']:.3f} ms/s, "
            f"{run['wakeups_per_s']:.1f} wake-ups/s" for frames, run in runs.items()))
    firsts = [("on SDL's disk driver", figures["first_sample_disk"])]
    firsts += [(f"at the monitor of {kind}'s sink", runs)
               for kind, runs in figures["first_sample_monitor"].items()]
    for where, runs in firsts:
        lines += ["", f"Play to first sample {where} (ms): first play; later median / worst"]
        for program, label in FIRST_SAMPLE_PROGRAMS.items():
            first = runs[program]
            lines.append(f"{label:40} {first['first_ms']:7.1f}; {first['later_median_ms']:.1f} / "
                         f"{first['later_max_ms']:.1f} ({first['plays'] - 1} later plays)")
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--played", required=True, type=float)
    parser.add_argument("--outputs", required=True, nargs="+")
    parser.add_argument("--json", required=True)
    parser.add_argument("--larger-buffers", nargs="*", type=int, default=[])
    options = parser.parse_args(argv)
    try:
        figures = collect(options.work, options.outputs, options.played, options.larger_buffers)
    except ProbeError as error:
        print(f"playback: {error}", file=sys.stderr)
        return 2
    with open(options.json, "w", encoding="utf-8") as out:
        json.dump(figures, out, indent=2)
        out.write("\n")
    print(summary(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
