"""First sound and early pauses at 64, 128 and 320 kbit/s (or the rates given), with and without a
connect burst: kestrune-play beside a hand-built GStreamer pipeline and playbin, against the test
bed's own stations of one format (see first_sound_bench.md)."""

import argparse
import os
import signal
import statistics
import subprocess
import tempfile
import time

from play_bench import (CODECS, gst_pipeline, spread, start_station_testbed, station_lines,
                        warm_up)

RATES = (64, 128, 320)
BURSTS = (0, 65536)


def station_config(codec, rates):
    lines = []
    for kbps in rates:
        for burst in BURSTS:
            lines += station_lines(f"/bench-{kbps}-{burst}", codec, kbps, burst)
    return lines


def players(build, url, codec):
    sink = "fakesink sync=true silent=false"
    return {
        "kestrune-play": ([f"{build}/tools/play/kestrune-play", url],
                          {"KESTRUNE_AUDIO_SINK": "fakesink sync=true"}),
        "gst pipeline": (["gst-launch-1.0", "-v"] + gst_pipeline(url, codec, sink), {}),
        "gst playbin": (["gst-launch-1.0", "-v", "playbin", f"uri={url}",
                         f"audio-sink={sink}"], {}),
    }


def run_once(name, argv, env, seconds):
    """Seconds from start to first sound, from the header to first sound (kestrune-play only),
    and the pauses after the first sound."""
    proc = subprocess.Popen(argv, env=dict(os.environ, **env), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    start = time.monotonic()
    os.set_blocking(proc.stdout.fileno(), False)
    header = first = None
    pauses = 0
    playing = False
    pending = b""
    while time.monotonic() < start + seconds:
        time.sleep(0.002 if first is None else 0.05)
        try:
            pending += os.read(proc.stdout.fileno(), 1 << 16)
        except BlockingIOError:
            continue
        *lines, pending = pending.split(b"\n")
        now = time.monotonic() - start
        for line in lines:
            if name == "kestrune-play":
                if header is None and line.startswith(b"header:"):
                    header = now
                elif line.startswith(b"status: Playing..."):
                    first = now if first is None else first
                    playing = True
                elif playing and line.startswith(b"status: Buffering"):
                    pauses += 1  # one per fall from playing, whatever percentages follow
                    playing = False
            elif b"last-message = chain" in line and first is None:
                first = now
            elif first is not None and b"setting pipeline to PAUSED" in line:
                pauses += 1  # gst-launch pauses a buffering pipeline
    proc.send_signal(signal.SIGINT)
    proc.wait()
    return first, (first - header) if first is not None and header is not None else None, pauses


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--codec", choices=sorted(CODECS), default="mp3")
    parser.add_argument("--rates", default=",".join(map(str, RATES)),
                        help="comma-separated kbit/s")
    parser.add_argument("--players", help="comma-separated names of the table to run (all)")
    args = parser.parse_args()
    rates = [int(r) for r in args.rates.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        testbed, base = start_station_testbed(args.build, folder,
                                              station_config(args.codec, rates))
        try:
            print(f"{args.codec}, {args.seconds:.0f} s per run, {args.rounds} rounds, medians"
                  " (header->sound also min/max; pauses: total)")
            print(f"{'station':20} {'player':14} {'start->sound s':>15}"
                  f" {'header->sound s':>16} {'min/max':>11} {'pauses':>7}")
            for kbps in rates:
                for burst in BURSTS:
                    url = f"{base}/bench-{kbps}-{burst}"
                    warm_up(url)
                    table = players(args.build, url, args.codec)
                    if args.players:
                        table = {name: table[name] for name in args.players.split(",")}
                    results = {name: [] for name in table}
                    for _ in range(args.rounds):
                        for name, (argv, env) in table.items():
                            results[name].append(run_once(name, argv, env, args.seconds))
                    for name, runs in results.items():
                        label = f"{kbps} kbit/s " + ("burst" if burst else "no burst")
                        heard = [r[1] for r in runs if r[1] is not None]
                        extremes = spread(heard, ".2f").split("/") if heard else ["", "", ""]
                        print(f"{label:20} {name:14} {median(r[0] for r in runs):15.2f}"
                              f" {median(r[1] for r in runs):16.2f}"
                              f" {extremes[0] + '/' + extremes[2] if heard else '':>11}"
                              f" {sum(r[2] for r in runs):7d}", flush=True)
        finally:
            testbed.send_signal(signal.SIGINT)
            testbed.wait()


if __name__ == "__main__":
    main()
