"""Runs the players of play_bench.sh against one Icecast mount and prints a table of medians."""

import argparse
import os
import re
import signal
import statistics
import subprocess
import tempfile
import time


def start_testbed(build, extra_args=("--icecast",), address=r"icecast2 mount at (\S+)"):
    """The test bed and the first match of `address` in what it prints (an Icecast mount by
    default)."""
    proc = subprocess.Popen([f"{build}/tools/testbed/kestrune-testbed", "--port", "0",
                             *extra_args],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.time() + 60
    while time.time() < deadline:
        line = proc.stdout.readline()
        match = re.search(address, line)
        if match:
            return proc, match.group(1)
    proc.kill()
    raise SystemExit("the test bed did not start")


def players(build, url):
    sink = "fakesink sync=true"
    return {
        "kestrune-play": ([f"{build}/tools/play/kestrune-play", url],
                          {"KESTRUNE_AUDIO_SINK": sink}),
        "gst souphttpsrc": (["gst-launch-1.0", "-q", "souphttpsrc", f"location={url}",
                             "iradio-mode=true", "!", "icydemux", "!", "mpegaudioparse", "!",
                             "mpg123audiodec", "!", "fakesink", "sync=true"], {}),
        "gst playbin": (["gst-launch-1.0", "-q", "playbin", f"uri={url}",
                         f"audio-sink={sink}"], {}),
        "mpg123": (["mpg123", "-q", "-o", "dummy", url], {}),
        "ffmpeg": (["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", url, "-f", "null",
                    "-"], {}),
    }


def run_once(argv, extra_env, seconds):
    env = dict(os.environ, **extra_env)
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    first_audio = None
    fd = proc.stdout.fileno()
    os.set_blocking(fd, False)
    deadline = start + seconds
    buffered = b""
    while time.monotonic() < deadline:
        time.sleep(0.005 if first_audio is None else 0.2)
        try:
            buffered += os.read(fd, 65536)
        except BlockingIOError:
            pass
        if first_audio is None and b"status: Playing..." in buffered:
            first_audio = time.monotonic() - start
    interrupted = time.monotonic()
    proc.send_signal(signal.SIGINT)
    _, status, usage = os.wait4(proc.pid, 0)
    stopped = time.monotonic() - interrupted
    return {
        "cpu": usage.ru_utime + usage.ru_stime,
        "rss_mb": usage.ru_maxrss / 1024.0,
        "first_audio": first_audio,
        "sigint_exit_ms": stopped * 1000.0,
        "status": status,
    }


def callgrind_instructions(argv, extra_env, seconds):
    """Instructions of the whole process over `seconds` of playing, under callgrind."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "cg.out")
        env = dict(os.environ, **extra_env)
        proc = subprocess.Popen(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                                 "--trace-children=no"] + argv, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        proc.send_signal(signal.SIGINT)
        proc.wait()
        total = 0
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), errors="replace") as f:
                for line in f:
                    if line.startswith("summary:") or line.startswith("totals:"):
                        total = max(total, int(line.split()[1]))
        return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--callgrind-seconds", type=float, default=20)
    args = parser.parse_args()

    testbed, url = start_testbed(args.build)
    try:
        table = players(args.build, url)
        results = {name: [] for name in table}
        for _ in range(args.rounds):
            for name, (argv, env) in table.items():  # alternating: one run of each per round
                results[name].append(run_once(argv, env, args.seconds))
        print(f"stream: {url}, {args.seconds:.0f} s per run, {args.rounds} rounds, medians\n")
        print(f"{'player':18} {'CPU s':>7} {'peak RSS MB':>12} {'first audio s':>14}"
              f" {'SIGINT->exit ms':>16}")
        for name, runs in results.items():
            first = [r["first_audio"] for r in runs if r["first_audio"] is not None]
            print(f"{name:18} {statistics.median(r['cpu'] for r in runs):7.3f}"
                  f" {statistics.median(r['rss_mb'] for r in runs):12.1f}"
                  f" {(statistics.median(first) if first else float('nan')):14.2f}"
                  f" {statistics.median(r['sigint_exit_ms'] for r in runs):16.1f}")

        print("\nsteady-state instructions per second of audio (callgrind, start-up excluded):")
        short, long = args.callgrind_seconds, 2 * args.callgrind_seconds
        for name in ("kestrune-play", "mpg123", "gst souphttpsrc"):
            argv, env = table[name]
            a = callgrind_instructions(argv, env, short)
            b = callgrind_instructions(argv, env, long)
            print(f"  {name:18} {(b - a) / (long - short) / 1e6:8.2f} M/s")
    finally:
        testbed.send_signal(signal.SIGINT)
        testbed.wait()


if __name__ == "__main__":
    main()
