#!/usr/bin/env python3
"""Ratios of the imaging benchmarks to memcpy of the same bytes in the same run.

Usage: bench_imaging_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
         --benchmark_out=run.json --benchmark_out_format=json
       bench/ratios.py run.json

Row benchmarks are divided by BM_Memcpy of the same row kind; the page
pipeline is given as a multiple of its memory floor, (input bytes + output
bytes) / (2 x the page-sized copy rate), as the benchmark's floor_x counter
measures it (a page-sized copy beside the page in every iteration, the
fastest page over the fastest copy). Method 10
beside Ghostscript also gives its speed ratios to the peer: speed_ratio and
lossless_ratio less white rows on both sides, the _whole ones with ours whole.

On a loaded machine the median still moves from run to run; with --best the
fastest repetition of each benchmark is used instead (run without
--benchmark_report_aggregates_only, best with
--benchmark_enable_random_interleaving=true).
"""
import json
import re
import sys



def main(path, best=False):
    runs = json.load(open(path))["benchmarks"]
    med = {}
    for r in runs:
        if best:
            if r.get("run_type") == "aggregate":
                continue
            old = med.get(r["run_name"])
            if old is None or r.get("bytes_per_second", 0) > old.get("bytes_per_second", 0):
                med[r["run_name"]] = r
            continue
        if r.get("aggregate_name", "median") != "median":
            continue
        med[r["run_name"]] = r
    memcpy = {}
    for name, r in med.items():
        m = re.match(r"BM_Memcpy/page:(\d+)$", name)
        if m:
            memcpy[m.group(1)] = r["bytes_per_second"]
    page_rate = med.get("BM_MemcpyPage", {}).get("bytes_per_second")
    for name, r in med.items():
        m = re.search(r"page:(\d+)", name)
        if not m or name.startswith("BM_Memcpy/") or "bytes_per_second" not in r:
            continue
        label = r.get("label", "")
        extra = " ".join(f"{k}={r[k]:.4g}" for k in ("ratio", "gave_up", "gave_up_at", "speed_ratio",
                                                       "speed_ratio_whole", "lossless_ratio",
                                                       "lossless_ratio_whole") if k in r)
        # (a run filtered without the row's copy gives no multiple of it)
        copy = memcpy.get(m.group(1))
        line = f"{name:34s} {label:9s} " + (f"x memcpy {r['bytes_per_second'] / copy:.3f}" if copy else "x memcpy -")
        if name.startswith("BM_PipelinePage") and "floor_x" in r:
            line += f"  page floor x {r['floor_x']:.1f}"
        print(f"{line}  {extra}")
    if page_rate:
        print(f"page-sized copy: {page_rate / 1e9:.2f} GB/s"
              + ("; in-cache copy: " + ", ".join(f"{memcpy[k] / 1e9:.1f}" for k in sorted(memcpy)) + " GB/s"
                 if memcpy else ""))


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--best"]
    main(args[0], best="--best" in sys.argv[1:])
