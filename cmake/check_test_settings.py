#!/usr/bin/env python3
"""Run by the test `test_settings_arrive`: compares the environment and RUN_SERIAL each suite
declared (written at configure time, one line per suite: NAME|VAR=VALUE,...|TRUE or FALSE) with
what CTest has for every case of it."""
import json
import os
import subprocess
import sys


def main(ctest, build, settings):
    declared = {}
    with open(settings, encoding="utf-8") as lines:
        for line in lines:
            suite, environment, serial = line.rstrip("\n").split("|")
            declared[suite] = (environment.split(","), serial == "TRUE")
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    checked, problems = 0, []
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or [""]
        suite = os.path.basename(command[0])
        if suite not in declared:
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        got = (properties.get("ENVIRONMENT", []), bool(properties.get("RUN_SERIAL", False)))
        if got != declared[suite]:
            problems.append(f"{test['name']} ({suite}): has {got}, declared {declared[suite]}")
        checked += 1
    if checked == 0:
        sys.exit("no case of a declared suite is in CTest's list")
    if problems:
        sys.exit("cases whose settings did not reach CTest:\n  " + "\n  ".join(problems))
    print(f"{checked} cases have the environment and RUN_SERIAL their suite declared")


if __name__ == "__main__":
    main(*sys.argv[1:])
