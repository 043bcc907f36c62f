#!/usr/bin/env python3
"""Turns the benchmarks' and measurements' JSON into the table of measured figures.

    bench/figures.py --benchmarks FILE... --drive FILE --window FILE --sound FILE --machine TEXT
                     [--online FILE] [--figures FILE] [--readme FILE]

--benchmarks is Google Benchmark's JSON of one or more runs of the benchmark program (each with
repetitions), --drive that of the drive benchmark (bench/drive_bench), --online that of the
online lookup's benchmark (bench/online_bench), --window and --sound the
--json output of bench/measure-window and bench/measure-sound. The table goes to standard output;
with --figures it also replaces the text between the figure markers of FILE (docs/figures.md), and
with --readme the text between the headline markers of FILE with the headline rows. Standard
library only.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import textwrap

BEGIN_MARKER = "<!-- figures:begin -->"
END_MARKER = "<!-- figures:end -->"
HEADLINE_BEGIN = "<!-- headline:begin -->"
HEADLINE_END = "<!-- headline:end -->"

# The rows the README shows, by the beginning of what they measure.
HEADLINE_ROWS = (
    "a status refresh that changes nothing",
    "start-up to the first painted window, against a Qt 6 Widgets window of stock widgets",
    "CPU while idle with a stopped disc",
    "on PipeWire: CPU per second of playback as users run it",
    "on PipeWire: from \"play\" to the first sample heard",
    "on PipeWire: from the server answering again",
    "underruns over",
)

# A status refresh runs twice a second on the window's thread.
MAX_REFRESH_US = 20.0
# De-emphasis runs on the sink's reader thread: for a second of audio, 0.1 % of a core at most.
MAX_DEEMPHASIS_US_PER_SECOND = 1000.0

MICROSECONDS_PER = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}

BENCH = "build-bench/bench/cdplayer_bench"
DRIVE_BENCH = "build-bench/bench/drive_bench"

ONLINE_BENCH = "build-bench/bench/online_bench"
# The refresh while a title lookup waits on the network, at its slowest; titles on the bus after
# the service's answer, at the slowest.
MAX_REFRESH_DURING_LOOKUP_MS = 1.0
MAX_TITLES_AFTER_ANSWER_MS = 50.0

# What a command may cost its caller on a drive that spins up or answers late.
MAX_STATUS_WHILE_SPINNING_US = 1000.0
MAX_OPEN_OR_CLOSE_US = 20000.0

SERVER_NAMES = {"pulseaudio": ("PulseAudio", "pulse"), "pipewire": ("PipeWire", "pipewire")}
OUTPUT_NAMES = {"dummy": "SDL's dummy driver", "pulseaudio": "PulseAudio", "pipewire": "PipeWire"}

# Playback against its floor and its lean peer, in the steady state.
MAX_STEADY_CPU_OVER_BARE = 1.2
MAX_STEADY_CPU_OVER_LEAN_MPV = 1.0
# Play to the first sample, from the click, on every play.
MAX_CLICK_FIRST_SAMPLE_MS = 25.0


class FiguresError(Exception):
    """Input that cannot give a figure: a missing benchmark, a failed run, no markers."""


def benchmark_times_us(reports, run_name):
    """One benchmark over several runs of the benchmark program, in µs of real time: the median
    of every repetition of every run, and the lowest and highest median of one run. Runs of the
    same program differ more than repetitions within a run do."""
    medians, repetitions = [], []
    for report in reports:
        runs = [b for b in report.get("benchmarks", []) if b.get("run_name") == run_name]
        if not runs:
            raise FiguresError(f"benchmark {run_name} is missing from a report")
        failed = [b for b in runs if b.get("error_occurred")]
        if failed:
            raise FiguresError(f"benchmark {run_name} failed: "
                               f"{failed[0].get('error_message', '')}")
        times = [microseconds(b, run_name) for b in runs if b.get("run_type") == "iteration"]
        if not times:
            raise FiguresError(f"benchmark {run_name} has no repetitions in a report")
        repetitions += times
        medians.append(statistics.median(times))
    if not medians:
        raise FiguresError("no benchmark report")
    return statistics.median(repetitions), min(medians), max(medians)


def microseconds(entry, run_name):
    unit = entry.get("time_unit", "ns")
    if unit not in MICROSECONDS_PER:
        raise FiguresError(f"benchmark {run_name} has the unknown time unit {unit}")
    return entry["real_time"] * MICROSECONDS_PER[unit]


def verdict(met):
    return "met" if met else "**missed**"


def judged(entry):
    """The verdict a measurement script gave, as the table shows it."""
    if entry.get("verdict") not in ("met", "MISSED"):
        raise FiguresError(f"a measurement has no verdict: {entry}")
    return verdict(entry["verdict"] == "met")


def us_text(value):
    return f"{value:.2f}" if value < 1 else f"{value:.1f}"


def benchmark_rows(reports):
    rows = []

    def timed(name, what, limit_us=None):
        median, low, high = benchmark_times_us(reports, name)
        figure = f"{us_text(median)} µs ({us_text(low)} to {us_text(high)})"
        target = "" if limit_us is None else f"under {limit_us:g} µs"
        met = "" if limit_us is None else verdict(median < limit_us)
        rerun = f"`{BENCH} --benchmark_filter='^{name}$'`"
        rows.append((what, figure, target, met, rerun))

    timed("PositionRead", "`MciCDPlayer::Position` (read) through the real runtime and driver, "
          "in-memory disc")
    timed("StopCD", "`MciCDPlayer::StopCD` (five commands)")
    timed("PlayThenStopCD", "`PlayCD` followed by `StopCD`")
    timed("RefreshStatusUnchanged",
          "a status refresh that changes nothing (mode, presence, position)", MAX_REFRESH_US)
    plain, _, _ = benchmark_times_us(reports, "BM_SdlCallbackCopy/muted:0")
    muted, _, _ = benchmark_times_us(reports, "BM_SdlCallbackCopy/muted:1")
    rows.append(("SDL audio callback, one 1024-frame buffer (23 ms of sound)",
                 f"{us_text(plain)} µs, {us_text(muted)} µs with one channel muted", "", "",
                 f"`{BENCH} --benchmark_filter=SdlCallback`"))
    timed("BM_DeemphasisOneSecond", "de-emphasis of one second of audio (44,100 stereo frames)",
          MAX_DEEMPHASIS_US_PER_SECOND)
    read, _, _ = benchmark_times_us(reports, "BM_DiscPcmOneSecond/flagged:0")
    deemphasised, _, _ = benchmark_times_us(reports, "BM_DiscPcmOneSecond/flagged:1")
    rows.append(("reading one second of a disc's audio for the sink (in-memory disc)",
                 f"{us_text(read)} µs, {us_text(deemphasised)} µs for a track flagged with "
                 "pre-emphasis", "", "", f"`{BENCH} --benchmark_filter=DiscPcm`"))
    return rows


def ms_text(us):
    return f"{us / 1000:g} ms" if us % 1000 == 0 else f"{us / 1000:.1f} ms"


def drive_rows(report):
    """The runtime on the virtual CD drive: what a command costs while the drive spins up or
    answers two seconds late."""
    rows = []

    def timed(name, what, limit_us, unit_us, unit):
        times = benchmark_times_us([report], name)
        median, low, high = (f"{us / unit_us:.2f}" if us < unit_us else f"{us / unit_us:.1f}"
                             for us in times)
        rows.append((what, f"{median} {unit} ({low} to {high})", f"under {ms_text(limit_us)}",
                     verdict(times[0] < limit_us),
                     f"`{DRIVE_BENCH} --benchmark_filter='{name.split('/')[0]}'`"))

    timed("StatusModeWhileSpinningUp",
          "`status cd mode` on a drive that spins up (the virtual drive at /dev/sr0)",
          MAX_STATUS_WHILE_SPINNING_US, 1, "µs")
    for item, words in (("MediaPresent", "media present"), ("Ready", "ready")):
        timed(f"StatusWhileSpinningUp/{item}",
              f"`status cd {words}` on a drive that spins up",
              MAX_STATUS_WHILE_SPINNING_US, 1, "µs")
    for command in ("Open", "Close"):
        timed(f"OpenOrCloseOnASlowDrive/{command}/iterations:10/manual_time",
              f"`{command.lower()}` on a drive whose every answer comes 2 s late",
              MAX_OPEN_OR_CLOSE_US, 1000, "ms")
    return rows


def counter_values(report, run_name, counter):
    """A counter of every repetition of one benchmark."""
    runs = [b for b in report.get("benchmarks", [])
            if b.get("run_name") == run_name and b.get("run_type") == "iteration"]
    if not runs:
        raise FiguresError(f"benchmark {run_name} is missing from a report")
    if any(b.get("error_occurred") for b in runs):
        raise FiguresError(f"benchmark {run_name} failed")
    return [b[counter] for b in runs]


def online_rows(report):
    """The window while a title lookup runs: the refresh never waits on the network (judged on
    its 99.9th percentile, as the slowest of a run of hundreds of thousands is the machine's,
    shown beside the same with the lookup off), and titles reach the bus soon after the answer
    (judged on the slowest)."""
    rows = []
    refresh = "RefreshDuringLookup/in_flight/min_time:2.000/manual_time"
    offline = "RefreshDuringLookup/offline/min_time:2.000/manual_time"
    typical = max(counter_values(report, refresh, "p999_ms"))
    slowest = max(counter_values(report, refresh, "max_ms"))
    slowest_offline = max(counter_values(report, offline, "max_ms"))
    in_flight = counter_values(report, refresh, "in_flight")
    over = sum(counter_values(report, refresh, "over_1ms"))
    refreshes = sum(counter_values(report, refresh, "iterations"))
    median, _, _ = benchmark_times_us([report], refresh)
    rows.append(("a status refresh while a title lookup waits on a server answering after 5 s",
                 f"{us_text(median)} µs; 99.9 % under {typical:.2f} ms; the slowest "
                 f"{slowest:.2f} ms, {over:.0f} of {refreshes:,} over 1 ms "
                 f"({slowest_offline:.2f} ms with the lookup off)",
                 f"under {MAX_REFRESH_DURING_LOOKUP_MS:g} ms",
                 verdict(typical < MAX_REFRESH_DURING_LOOKUP_MS and min(in_flight) == 1),
                 f"`{ONLINE_BENCH} --benchmark_filter=RefreshDuringLookup`"))
    for name, what in (("TitlesOnTheBusAfterAnswer",
                        "from the title service's answer to the titles in Metadata"),
                       ("CoverOnTheBusAfterAnswer",
                        "from the cover archive's answer to the cover as mpris:artUrl")):
        run_name = f"{name}/iterations:50/manual_time"
        median, _, _ = benchmark_times_us([report], run_name)
        slowest = max(counter_values(report, run_name, "max_ms"))
        rows.append((f"{what} (the local fixture)",
                     f"{median / 1000:.1f} ms, the slowest {slowest:.1f} ms",
                     f"under {MAX_TITLES_AFTER_ANSWER_MS:g} ms",
                     verdict(slowest < MAX_TITLES_AFTER_ANSWER_MS),
                     f"`{ONLINE_BENCH} --benchmark_filter={name}`"))
    return rows


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def window_rows(window):
    rerun = "`bench/measure-window build-bench`"
    startup, memory = window["startup_ms"], window["vmhwm_kb"]
    idle = window["idle_cpu_percent"]
    text, complete = window["text_startup_ms"], window["complete_ms"]
    return [
        (f"start-up to the first painted window, against a minimal Qt 6 Widgets window "
         f"(median of {window['runs']} runs each)",
         f"{startup['player']:.1f} ms against {startup['minimal']:.1f} ms: "
         f"{startup['ratio']:.2f}x", f"at most {startup['max_ratio']:g}x", judged(startup), rerun),
        ("peak memory, against the same window",
         f"{mib(memory['player'])} against {mib(memory['minimal'])}: {memory['ratio']:.2f}x",
         f"at most {memory['max_ratio']:g}x", judged(memory), "same"),
        ("start-up to the first painted window, against a Qt 6 Widgets window of stock widgets "
         "with the same text and buttons",
         f"{text['player']:.1f} ms against {text['text']:.1f} ms: {text['ratio']:.2f}x",
         f"at most {text['max_ratio']:g}x", judged(text), "same"),
        ("start-up until the banner is shown too, against the same window",
         f"{complete['player']:.1f} ms against {complete['text']:.1f} ms: "
         f"{complete['ratio']:.2f}x", "", "", "same"),
        (f"CPU while idle with a stopped disc, over {window['idle_seconds']} s under Xvfb",
         f"{idle['player']:.3f} % of a core, {window['idle_wakeups_per_s']:.0f} wake-ups a second",
         f"under {idle['max']:g} %", judged(idle), "same"),
    ]


def duration_text(seconds):
    seconds = int(seconds)
    if seconds % 60 == 0 and seconds >= 120:
        return f"{seconds // 60} minutes"
    return f"{seconds} s"


def sound_rows(sound):
    rerun = "`bench/measure-sound --build build-bench`"
    cpu, memory = sound["cpu_s_per_s"], sound["peak_kib"]
    first, stress = sound["first_sample_ms"], sound["stress"]
    return [
        (f"CPU per second of playback, against mpv playing the same audio to its null output "
         f"(over {duration_text(sound['seconds'])}; whole processes, start-up included, mpv "
         f"--no-config)",
         f"{cpu['ours']:.4f} s against {cpu['mpv']:.4f} s: {cpu['ratio']:.2f}x",
         f"at most {cpu['max_ratio']:g}x", judged(cpu), rerun),
        ("peak memory while playing, against mpv",
         f"{mib(memory['ours'])} against {mib(memory['mpv'])}: {memory['ratio']:.2f}x", "", "",
         "same"),
        ("from \"play\" to the first sample handed to the sound device",
         f"{first['median']:.1f} ms median, {first['max']:.1f} ms at most ({first['plays']} plays)",
         f"under {first['limit']:g} ms, every play", judged(first), "same"),
        (f"underruns over {duration_text(stress['seconds'])} of playback with every core loaded "
         f"by stress-ng",
         f"{stress['underruns']} in {stress['callbacks']:,} buffers",
         "none" if stress["max_underruns"] == 0 else f"at most {stress['max_underruns']}",
         judged(stress), "same"),
    ]


def server_rows(sound):
    """The same playback on private PulseAudio and PipeWire servers, each against mpv on the same
    server."""
    rows = []
    for name, server in sound.get("servers", {}).items():
        label, mpv_output = SERVER_NAMES.get(name, (name, name))
        cpu, memory = server["cpu_s_per_s"], server["peak_kib"]
        first, stress = server["first_sample_ms"], server["stress"]
        rerun = "`bench/measure-sound --build build-bench`"
        rows += [
            (f"on {label}: CPU per second of playback, against mpv --ao={mpv_output} "
             f"(over {duration_text(sound['seconds'])}; whole processes, start-up included)",
             f"{cpu['ours']:.4f} s against {cpu['mpv']:.4f} s: {cpu['ratio']:.2f}x",
             f"at most {cpu['max_ratio']:g}x", judged(cpu), rerun),
            (f"on {label}: peak memory while playing, against mpv",
             f"{mib(memory['ours'])} against {mib(memory['mpv'])}: {memory['ratio']:.2f}x", "",
             "", "same"),
            (f"on {label}: from \"play\" to the first sample heard ({first['plays']} plays on an "
             f"open device)",
             f"{first['median']:.1f} ms median, {first['max']:.1f} ms at most",
             f"under {first['limit']:g} ms, every play", judged(first), "same"),
            (f"on {label}: the same for the play that opens the sound device",
             f"{first['opening']:.1f} ms", f"under {first['limit']:g} ms",
             verdict(first["opening"] < first["limit"]), "same"),
        ]
        rows += desktop_rows(label, server)
        controls = server["controls_ms"]
        limit = max(c["limit"] for c in controls.values())
        rows.append((f"on {label}: how long pause, stop, seek, play and close keep their caller "
                     f"(median / worst of {controls['pause']['rounds']})",
                     ", ".join(f"{c} {controls[c]['median']:.2f} / {controls[c]['max']:.2f} ms"
                               for c in ("pause", "stop", "seek", "play", "close")),
                     f"under {limit:g} ms", verdict(all(c["verdict"] == "met"
                                                        for c in controls.values())), "same"))
        rows.append((f"on {label}: underruns over {duration_text(stress['seconds'])} of playback "
                     f"with every core loaded by stress-ng",
                     f"{stress['underruns']} in {stress['callbacks']:,} buffers",
                     "none" if stress["max_underruns"] == 0
                     else f"at most {stress['max_underruns']}", judged(stress), "same"))
    return rows


def desktop_rows(label, server):
    """A server as users have it: the player with SDL_AUDIODRIVER unset, the server's own CPU
    counted; the server killed mid-play and started again; a new client on its idle sink."""
    rows = []
    desktop = server.get("desktop_cpu_s_per_s")
    if desktop:
        runs = desktop["runs"]
        def spent(run):
            return (f"{runs[run]['own'] * 1000:.2f} + {runs[run]['servers'] * 1000:.2f} = "
                    f"{runs[run]['total'] * 1000:.2f} ms")
        theirs = " and ".join(f"--ao={run[4:]} {spent(run)}" for run in runs if run != "ours")
        rows.append((f"on {label}: CPU per second of playback as users run it (SDL_AUDIODRIVER "
                     f"unset), its own + the server's processes', against lean mpv with its own "
                     f"output (whole processes)",
                     f"{spent('ours')} against {theirs}: {desktop['ratio']:.2f}x the leanest",
                     f"at most {desktop['max_ratio']:g}x", judged(desktop), "same"))
    outage = server.get("outage")
    if outage:
        run_on, heard = outage["run_on_ms"], outage["heard_ms"]
        rows += [
            (f"on {label}: the server killed mid-play ({outage['rounds']} times): where the held "
             f"position lies from the last frame the monitor recorded (10 ms recorder)",
             f"{run_on['median']:.1f} ms median, {run_on['worst']:.1f} ms at worst",
             f"within {run_on['limit']:g} ms", judged(run_on), "same"),
            (f"on {label}: from the server answering again to the held frame at its monitor",
             f"{heard['median']:.0f} ms median, {heard['max']:.0f} ms at most",
             f"under {heard['limit']:g} ms", judged(heard), "same"),
        ]
    idle = server.get("idle_first_ms")
    if idle:
        rows.append((f"on {label}: the first sound of a new client on the idle null sink (its "
                     f"monitor recorded at the recorder's default latency), the play that opens "
                     f"the device against pacat from its start (median of {idle['rounds']})",
                     f"{idle['ours']:.0f} ms against {idle['pacat']:.0f} ms", "", "", "same"))
    return rows


def ms_per_s(value):
    return f"{value:.2f} ms"


def times(a, b):
    return f"{a / b:.2f}x" if b else "n/a"


def side_by_side_rows(sound):
    """Playback on each output against the bare libcdio + SDL2 loop and mpv through SDL, lean
    and default, measured one after the other in the same run."""
    rerun = "`bench/measure-sound --build build-bench`"
    rows = []
    played = sound["played_seconds"]
    for kind, runs in sound["side_by_side"].items():
        label = OUTPUT_NAMES.get(kind, kind)
        ours, window, bare = runs["mcish"], runs["window"], runs["bare"]
        lean, default = runs["mpv_lean"], runs["mpv_default"]
        steady_s = ours["steady_seconds"]
        over_bare = ours["steady_cpu_ms_per_s"] / bare["steady_cpu_ms_per_s"]
        over_lean = ours["steady_cpu_ms_per_s"] / lean["steady_cpu_ms_per_s"]
        rows += [
            (f"on {label}: CPU per second of playback in the steady state (threads' run time "
             f"over {steady_s:.0f} s after the warm-up), ours (mcish) against the bare libcdio + "
             f"SDL2 loop and lean mpv (--ao=sdl)",
             f"{ms_per_s(ours['steady_cpu_ms_per_s'])} against "
             f"{ms_per_s(bare['steady_cpu_ms_per_s'])} and "
             f"{ms_per_s(lean['steady_cpu_ms_per_s'])}: {over_bare:.2f}x the bare loop, "
             f"{over_lean:.2f}x lean mpv",
             f"at most {MAX_STEADY_CPU_OVER_BARE:g}x the bare loop, below lean mpv",
             verdict(over_bare <= MAX_STEADY_CPU_OVER_BARE
                     and over_lean < MAX_STEADY_CPU_OVER_LEAN_MPV), rerun),
            (f"on {label}: the same for the window (played by a click) and for mpv in its "
             f"default set-up",
             f"window {ms_per_s(window['steady_cpu_ms_per_s'])}: "
             f"{times(window['steady_cpu_ms_per_s'], ours['steady_cpu_ms_per_s'])} mcish, "
             f"{times(window['steady_cpu_ms_per_s'], bare['steady_cpu_ms_per_s'])} the bare "
             f"loop; default mpv {ms_per_s(default['steady_cpu_ms_per_s'])}", "", "", "same"),
            (f"on {label}: CPU per second played, whole processes from spawn to end (start-up "
             f"included, {played:g} s played), mcish against the bare loop, lean and default mpv",
             f"{ms_per_s(ours['whole_cpu_ms_per_s'])} against "
             f"{ms_per_s(bare['whole_cpu_ms_per_s'])}, "
             f"{ms_per_s(lean['whole_cpu_ms_per_s'])} and "
             f"{ms_per_s(default['whole_cpu_ms_per_s'])}: "
             f"{times(ours['whole_cpu_ms_per_s'], bare['whole_cpu_ms_per_s'])} the bare loop, "
             f"{times(ours['whole_cpu_ms_per_s'], lean['whole_cpu_ms_per_s'])} lean mpv",
             "", "", "same"),
            (f"on {label}: wake-ups per second while playing (context switches of every thread, "
             f"same window), mcish and the window against the bare loop and lean mpv",
             f"{ours['wakeups_per_s']:.1f} and {window['wakeups_per_s']:.1f} against "
             f"{bare['wakeups_per_s']:.1f} and {lean['wakeups_per_s']:.1f}: mcish "
             f"{times(ours['wakeups_per_s'], bare['wakeups_per_s'])} the bare loop, "
             f"{times(ours['wakeups_per_s'], lean['wakeups_per_s'])} lean mpv", "", "", "same"),
        ]
        if kind != "dummy":
            sizes = [("1024", bare)] + list(sound["bare_loop_buffers"][kind].items())
            rows.append((
                f"on {label}: the bare loop's steady CPU and wake-ups per second by device "
                f"buffer (1024 frames is its default and ours; a play on an open device waits "
                f"for the next buffer)",
                "; ".join(f"{frames} frames {ms_per_s(run['steady_cpu_ms_per_s'])}, "
                          f"{run['wakeups_per_s']:.0f}/s" for frames, run in sizes),
                "", "", "same"))
    first = sound["first_sample_disk"]
    click = first["window"]
    later_plays = click["plays"] - 1
    rows += [
        ("from a click on the window's Play button (synthetic, XTEST on Xvfb) to the first "
         "sample in the file of SDL's disk driver, the first play of the process",
         f"{click['first_ms']:.1f} ms", f"under {MAX_CLICK_FIRST_SAMPLE_MS:g} ms",
         verdict(click["first_ms"] < MAX_CLICK_FIRST_SAMPLE_MS), rerun),
        (f"the same, later plays of the same process (after Stop; {later_plays} plays)",
         f"{click['later_median_ms']:.1f} ms median, {click['later_max_ms']:.1f} ms at most",
         f"under {MAX_CLICK_FIRST_SAMPLE_MS:g} ms, every play",
         verdict(click["later_max_ms"] < MAX_CLICK_FIRST_SAMPLE_MS), "same"),
    ]
    for program, what in (("mcish", "from the \"play\" line written to mcish"),
                          ("mpv_lean", "lean mpv (--ao=sdl), from its unpause")):
        peer = first[program]
        rows.append((f"{what} to the first sample in the same file: the first play of the "
                     f"process; later plays ({peer['plays'] - 1})",
                     f"{peer['first_ms']:.1f} ms; {peer['later_median_ms']:.1f} ms median, "
                     f"{peer['later_max_ms']:.1f} ms at most", "", "", "same"))
    for kind in sound["side_by_side"]:
        if kind == "dummy":
            continue
        monitor = sound["first_sample_monitor"][kind]
        rows.append((
            f"on {OUTPUT_NAMES.get(kind, kind)}: play to the first sample at the null sink's "
            f"monitor (parec), the server's own latency included: from the click on Play, the "
            f"\"play\" line to mcish and lean mpv's unpause; first play of the process; later "
            f"plays ({monitor['window']['plays'] - 1} each) median / worst",
            "; ".join(f"{who} {run['first_ms']:.1f} ms; {run['later_median_ms']:.1f} / "
                      f"{run['later_max_ms']:.1f} ms"
                      for who, run in (("click", monitor["window"]), ("mcish", monitor["mcish"]),
                                       ("lean mpv", monitor["mpv_lean"]))),
            "", "", "same"))
    return rows


def all_rows(reports, window, sound, drive=None, online=None):
    try:
        rows = benchmark_rows(reports)
        if drive is not None:
            rows += drive_rows(drive)
        if online is not None:
            rows += online_rows(online)
        rows += window_rows(window)
        rows += sound_rows(sound)
        rows += server_rows(sound)
        rows += side_by_side_rows(sound)
    except KeyError as missing:
        raise FiguresError(f"a measurement lacks the figure {missing}") from None
    return rows


def table(reports, window, sound, machine, drive=None, online=None):
    repetitions = max((b.get("repetitions", 1) for report in reports
                       for b in report.get("benchmarks", [])), default=0)
    lines = ["| what | figure | target | met | how to rerun |", "|---|---|---|---|---|"]
    lines += ["| " + " | ".join(row) + " |"
              for row in all_rows(reports, window, sound, drive, online)]
    note = (f"Microbenchmarks: real time, the median of {repetitions} repetitions in each of "
            f"{len(reports)} runs of `cdplayer_bench`; in brackets the lowest and highest median "
            f"of one run. {machine}")
    lines += ["", textwrap.fill(note, width=100, break_long_words=False, break_on_hyphens=False)]
    return "\n".join(lines)


def headline(reports, window, sound, drive=None, online=None):
    """The README's few rows, in the order of HEADLINE_ROWS, without the rerun column."""
    rows = all_rows(reports, window, sound, drive, online)
    lines = ["| what | figure | target | met |", "|---|---|---|---|"]
    for start in HEADLINE_ROWS:
        lines += ["| " + " | ".join(row[:4]) + " |" for row in rows if row[0].startswith(start)]
    return "\n".join(lines)


def replace_between_markers(text, content, begin_marker=BEGIN_MARKER, end_marker=END_MARKER):
    """TEXT with everything between the two markers replaced by CONTENT."""
    if text.count(begin_marker) != 1 or text.count(end_marker) != 1:
        raise FiguresError(f"the file needs exactly one {begin_marker} and one {end_marker}")
    begin = text.index(begin_marker) + len(begin_marker)
    end = text.index(end_marker)
    if end < begin:
        raise FiguresError(f"{end_marker} comes before {begin_marker} in the file")
    return text[:begin] + "\n" + content.strip("\n") + "\n" + text[end:]


def write_between_markers(path, content, begin_marker=BEGIN_MARKER, end_marker=END_MARKER):
    with open(path, encoding="utf-8") as readme:
        text = readme.read()
    updated = replace_between_markers(text, content, begin_marker, end_marker)
    folder = os.path.dirname(os.path.abspath(path))
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=folder, delete=False) as out:
        out.write(updated)
    os.chmod(out.name, os.stat(path).st_mode & 0o777)
    os.replace(out.name, path)


def load(path):
    try:
        with open(path, encoding="utf-8") as source:
            return json.load(source)
    except (OSError, json.JSONDecodeError) as error:
        raise FiguresError(f"cannot read {path}: {error}") from None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--benchmarks", required=True, nargs="+")
    parser.add_argument("--drive", required=True)
    parser.add_argument("--online")
    parser.add_argument("--window", required=True)
    parser.add_argument("--sound", required=True)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--figures")
    parser.add_argument("--readme")
    options = parser.parse_args(argv)
    try:
        reports, window = [load(path) for path in options.benchmarks], load(options.window)
        sound, drive = load(options.sound), load(options.drive)
        online = load(options.online) if options.online else None
        content = table(reports, window, sound, options.machine, drive, online)
        print(content)
        # Both are made before either file is written: a failure leaves both as they were.
        headline_rows = headline(reports, window, sound, drive, online)
        if options.figures:
            write_between_markers(options.figures, content)
        if options.readme:
            write_between_markers(options.readme, headline_rows, HEADLINE_BEGIN, HEADLINE_END)
    except FiguresError as error:
        print(f"figures: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
