"""The README's figure table: reading Google Benchmark's reports, verdicts, and the markers."""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import figures  # noqa: E402

BENCHMARKS = ["PositionRead", "StopCD", "PlayThenStopCD", "RefreshStatusUnchanged",
              "BM_SdlCallbackCopy/muted:0", "BM_SdlCallbackCopy/muted:1",
              "BM_DeemphasisOneSecond", "BM_DiscPcmOneSecond/flagged:0",
              "BM_DiscPcmOneSecond/flagged:1"]


def report(times, unit="ns", aggregates=True):
    """A report in Google Benchmark's shape: TIMES maps a benchmark to its repetitions."""
    entries = []
    for name, repetitions in times.items():
        for index, time in enumerate(repetitions):
            entries.append({"name": name, "run_name": name, "run_type": "iteration",
                            "repetitions": len(repetitions), "repetition_index": index,
                            "real_time": time, "cpu_time": time, "time_unit": unit})
        if aggregates:
            # Aggregates that are not the median must not be taken for one.
            for aggregate, value in (("mean", 1e9), ("stddev", 1e9), ("cv", 0.5)):
                entries.append({"name": f"{name}_{aggregate}", "run_name": name,
                                "run_type": "aggregate", "aggregate_name": aggregate,
                                "repetitions": len(repetitions), "real_time": value,
                                "cpu_time": value, "time_unit": unit})
    return {"context": {}, "benchmarks": entries}


def every_benchmark(ns):
    return report({name: [ns] * 3 for name in BENCHMARKS})


WINDOW = {
    "runs": 10, "idle_seconds": 60, "idle_wakeups_per_s": 4.2,
    "startup_ms": {"minimal": 52.8, "player": 83.7, "ratio": 1.58, "max_ratio": 1.3,
                   "verdict": "MISSED"},
    "vmhwm_kb": {"minimal": 24269, "player": 30310, "ratio": 1.25, "max_ratio": 1.3,
                 "verdict": "met"},
    "idle_cpu_percent": {"player": 0.083, "max": 0.2, "verdict": "met"},
    "text_startup_ms": {"text": 80.2, "player": 83.7, "ratio": 1.04, "max_ratio": 1.1,
                        "verdict": "met"},
    "complete_ms": {"text": 80.4, "player": 85.1, "ratio": 1.06},
}

def playing(steady_ms, wakeups, whole_ms=None):
    run = {"steady_cpu_ms_per_s": steady_ms, "steady_seconds": 20.0, "wakeups_per_s": wakeups,
           "thread_wakeups_per_s": {"SDLAudioP2": 43.1}}
    if whole_ms is not None:
        run["whole_cpu_ms_per_s"] = whole_ms
    return run


def side_by_side(ours_ms, bare_ms=1.5, lean_ms=3.5):
    return {"mcish": playing(ours_ms, 52.5, 4.7), "window": playing(3.3, 60.2),
            "bare": playing(bare_ms, 45.2, 4.1), "mpv_lean": playing(lean_ms, 61.0, 31.9),
            "mpv_default": playing(8.0, 128.2, 35.9)}


def first_sample(first_ms, later_max_ms):
    return {"first_ms": first_ms, "later_median_ms": 20.0, "later_max_ms": later_max_ms,
            "plays": 10}


BUFFERS = {"2048": playing(0.9, 22.4), "4096": playing(0.6, 11.2)}
MONITOR = {"window": first_sample(55.0, 27.0), "mcish": first_sample(50.0, 26.0),
           "mpv_lean": first_sample(30.0, 50.0)}


SOUND = {
    "seconds": 30,
    "played_seconds": 24,
    "side_by_side": {"dummy": side_by_side(2.0)},
    "first_sample_disk": {"window": first_sample(19.8, 24.0), "mcish": first_sample(49.9, 48.1),
                          "mpv_lean": first_sample(22.8, 46.3)},
    "cpu_s_per_s": {"ours": 0.0065, "mpv": 0.0306, "ratio": 0.21, "max_ratio": 0.5,
                    "verdict": "met"},
    "peak_kib": {"ours": 14029, "mpv": 61440, "ratio": 0.23},
    "first_sample_ms": {"median": 23.4, "max": 43.0, "plays": 20, "limit": 50,
                        "verdict": "met"},
    "stress": {"seconds": 300, "callbacks": 12959, "underruns": 0, "max_underruns": 0,
               "verdict": "met"},
}


OPEN, CLOSE = (f"OpenOrCloseOnASlowDrive/{c}/iterations:10/manual_time" for c in ("Open", "Close"))


def drive_report(open_ms):
    """The drive benchmark's report: the status in µs, the open and close in ms."""
    entries = (report({"StatusModeWhileSpinningUp": [0.7, 0.8, 0.75],
                       "StatusWhileSpinningUp/MediaPresent": [0.7, 0.8, 0.75],
                       "StatusWhileSpinningUp/Ready": [0.7, 0.8, 0.75]}, unit="us")["benchmarks"]
               + report({OPEN: [open_ms] * 3, CLOSE: [10.2] * 3}, unit="ms")["benchmarks"])
    return {"context": {}, "benchmarks": entries}


def online_report(refresh_p999_ms, in_flight):
    """The online lookup's benchmark: a refresh of 4 µs, titles 1.4 ms after the answer."""
    refresh = "RefreshDuringLookup/in_flight/min_time:2.000/manual_time"
    offline = "RefreshDuringLookup/offline/min_time:2.000/manual_time"
    titles = "TitlesOnTheBusAfterAnswer/iterations:50/manual_time"
    cover = "CoverOnTheBusAfterAnswer/iterations:50/manual_time"
    entries = report({refresh: [4000] * 3, offline: [3900] * 3, titles: [1.4e6] * 3,
                      cover: [1.4e6] * 3})["benchmarks"]
    for entry in entries:
        if entry["run_type"] != "iteration":
            continue
        if entry["run_name"] == refresh:
            entry.update(max_ms=2.0, p999_ms=refresh_p999_ms, in_flight=in_flight,
                         over_1ms=1, iterations=1_000_000)
        elif entry["run_name"] == offline:
            entry.update(max_ms=1.8, p999_ms=0.01, in_flight=0)
        else:
            entry.update(max_ms=3.9)
    return {"context": {}, "benchmarks": entries}


def on_server(opening_ms, pause_worst_ms):
    controls = {c: {"median": 0.02, "max": 0.04, "rounds": 20, "limit": 20, "verdict": "met"}
                for c in ("pause", "stop", "play", "resume", "seek", "close")}
    controls["pause"] = dict(controls["pause"], max=pause_worst_ms,
                             verdict="met" if pause_worst_ms < 20 else "MISSED")
    return {"cpu_s_per_s": {"ours": 0.0141, "mpv": 0.0328, "ratio": 0.43, "max_ratio": 0.5,
                            "verdict": "met"},
            "peak_kib": {"ours": 14029, "mpv": 63590, "ratio": 0.22},
            "first_sample_ms": {"median": 46.4, "max": 47.0, "plays": 20, "opening": opening_ms,
                                "limit": 50, "verdict": "met"},
            "controls_ms": controls,
            "stress": {"seconds": 300, "callbacks": 12959, "underruns": 0, "max_underruns": 0,
                       "verdict": "met"}}


def row(table, starts_with):
    rows = [line for line in table.splitlines() if line.startswith("| " + starts_with)]
    if len(rows) != 1:
        raise AssertionError(f"{len(rows)} rows start with {starts_with!r}")
    return [cell.strip() for cell in rows[0].strip("|").split("|")]


class BenchmarkTimes(unittest.TestCase):
    def test_median_of_every_repetition_and_range_of_run_medians(self):
        runs = [report({"StopCD": [17000, 18000, 40000]}),
                report({"StopCD": [27000, 28000, 26000]}, aggregates=False)]
        median, low, high = figures.benchmark_times_us(runs, "StopCD")
        self.assertAlmostEqual(median, 26.5)
        self.assertAlmostEqual(low, 18.0)
        self.assertAlmostEqual(high, 27.0)

    def test_time_units(self):
        for unit, time, expected_us in (("ns", 2500, 2.5), ("us", 2.5, 2.5), ("ms", 0.5, 500)):
            with self.subTest(unit=unit):
                median, _, _ = figures.benchmark_times_us(
                    [report({"PositionRead": [time]}, unit=unit)], "PositionRead")
                self.assertAlmostEqual(median, expected_us)

    def test_missing_failed_or_empty_benchmark_is_an_error(self):
        failed = report({"StopCD": [1000]})
        failed["benchmarks"][0].update(error_occurred=True, error_message="the ring ran dry")
        only_aggregates = report({"StopCD": [1000]})
        only_aggregates["benchmarks"] = only_aggregates["benchmarks"][1:]
        cases = {"missing in one run": [report({"StopCD": [1000]}), report({"Other": [1]})],
                 "failed": [failed], "no repetitions": [only_aggregates], "no runs": []}
        for name, runs in cases.items():
            with self.subTest(name), self.assertRaises(figures.FiguresError):
                figures.benchmark_times_us(runs, "StopCD")


class Table(unittest.TestCase):
    def test_refresh_target_is_judged_on_the_median(self):
        for ns, expected in ((19900, "met"), (20100, "**missed**")):
            with self.subTest(ns=ns):
                table = figures.table([every_benchmark(ns)], WINDOW, SOUND, "a machine")
                cells = row(table, "a status refresh")
                self.assertEqual(cells[2], "under 20 µs")
                self.assertEqual(cells[3], expected)

    def test_deemphasis_target_is_a_thousandth_of_the_second_it_filters(self):
        for ns, expected in ((999_000, "met"), (1_001_000, "**missed**")):
            with self.subTest(ns=ns):
                table = figures.table([every_benchmark(ns)], WINDOW, SOUND, "a machine")
                cells = row(table, "de-emphasis of one second")
                self.assertEqual(cells[2], "under 1000 µs")
                self.assertEqual(cells[3], expected)

    def test_measurements_keep_their_own_verdicts(self):
        table = figures.table([every_benchmark(1000)], WINDOW, SOUND, "a machine")
        self.assertEqual(row(table, "start-up to the first painted window, against a minimal")[1:4],
                         ["83.7 ms against 52.8 ms: 1.58x", "at most 1.3x", "**missed**"])
        self.assertEqual(row(table, "start-up to the first painted window, against a Qt 6 "
                                    "Widgets window of stock")[1:4],
                         ["83.7 ms against 80.2 ms: 1.04x", "at most 1.1x", "met"])
        self.assertEqual(row(table, "start-up until the banner")[1:4],
                         ["85.1 ms against 80.4 ms: 1.06x", "", ""])
        self.assertEqual(row(table, "underruns over 5 minutes")[1:4],
                         ["0 in 12,959 buffers", "none", "met"])
        self.assertIn("a machine", table)

    def test_drive_commands_are_judged_on_their_median(self):
        for open_ms, expected in ((10.5, "met"), (25.0, "**missed**")):
            with self.subTest(open_ms=open_ms):
                table = figures.table([every_benchmark(1000)], WINDOW, SOUND, "a machine",
                                      drive_report(open_ms))
                self.assertEqual(row(table, "`status cd mode`")[1:4],
                                 ["0.75 µs (0.75 to 0.75)", "under 1 ms", "met"])
                self.assertEqual(row(table, "`open` on a drive")[2:4], ["under 20 ms", expected])
                self.assertEqual(row(table, "`close` on a drive")[1],
                                 "10.2 ms (10.2 to 10.2)")

    def test_the_online_lookup_is_judged_on_its_spread(self):
        for p999_ms, in_flight, expected in ((0.4, 1, "met"), (1.5, 1, "**missed**"),
                                             (0.4, 0, "**missed**")):
            with self.subTest(p999_ms=p999_ms, in_flight=in_flight):
                table = figures.table([every_benchmark(1000)], WINDOW, SOUND, "a machine",
                                      online=online_report(p999_ms, in_flight))
                self.assertEqual(row(table, "a status refresh while a title lookup")[1:4],
                                 [f"4.0 µs; 99.9 % under {p999_ms:.2f} ms; the slowest 2.00 ms, "
                                  "3 of 3,000,000 over 1 ms (1.80 ms with the lookup off)",
                                  "under 1 ms", expected])
                for what in ("from the title service's answer", "from the cover archive's answer"):
                    self.assertEqual(row(table, what)[1:4],
                                     ["1.4 ms, the slowest 3.9 ms", "under 50 ms", "met"])

    def test_each_sound_server_has_its_rows_and_the_opening_play_is_judged(self):
        sound = dict(SOUND, servers={"pulseaudio": on_server(2014.0, 0.04),
                                     "pipewire": on_server(20.0, 31.0)})
        table = figures.table([every_benchmark(1000)], WINDOW, sound, "a machine")
        self.assertEqual(row(table, "on PulseAudio: CPU per second of playback, against mpv "
                                    "--ao=pulse")[1:4],
                         ["0.0141 s against 0.0328 s: 0.43x", "at most 0.5x", "met"])
        self.assertEqual(row(table, "on PulseAudio: the same for the play that opens")[1:4],
                         ["2014.0 ms", "under 50 ms", "**missed**"])
        self.assertEqual(row(table, "on PipeWire: the same for the play that opens")[3], "met")
        self.assertEqual(row(table, "on PulseAudio: how long pause")[3], "met")
        self.assertEqual(row(table, "on PipeWire: how long pause")[3], "**missed**")
        self.assertEqual(row(table, "on PipeWire: underruns over 5 minutes")[1:4],
                         ["0 in 12,959 buffers", "none", "met"])

    def test_a_server_as_users_run_it_counts_its_own_cpu_and_judges_the_outage(self):
        server = dict(on_server(20.0, 0.04))
        server["desktop_cpu_s_per_s"] = {
            "runs": {"ours": {"own": 0.0058, "servers": 0.0064, "total": 0.0122},
                     "mpv_pipewire": {"own": 0.0199, "servers": 0.0065, "total": 0.0264},
                     "mpv_pulse": {"own": 0.0210, "servers": 0.0240, "total": 0.0450}},
            "ratio": 0.46, "max_ratio": 1, "verdict": "met"}
        server["outage"] = {
            "rounds": 5,
            "run_on_ms": {"median": 8.2, "max": 37.2, "worst": -61.0, "limit": 50,
                          "verdict": "MISSED"},
            "heard_ms": {"median": 210.0, "max": 260.7, "limit": 1000, "verdict": "met"},
            "moving_ms": {"median": 209.0, "max": 259.0}}
        server["idle_first_ms"] = {"rounds": 3, "ours": 1876.4, "pacat": 1965.3}
        table = figures.table([every_benchmark(1000)], WINDOW,
                              dict(SOUND, servers={"pipewire": server}), "a machine")
        self.assertEqual(row(table, "on PipeWire: CPU per second of playback as users run it")[1:4],
                         ["5.80 + 6.40 = 12.20 ms against --ao=pipewire 19.90 + 6.50 = 26.40 ms "
                          "and --ao=pulse 21.00 + 24.00 = 45.00 ms: 0.46x the leanest",
                          "at most 1x", "met"])
        self.assertEqual(row(table, "on PipeWire: the server killed mid-play")[1:4],
                         ["8.2 ms median, -61.0 ms at worst", "within 50 ms", "**missed**"])
        self.assertEqual(row(table, "on PipeWire: from the server answering again")[1:4],
                         ["210 ms median, 261 ms at most", "under 1000 ms", "met"])
        self.assertEqual(row(table, "on PipeWire: the first sound of a new client")[1],
                         "1876 ms against 1965 ms")

    def test_steady_playback_is_judged_against_the_bare_loop_and_lean_mpv(self):
        # 1.2x the bare loop is the most allowed, and lean mpv must be beaten.
        for ours_ms, bare_ms, lean_ms, expected in ((1.8, 1.5, 3.5, "met"),
                                                    (1.9, 1.5, 3.5, "**missed**"),
                                                    (1.5, 1.5, 1.5, "**missed**")):
            with self.subTest(ours_ms=ours_ms, lean_ms=lean_ms):
                sound = dict(SOUND, side_by_side={"pulseaudio": side_by_side(ours_ms, bare_ms,
                                                                             lean_ms)},
                             first_sample_monitor={"pulseaudio": MONITOR},
                             bare_loop_buffers={"pulseaudio": BUFFERS})
                table = figures.table([every_benchmark(1000)], WINDOW, sound, "a machine")
                cells = row(table, "on PulseAudio: CPU per second of playback in the steady")
                self.assertEqual(cells[1], f"{ours_ms:.2f} ms against {bare_ms:.2f} ms and "
                                           f"{lean_ms:.2f} ms: {ours_ms / bare_ms:.2f}x the bare "
                                           f"loop, {ours_ms / lean_ms:.2f}x lean mpv")
                self.assertEqual(cells[3], expected)

    def test_side_by_side_rows_name_each_program(self):
        table = figures.table([every_benchmark(1000)], WINDOW, SOUND, "a machine")
        self.assertEqual(row(table, "on SDL's dummy driver: the same for the window")[1],
                         "window 3.30 ms: 1.65x mcish, 2.20x the bare loop; default mpv 8.00 ms")
        self.assertEqual(row(table, "on SDL's dummy driver: CPU per second played, whole")[1],
                         "4.70 ms against 4.10 ms, 31.90 ms and 35.90 ms: 1.15x the bare loop, "
                         "0.15x lean mpv")
        self.assertIn("24 s played", row(table, "on SDL's dummy driver: CPU per second played")[0])
        self.assertEqual(row(table, "on SDL's dummy driver: wake-ups")[1],
                         "52.5 and 60.2 against 45.2 and 61.0: mcish 1.16x the bare loop, "
                         "0.86x lean mpv")

    def test_a_server_shows_its_first_samples_at_its_monitor_for_each_program(self):
        sound = dict(SOUND, side_by_side={"dummy": side_by_side(2.0),
                                          "pipewire": side_by_side(2.0)},
                     first_sample_monitor={"pipewire": MONITOR},
                     bare_loop_buffers={"pipewire": BUFFERS})
        table = figures.table([every_benchmark(1000)], WINDOW, sound, "a machine")
        cells = row(table, "on PipeWire: play to the first sample at the null sink's monitor")
        self.assertIn("later plays (9 each)", cells[0])
        self.assertEqual(cells[1], "click 55.0 ms; 20.0 / 27.0 ms; mcish 50.0 ms; 20.0 / 26.0 ms; "
                                   "lean mpv 30.0 ms; 20.0 / 50.0 ms")
        self.assertNotIn("on SDL's dummy driver: play to the first sample at", table)
        self.assertEqual(row(table, "on PipeWire: the bare loop's steady CPU")[1],
                         "1024 frames 1.50 ms, 45/s; 2048 frames 0.90 ms, 22/s; "
                         "4096 frames 0.60 ms, 11/s")

    def test_first_sample_from_the_click_is_judged_on_every_play(self):
        for first_ms, later_max_ms, first_met, later_met in ((19.8, 24.0, "met", "met"),
                                                             (58.0, 24.0, "**missed**", "met"),
                                                             (19.8, 48.1, "met", "**missed**")):
            with self.subTest(first_ms=first_ms, later_max_ms=later_max_ms):
                first = dict(SOUND["first_sample_disk"],
                             window=first_sample(first_ms, later_max_ms))
                table = figures.table([every_benchmark(1000)], WINDOW,
                                      dict(SOUND, first_sample_disk=first), "a machine")
                self.assertEqual(row(table, "from a click on the window's Play")[1:4],
                                 [f"{first_ms:.1f} ms", "under 25 ms", first_met])
                self.assertEqual(row(table, "the same, later plays of the same process")[1:4],
                                 [f"20.0 ms median, {later_max_ms:.1f} ms at most",
                                  "under 25 ms, every play", later_met])
                self.assertEqual(row(table, "lean mpv (--ao=sdl), from its unpause")[1],
                                 "22.8 ms; 20.0 ms median, 46.3 ms at most")

    def test_a_measurement_without_a_figure_or_verdict_is_an_error(self):
        no_figure = {key: value for key, value in SOUND.items() if key != "stress"}
        no_verdict = dict(WINDOW, vmhwm_kb={"minimal": 1, "player": 1, "ratio": 1,
                                            "max_ratio": 1.3})
        # A window measured before it had the second window to compare with.
        no_text_window = {key: value for key, value in WINDOW.items()
                          if key not in ("text_startup_ms", "complete_ms")}
        no_text_verdict = dict(WINDOW, text_startup_ms={"text": 1, "player": 1, "ratio": 1,
                                                        "max_ratio": 1.1})
        # A run of measure-sound from before the side-by-side playback.
        no_side_by_side = {key: value for key, value in SOUND.items() if key != "side_by_side"}
        no_bare_loop = dict(SOUND, side_by_side={"dummy": {
            key: value for key, value in side_by_side(2.0).items() if key != "bare"}})
        # A server measured before play was timed at its monitor.
        no_monitor = dict(SOUND, side_by_side={"pulseaudio": side_by_side(2.0)},
                          bare_loop_buffers={"pulseaudio": BUFFERS})
        for name, window, sound in (("figure", WINDOW, no_figure),
                                    ("side by side", WINDOW, no_side_by_side),
                                    ("bare loop", WINDOW, no_bare_loop),
                                    ("monitor", WINDOW, no_monitor),
                                    ("verdict", no_verdict, SOUND),
                                    ("text window", no_text_window, SOUND),
                                    ("text window's verdict", no_text_verdict, SOUND)):
            with self.subTest(name), self.assertRaises(figures.FiguresError):
                figures.table([every_benchmark(1000)], window, sound, "a machine")


class Markers(unittest.TestCase):
    def test_only_the_text_between_the_markers_changes(self):
        text = (f"# Title\n\nbefore\n{figures.BEGIN_MARKER}\nold table\n{figures.END_MARKER}\n"
                "after\n")
        once = figures.replace_between_markers(text, "new table\n")
        self.assertEqual(once, f"# Title\n\nbefore\n{figures.BEGIN_MARKER}\nnew table\n"
                               f"{figures.END_MARKER}\nafter\n")
        self.assertEqual(figures.replace_between_markers(once, "new table"), once)

    def test_missing_repeated_or_reversed_markers_are_an_error(self):
        begin, end = figures.BEGIN_MARKER, figures.END_MARKER
        cases = {"none": "text\n", "no end": f"{begin}\n", "no begin": f"{end}\n",
                 "two begins": f"{begin}\n{begin}\n{end}\n", "reversed": f"{end}\n{begin}\n"}
        for name, text in cases.items():
            with self.subTest(name), self.assertRaises(figures.FiguresError):
                figures.replace_between_markers(text, "table")


class Main(unittest.TestCase):
    def run_main(self, folder, figures_text, readme_text):
        paths = {}
        for name, content in (("benchmarks", every_benchmark(1000)), ("window", WINDOW),
                              ("sound", SOUND), ("drive", drive_report(10.5))):
            paths[name] = os.path.join(folder, name + ".json")
            with open(paths[name], "w") as out:
                json.dump(content, out)
        page, readme = os.path.join(folder, "figures.md"), os.path.join(folder, "README.md")
        for path, text in ((page, figures_text), (readme, readme_text)):
            with open(path, "w") as out:
                out.write(text)
        with contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()) as errors:
            status = figures.main(["--benchmarks", paths["benchmarks"], "--window",
                                   paths["window"], "--sound", paths["sound"], "--drive",
                                   paths["drive"], "--machine", "a machine", "--figures", page,
                                   "--readme", readme])
        with open(page) as written_page, open(readme) as written_readme:
            return status, written_page.read(), written_readme.read(), errors.getvalue()

    def test_writes_the_table_into_its_page_and_the_headline_into_the_readme(self):
        with tempfile.TemporaryDirectory() as folder:
            status, page, readme, _ = self.run_main(
                folder, f"intro\n{figures.BEGIN_MARKER}\nold\n{figures.END_MARKER}\nrest\n",
                f"top\n{figures.HEADLINE_BEGIN}\nold\n{figures.HEADLINE_END}\nend\n")
        self.assertEqual(status, 0)
        self.assertTrue(page.startswith(f"intro\n{figures.BEGIN_MARKER}\n| what | figure |"))
        self.assertTrue(page.endswith(f"a machine\n{figures.END_MARKER}\nrest\n"))
        self.assertNotIn("old", page)
        self.assertTrue(readme.startswith(
            f"top\n{figures.HEADLINE_BEGIN}\n| what | figure | target | met |\n|---|"))
        self.assertIn("| a status refresh that changes nothing (mode, presence, position) |",
                      readme)
        self.assertIn("| CPU while idle with a stopped disc, over 60 s under Xvfb |", readme)
        self.assertNotIn("how to rerun", readme)
        self.assertNotIn("old", readme)

    def test_a_file_without_markers_leaves_both_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            status, page, readme, errors = self.run_main(
                folder, f"{figures.BEGIN_MARKER}\nold\n{figures.END_MARKER}\n", "no markers\n")
        self.assertEqual(status, 2)
        self.assertEqual(readme, "no markers\n")
        self.assertIn(figures.HEADLINE_BEGIN, errors)
