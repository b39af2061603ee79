# Sourced by run.sh and play.sh: the local outside world for a station on 127.0.0.1:8000.

# Starts the test bed from build folder $1 unless something listens on 127.0.0.1:8000; sets
# testbed_pid (empty when none was started) and waits until the port answers.
start_local_testbed() {
  testbed_pid=""
  if (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; then
    return
  fi
  "$1/tools/testbed/kestrune-testbed" &
  testbed_pid=$!
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null && break
    sleep 0.1
  done
}

stop_local_testbed() {
  if [[ -n ${testbed_pid:-} ]]; then
    kill "$testbed_pid" 2>/dev/null || true
    wait "$testbed_pid" 2>/dev/null || true
  fi
}

# Without a sound device the audio goes to a silent sink, unless KESTRUNE_AUDIO_SINK says otherwise.
choose_audio_sink() {
  local pulse_socket=${PULSE_SERVER:-${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native}
  if [[ -z ${KESTRUNE_AUDIO_SINK:-} && ! -e /dev/snd && ! -S $pulse_socket ]]; then
    echo "No sound device here: decoding into a silent sink (set KESTRUNE_AUDIO_SINK to choose)." >&2
    export KESTRUNE_AUDIO_SINK="fakesink sync=true"
  fi
}
