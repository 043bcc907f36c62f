"""The side-by-side playback figures: reading process_probe's output and summing it up."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import playback  # noqa: E402

PLAYING = """command ./bench/bare_player
pid 5081
playing_s 5.001
playing_cpu_ticks 0
playing_thread.bare_player.5081.wakeups_per_s 0.000
playing_thread.SDLAudioP2.5082.wakeups_per_s 43.195
playing_thread.SDLAudioP2.5082.cpu_ms_per_s 1.911
playing_thread.bare_player.5083.wakeups_per_s 2.000
playing_cpu_ms_per_s 2.106
playing_threads 3
playing_wakeups_per_s 45.195
cpu_s 0.035
elapsed_s 9.060
exit_status 0
"""


def plays(*times):
    return "".join(f"first_sample_ms.{i} {t}\n" for i, t in enumerate(times, 1))


class ParseProbe(unittest.TestCase):
    def test_keys_and_values(self):
        values = playback.parse_probe(PLAYING)
        self.assertEqual(values["playing_cpu_ms_per_s"], "2.106")
        self.assertEqual(values["command"], "./bench/bare_player")

    def test_an_error_line_fails_the_run(self):
        with self.assertRaisesRegex(playback.ProbeError, "steady.dummy.bare: no sound arrived"):
            playback.parse_probe(PLAYING + "error no sound arrived\n", "steady.dummy.bare")


class Steady(unittest.TestCase):
    def test_steady_state_whole_process_and_threads_by_name(self):
        figures = playback.steady(playback.parse_probe(PLAYING), "bare", played_s=7)
        self.assertAlmostEqual(figures["steady_cpu_ms_per_s"], 2.106)
        self.assertAlmostEqual(figures["wakeups_per_s"], 45.195)
        self.assertAlmostEqual(figures["whole_cpu_ms_per_s"], 5.0)
        # Two threads of one name are added up.
        self.assertEqual(figures["thread_wakeups_per_s"], {"bare_player": 2.0,
                                                           "SDLAudioP2": 43.195})

    def test_a_program_the_probe_ended_has_no_whole_process_figure(self):
        figures = playback.steady(playback.parse_probe(PLAYING), "window")
        self.assertNotIn("whole_cpu_ms_per_s", figures)

    def test_a_missing_or_broken_figure_is_an_error(self):
        for name, text in (("missing", PLAYING.replace("playing_wakeups_per_s", "other")),
                           ("not a number", PLAYING.replace("cpu_s 0.035", "cpu_s fast"))):
            with self.subTest(name), self.assertRaises(playback.ProbeError):
                playback.steady(playback.parse_probe(text), "run", played_s=7)


class FirstSamples(unittest.TestCase):
    def test_the_first_play_apart_from_the_later_ones(self):
        figures = playback.first_samples(playback.parse_probe(plays(58.0, 48.5, 47.0, 50.1)),
                                         "first.window")
        self.assertEqual(figures, {"first_ms": 58.0, "later_median_ms": 48.5,
                                   "later_max_ms": 50.1, "plays": 4})

    def test_plays_are_counted_until_the_first_gap(self):
        text = plays(10.0, 20.0) + "first_sample_ms.4 99.0\n"
        self.assertEqual(playback.first_samples(playback.parse_probe(text), "run")["plays"], 2)

    def test_fewer_than_two_plays_is_an_error(self):
        for text in ("", plays(12.0)):
            with self.subTest(text=text), self.assertRaises(playback.ProbeError):
                playback.first_samples(playback.parse_probe(text), "run")


class Collect(unittest.TestCase):
    def write_runs(self, folder, skip=None, outputs=("dummy",)):
        names = {f"steady.{kind}.{program}": PLAYING
                 for kind in outputs for program in playback.PROGRAMS}
        for program in playback.FIRST_SAMPLE_PROGRAMS:
            names[f"first.{program}"] = plays(20.0, 30.0, 40.0)
            names.update({f"first.{kind}.{program}": plays(50.0, 26.0, 24.0)
                          for kind in outputs if kind != "dummy"})
        names.update({f"steady.{kind}.bare_2048": PLAYING for kind in outputs if kind != "dummy"})
        for name, text in names.items():
            if name != skip:
                with open(os.path.join(folder, name), "w") as out:
                    out.write(text)

    def test_every_run_of_every_output(self):
        with tempfile.TemporaryDirectory() as folder:
            self.write_runs(folder)
            figures = playback.collect(folder, ["dummy"], 7)
        self.assertEqual(set(figures["side_by_side"]["dummy"]), set(playback.PROGRAMS))
        self.assertNotIn("whole_cpu_ms_per_s", figures["side_by_side"]["dummy"]["window"])
        self.assertEqual(figures["first_sample_disk"]["window"]["later_median_ms"], 35.0)
        self.assertIn("ours/bare loop: steady 1.00x", playback.summary(figures))

    def test_a_server_has_its_first_samples_at_its_monitor(self):
        with tempfile.TemporaryDirectory() as folder:
            self.write_runs(folder, outputs=("dummy", "pulseaudio"))
            figures = playback.collect(folder, ["dummy", "pulseaudio"], 7, [2048])
        self.assertEqual(list(figures["first_sample_monitor"]), ["pulseaudio"])
        self.assertEqual(list(figures["bare_loop_buffers"]), ["pulseaudio"])
        self.assertIn("whole_cpu_ms_per_s", figures["bare_loop_buffers"]["pulseaudio"]["2048"])
        monitor = figures["first_sample_monitor"]["pulseaudio"]["window"]
        self.assertEqual((monitor["first_ms"], monitor["later_max_ms"]), (50.0, 26.0))
        self.assertIn("at the monitor of pulseaudio's sink", playback.summary(figures))

    def test_a_missing_run_is_an_error(self):
        outputs = ("dummy", "pipewire")
        for missing in ("steady.dummy.bare", "first.pipewire.mpv_lean",
                        "steady.pipewire.bare_2048"):
            with self.subTest(missing), tempfile.TemporaryDirectory() as folder:
                self.write_runs(folder, skip=missing, outputs=outputs)
                with self.assertRaisesRegex(playback.ProbeError, missing):
                    playback.collect(folder, list(outputs), 7, [2048])


if __name__ == "__main__":
    unittest.main()
