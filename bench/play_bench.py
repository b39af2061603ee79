"""Runs the players of play_bench.sh against one stream and prints a table of medians: the
Icecast mount (MP3), or with --codec a test-bed station of that format."""

import argparse
import os
import re
import signal
import socket
import statistics
import subprocess
import tempfile
import time

# What a hand-built GStreamer pipeline puts between souphttpsrc and the sink for each format: the
# demultiplexer and the same decoder decodebin picks in kestrune-play, and whether souphttpsrc
# asks for ICY metadata (the Ogg stations send none; their titles ride in the Ogg comments).
CODECS = {
    "mp3": (True, ["icydemux", "!", "mpegaudioparse", "!", "mpg123audiodec"]),
    "aac": (True, ["icydemux", "!", "aacparse", "!", "avdec_aac"]),
    "vorbis": (False, ["oggdemux", "!", "vorbisdec"]),
    "opus": (False, ["oggdemux", "!", "opusdec"]),
}


def gst_pipeline(url, codec, sink="fakesink sync=true"):
    """gst-launch-1.0's arguments after its options for the hand-built pipeline of `codec`."""
    iradio, decode = CODECS[codec]
    return (["souphttpsrc", f"location={url}"] + (["iradio-mode=true"] if iradio else []) +
            ["!"] + decode + ["!"] + sink.split())


def station_lines(path, codec, kbps, burst, title="Bench"):
    """A test-bed station of `codec`. An Ogg station starts a logical stream per title; one title
    that lasts for hours keeps a single one, as a hand-built oggdemux ! decoder pipeline links
    only the first stream's pad and stops at the next."""
    lines = [f"[station {path}]", f"codec={codec}", f"bitrate={kbps}", f"burst={burst}",
             f"title={title}"]
    if codec in ("vorbis", "opus"):
        lines += ["dialect=http", "ice_audio_info=1", "title_seconds=100000"]
    if codec == "opus":
        lines += ["sample_rate=48000"]
    return lines + [""]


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


def start_station_testbed(build, folder, stations):
    """The test bed serving only `stations` (lines of INI) and its base address."""
    config = os.path.join(folder, "bench.ini")
    with open(config, "w") as f:
        f.write("\n".join(["[server]", "bind=127.0.0.1", "port=0", ""] + stations))
    return start_testbed(build, ("--config", config), r"serving on (http://127\.0\.0\.1:\d+)")


def warm_up(url):
    """Asks for `url` once and reads a little of it, so that the test bed has encoded the
    station's format before the first measured player connects."""
    host, port, path = re.match(r"http://([^:/]+):(\d+)(/.*)", url).groups()
    with socket.create_connection((host, int(port)), timeout=10) as connection:
        connection.sendall(f"GET {path} HTTP/1.0\r\nHost: {host}\r\n\r\n".encode())
        connection.recv(4096)


def players(build, url, codec="mp3"):
    sink = "fakesink sync=true"
    table = {
        "kestrune-play": ([f"{build}/tools/play/kestrune-play", url],
                          {"KESTRUNE_AUDIO_SINK": sink}),
        "gst souphttpsrc": (["gst-launch-1.0", "-q"] + gst_pipeline(url, codec, sink), {}),
        "gst playbin": (["gst-launch-1.0", "-q", "playbin", f"uri={url}",
                         f"audio-sink={sink}"], {}),
    }
    if codec == "mp3":
        table["mpg123"] = (["mpg123", "-q", "-o", "dummy", url], {})
    table["ffmpeg"] = (["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", url, "-f",
                        "null", "-"], {})
    return table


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
        # A player that ended by itself before the SIGINT (an error) has no figures worth having.
        "ran_through": os.WIFSIGNALED(status) or os.WEXITSTATUS(status) in (0, 130),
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


def spread(values, form):
    """min / median / max of `values` in `form`."""
    values = sorted(values)
    return "/".join(format(v, form) for v in (values[0], statistics.median(values), values[-1]))


def print_results(results, seconds, rounds, url):
    print(f"stream: {url}, {seconds:.0f} s per run, {rounds} rounds,"
          " min/median/max (first audio and SIGINT->exit: medians)\n")
    print(f"{'player':18} {'CPU s':>20} {'peak RSS MB':>17} {'first audio s':>14}"
          f" {'SIGINT->exit ms':>16}")
    for name, runs in results.items():
        first = [r["first_audio"] for r in runs if r["first_audio"] is not None]
        failed = sum(not r["ran_through"] for r in runs)
        print(f"{name:18} {spread((r['cpu'] for r in runs), '.3f'):>20}"
              f" {spread((r['rss_mb'] for r in runs), '.1f'):>17}"
              f" {(statistics.median(first) if first else float('nan')):14.2f}"
              f" {statistics.median(r['sigint_exit_ms'] for r in runs):16.1f}"
              + (f"  ({failed} runs ended early)" if failed else ""))
    base = results.get("gst souphttpsrc")
    if base and "kestrune-play" in results:
        ratios = [a["cpu"] / b["cpu"] for a, b in zip(results["kestrune-play"], base)]
        print(f"\nCPU kestrune-play / hand-built pipeline, round by round: {spread(ratios, '.2f')}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--callgrind-seconds", type=float, default=20,
                        help="0 leaves the instruction count out")
    parser.add_argument("--codec", choices=sorted(CODECS), default="mp3",
                        help="mp3 plays the Icecast mount; the others a test-bed station"
                        " (AAC 128, Vorbis 128, Opus 96 kbit/s)")
    parser.add_argument("--players", help="comma-separated names of the table to run (all)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        if args.codec == "mp3":
            testbed, url = start_testbed(args.build)
        else:
            kbps = 96 if args.codec == "opus" else 128
            testbed, base = start_station_testbed(
                args.build, folder, station_lines("/bench", args.codec, kbps, 65536))
            url = f"{base}/bench"
            warm_up(url)
        try:
            table = players(args.build, url, args.codec)
            if args.players:
                table = {name: table[name] for name in args.players.split(",")}
            results = {name: [] for name in table}
            for _ in range(args.rounds):
                for name, (argv, env) in table.items():  # alternating: one run of each per round
                    results[name].append(run_once(argv, env, args.seconds))
            print_results(results, args.seconds, args.rounds, url)

            if args.callgrind_seconds <= 0:
                return
            print("\nsteady-state instructions per second of audio (callgrind, start-up"
                  " excluded):")
            short, long = args.callgrind_seconds, 2 * args.callgrind_seconds
            for name in ("kestrune-play", "mpg123", "gst souphttpsrc"):
                if name not in table:
                    continue
                argv, env = table[name]
                a = callgrind_instructions(argv, env, short)
                b = callgrind_instructions(argv, env, long)
                print(f"  {name:18} {(b - a) / (long - short) / 1e6:8.2f} M/s")
        finally:
            testbed.send_signal(signal.SIGINT)
            testbed.wait()


if __name__ == "__main__":
    main()
