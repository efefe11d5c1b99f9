#!/usr/bin/env python3
"""Picks the few inputs of a fuzzing corpus that together cover every edge the corpus covers.

libFuzzer's merge writes, for every input, the edges it covers into its control file:

    quorvane_fuzzer -merge=1 -merge_control_file=merge.ctl /tmp/empty /tmp/quorvane-corpus
    fuzz/select_seeds.py merge.ctl --edges 0:11653 --edges 18169:25494 > seeds.txt

The edges are numbered over the loaded modules in the order libFuzzer lists them at start
("INFO: Loaded 3 modules (25494 inline 8-bit counters): 11653 [...], 6516 [...], 7325 [...]");
--edges keeps only those ranges (the libraries, not the fuzzer's own code). The inputs are
chosen greedily, the one adding most uncovered edges first, the shorter of two equal ones;
their paths are printed one a line.
"""
import argparse
import os
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("control", help="the merge control file")
    parser.add_argument("--edges", action="append", default=[],
                        help="a range START:END of edge numbers to cover (default: all)")
    args = parser.parse_args()
    ranges = [tuple(int(n) for n in r.split(":")) for r in args.edges]

    def wanted(edge):
        return not ranges or any(start <= edge < end for start, end in ranges)

    with open(args.control) as control:
        lines = control.read().split("\n")
    count = int(lines[0])
    files = lines[2:2 + count]
    edges = {}
    for line in lines[2 + count:]:
        fields = line.split()
        if fields and fields[0] == "COV":
            covered = {int(edge) for edge in fields[2:] if wanted(int(edge))}
            edges.setdefault(int(fields[1]), set()).update(covered)

    left = set().union(*edges.values()) if edges else set()
    total = len(left)
    chosen = []
    while left:
        best = max(edges, key=lambda i: (len(edges[i] & left), -os.path.getsize(files[i])))
        left -= edges[best]
        chosen.append(files[best])
    print(f"{total} edges, {len(chosen)} inputs", file=sys.stderr)
    for path in chosen:
        print(path)


if __name__ == "__main__":
    main()
