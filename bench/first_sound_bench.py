"""First sound and early pauses at 64, 128 and 320 kbit/s, with and without a connect burst:
kestrune-play beside a hand-built GStreamer pipeline and playbin, against the test bed's own
stations (see first_sound_bench.md)."""

import argparse
import os
import signal
import statistics
import subprocess
import tempfile
import time

from play_bench import start_testbed

RATES = (64, 128, 320)
BURSTS = (0, 65536)


def station_config():
    lines = ["[server]", "bind=127.0.0.1", "port=0", ""]
    for kbps in RATES:
        for burst in BURSTS:
            lines += [f"[station /bench-{kbps}-{burst}]", f"bitrate={kbps}", f"burst={burst}",
                      "title=Bench", ""]
    return "\n".join(lines)


def players(build, url):
    sink = "fakesink sync=true silent=false"
    return {
        "kestrune-play": ([f"{build}/tools/play/kestrune-play", url],
                          {"KESTRUNE_AUDIO_SINK": "fakesink sync=true"}),
        "gst pipeline": (["gst-launch-1.0", "-v", "souphttpsrc", f"location={url}",
                          "iradio-mode=true", "!", "icydemux", "!", "mpegaudioparse", "!",
                          "mpg123audiodec", "!"] + sink.split(), {}),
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
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "bench.ini")
        with open(config, "w") as f:
            f.write(station_config())
        testbed, base = start_testbed(args.build, ("--config", config),
                                      r"serving on (http://127\.0\.0\.1:\d+)")
        try:
            print(f"{args.seconds:.0f} s per run, {args.rounds} rounds, medians (pauses: total)")
            print(f"{'station':18} {'player':14} {'start->sound s':>15} {'header->sound s':>16}"
                  f" {'pauses':>7}")
            for kbps in RATES:
                for burst in BURSTS:
                    url = f"{base}/bench-{kbps}-{burst}"
                    table = players(args.build, url)
                    results = {name: [] for name in table}
                    for _ in range(args.rounds):
                        for name, (argv, env) in table.items():
                            results[name].append(run_once(name, argv, env, args.seconds))
                    for name, runs in results.items():
                        label = f"{kbps} kbit/s " + ("burst" if burst else "no burst")
                        print(f"{label:18} {name:14} {median(r[0] for r in runs):15.2f}"
                              f" {median(r[1] for r in runs):16.2f}"
                              f" {sum(r[2] for r in runs):7d}", flush=True)
        finally:
            testbed.send_signal(signal.SIGINT)
            testbed.wait()


if __name__ == "__main__":
    main()
