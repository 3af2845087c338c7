#!/usr/bin/env python3
"""Speech through the real flite engine: with a private PulseAudio whose pipe sink records what is played, the
worker's texts come out as audible sound; with no audio server, the failure is reported, not swallowed."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def sox_stats(raw):
    """Length in seconds and RMS level in dB of the recording with silence trimmed from both ends."""
    trimmed = raw + ".trimmed.raw"
    fmt = ["-t", "raw", "-r", "22050", "-e", "signed", "-b", "16", "-c", "1"]
    subprocess.run(["sox", *fmt, raw, *fmt, trimmed, "silence", "1", "0.05", "1%", "reverse", "silence", "1", "0.05",
                    "1%", "reverse"], check=True, timeout=60)
    out = subprocess.run(["sox", *fmt, trimmed, "-n", "stats"], capture_output=True, text=True, timeout=60).stderr
    stats = {}
    for line in out.splitlines():
        key, _, value = line.rpartition(" ")
        stats[key.strip()] = value
    length = float(stats.get("Length s", "0"))
    rms = float(stats.get("RMS lev dB", "-inf")) if length > 0 else float("-inf")
    return length, rms


def wait_for(predicate, limit, what):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    for tool in ("pulseaudio", "pactl", "sox"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return 0

    root = tempfile.mkdtemp(prefix="tavrel-speech-")
    failures = []
    try:
        # No audio server: flite cannot play, and the worker says so.
        quiet = os.path.join(root, "quiet")
        os.makedirs(os.path.join(quiet, "run"), mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(quiet, "run"), HOME=quiet, LANG="C.UTF-8",
                   PULSE_SERVER="unix:" + os.path.join(quiet, "run", "none"))
        probe = subprocess.run([args.probe, "flite", "Event: Roc has started."], env=env, capture_output=True,
                               text=True, timeout=120)
        if probe.returncode != 1 or "Spoken alerts are not working (flite: " not in probe.stderr:
            failures.append(f"without audio: status {probe.returncode}, stderr {probe.stderr!r}")

        # A private PulseAudio with a pipe sink that records exactly what is played.
        run = os.path.join(root, "run")
        home = os.path.join(root, "home")
        os.makedirs(run, mode=0o700)
        os.makedirs(home)
        env = dict(os.environ, XDG_RUNTIME_DIR=run, HOME=home, LANG="C.UTF-8")
        env.pop("PULSE_SERVER", None)
        fifo = os.path.join(run, "out.fifo")
        subprocess.run(["pulseaudio", "-D", "--system=false", "--exit-idle-time=-1", "--disallow-exit", "-n",
                        "--load=module-native-protocol-unix",
                        f"--load=module-pipe-sink sink_name=out file={fifo} format=s16le rate=22050 channels=1 "
                        "use_system_clock_for_timing=yes"], env=env, check=True, timeout=60,
                       stderr=subprocess.DEVNULL)
        pid_file = os.path.join(run, "pulse", "pid")
        try:
            wait_for(lambda: os.path.exists(fifo) and os.path.exists(pid_file), 30, "the pipe sink")
            subprocess.run(["pactl", "set-default-sink", "out"], env=env, check=True, timeout=30)
            raw = os.path.join(root, "out.raw")
            with open(raw, "wb") as sink:
                recorder = subprocess.Popen(["cat", fifo], stdout=sink)
                try:
                    probe = subprocess.run([args.probe, "flite", "Event: Ghost Hunt has started.",
                                            "Event: Roc will start in 10 minutes."], env=env, capture_output=True,
                                           text=True, timeout=120)
                finally:
                    time.sleep(0.5)  # let the sink write out its last buffer
                    recorder.send_signal(signal.SIGTERM)
                    recorder.wait(timeout=30)
            if probe.returncode != 0:
                failures.append(f"with audio: status {probe.returncode}, stderr {probe.stderr!r}")
            length, rms = sox_stats(raw)
            print(f"audio: {length:.2f} s of sound, RMS {rms:.1f} dB")
            # Two sentences take seconds to say; silence or a click would be far shorter and quieter.
            if length < 2.0 or rms < -40:
                failures.append(f"too little sound: {length:.2f} s at {rms:.1f} dB")
        finally:
            if os.path.exists(pid_file):
                with open(pid_file) as f:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
