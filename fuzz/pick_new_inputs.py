#!/usr/bin/env python3
"""Picks the few inputs of a fuzz run worth adding to a seed corpus.

Reads the control file of a libFuzzer merge whose first folder is a copy of the seeds
(-merge=1 -merge_control_file=FILE SEED_COPY RUN_CORPUS) and prints, best first, at most LIMIT
inputs of the run's corpus that cover edges the seeds do not: each time the one that adds the most
edges not yet covered, the smaller on a tie. The merge reads the seeds first and records for each
input only the edges first seen with it, so the picks cover what the run reached beyond the seeds
without being a minimal cover.

usage: pick_new_inputs.py CONTROL_FILE SEED_COPY LIMIT
"""

import os
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    control, seeds, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
    lines = open(control, errors="replace").read().split("\n")
    count = int(lines[0])
    files = lines[2 : 2 + count]
    edges = {}
    for line in lines[2 + count :]:
        fields = line.split()
        if fields and fields[0] == "COV":
            edges[int(fields[1])] = set(fields[2:])

    seed_paths = {os.path.realpath(os.path.join(seeds, name)) for name in os.listdir(seeds)}
    covered = set()
    candidates = {}
    for index, path in enumerate(files):
        if os.path.realpath(path) in seed_paths:
            covered |= edges.get(index, set())
        else:
            candidates[path] = edges.get(index, set())

    new = set().union(*candidates.values()) - covered
    picked = []
    while len(picked) < limit and candidates:
        best = max(candidates, key=lambda p: (len(candidates[p] - covered), -os.path.getsize(p)))
        reach = candidates.pop(best)
        gain = len(reach - covered)
        if gain == 0:
            break
        covered |= reach
        picked.append((best, gain))
    for path, gain in picked:
        print(path, gain)
    reached = sum(gain for _, gain in picked)
    print(f"{len(picked)} inputs cover {reached} of the {len(new)} edges beyond the seeds",
          file=sys.stderr)


if __name__ == "__main__":
    main()
