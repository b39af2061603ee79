# Sourced by run.sh and play.sh: the local outside world for a station on 127.0.0.1:8000.

# Starts the test bed from build folder $1 unless something listens on 127.0.0.1:8000; sets
# testbed_pid (empty when none was started) and waits until the port answers. The test bed's CA
# certificate goes to file $2 and is trusted through SSL_CERT_FILE, so its https stations
# (https://127.0.0.1:8443/...) verify; the system's own CAs stay trusted through their folder.
start_local_testbed() {
  testbed_pid=""
  if ! (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; then
    "$1/tools/testbed/kestrune-testbed" --ca-file "$2" &
    testbed_pid=$!
    for _ in $(seq 50); do
      (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null && break
      sleep 0.1
    done
  fi
  if [[ -s $2 ]] || curl -fsS -o "$2" http://127.0.0.1:8000/testbed/ca.pem 2>/dev/null; then
    export SSL_CERT_FILE="$2"
  fi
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
