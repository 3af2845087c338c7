#!/usr/bin/env python3
"""Side-by-side benchmark of the program against the bare-Qt reference (and, when given, a baseline build).

Run through scripts/bench.sh, which builds the reference and enters a private network namespace in which the
build's document host resolves to a loopback HTTPS server trusted by a throwaway CA. This driver then measures,
in one run, for each program:

- start-up: launch to the main window being mapped on a private Xvfb (seen through `xev -root`), with the host
  answering each document at once and after a delay;
- idle CPU: utime+stime of the process and its descendants over a window, with nothing ticked and with six
  events ticked and sound alerts on; all programs run at the same time, each on its own display, in several runs;
- memory: RSS and PSS (/proc/PID/smaps_rollup) of the program and its child processes (the speech host) at the
  start and at the end of each idle window;
- instructions per second under callgrind, counted only from a moment after start-up (`--instr-atstart=no`,
  `callgrind_control -i on`), over a window.

It prints a table of the minimum and the median of each figure, and the ratios of the program to the others.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

# launch.py puts the integration tests' helpers on the module path.
from launch import REPO, Display, Program, Run, Server
from processes import become_subreaper, children_of
from speechd import HungSpeechDispatcher

REFERENCE_TITLE = "Reference"


def interleaved(programs, round_number):
    """The programs in a rotating order, so none always goes first."""
    k = round_number % len(programs)
    return programs[k:] + programs[:k]


def warm_speech_dispatcher(env):
    """Starts speech-dispatcher in the run's runtime folder and has it list its voices, as a program that used it a
    moment ago would leave it."""
    subprocess.run(["spd-say", "--list-synthesis-voices"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    return {}


# Start-up with each speech engine the program may meet. speech-dispatcher's daemon starts on first use and ends
# when idle, so most launches meet it cold (a fresh runtime folder per run); warm, it runs already; hung, its socket
# accepts and never answers. flite alone: speech-dispatcher refuses to start under a locale that is not generated.
SPEECH_SETUPS = [
    ("flite", "en_US.UTF-8", None),
    ("speech-dispatcher cold", "C.UTF-8", None),
    ("speech-dispatcher warm", "C.UTF-8", warm_speech_dispatcher),
    ("speech-dispatcher hung", "C.UTF-8", "hung"),
]


def measure_startup(args, programs, scratch, docs, base, certs):
    hung = HungSpeechDispatcher(Path(scratch) / "hung-speechd.sock")
    for delay in args.delays:
        server = Server(scratch, docs, base, certs, delay)
        try:
            for engine, lang, prepare in SPEECH_SETUPS:
                for r in range(args.startup_runs):
                    for program in interleaved(programs, r):
                        run = Run(scratch, program, ticked=True, lang=lang,
                                  prepare=hung.env() if prepare == "hung" else prepare)
                        figure = f"start-up, documents after {delay:g} s, {engine} (s)"
                        try:
                            program.add(figure, run.wait_window(60))
                        except RuntimeError as e:
                            # A build that waits for the engine may never show its window here: shown as inf.
                            print(f"bench: {figure}: {e}".splitlines()[0], file=sys.stderr)
                            program.add(figure, float("inf"))
                        finally:
                            run.stop()
        finally:
            server.stop()
    hung.close()


def measure_idle(args, programs, scratch):
    for ticked in (False, True):
        mode = "six ticked" if ticked else "nothing ticked"
        for r in range(args.runs):
            runs = [Run(scratch, p, ticked) for p in interleaved(programs, r)]
            try:
                for run in runs:
                    run.wait_window(60)
                for run in runs:
                    run.settle(args.settle, 0.02, 60)
                before = [(run.cpu_seconds(), time.monotonic(), run.memory_kib()) for run in runs]
                time.sleep(args.window)
                for run, (cpu0, t0, (rss0, _)) in zip(runs, before):
                    cpu = run.cpu_seconds() - cpu0
                    rss, pss = run.memory_kib()
                    p = run.program
                    p.add(f"idle CPU, {mode} (% of a core)", 100 * cpu / (time.monotonic() - t0))
                    p.add(f"RSS, {mode} (MB)", rss / 1024)
                    p.add(f"PSS, {mode} (MB)", pss / 1024)
                    p.add(f"RSS growth over the window, {mode} (MB)", (rss - rss0) / 1024)
            finally:
                for run in runs:
                    run.stop()


def measure_soak(args, programs, scratch, out):
    """RSS of each program (six ticked, sound alerts on) every 30 s over `args.soak` seconds."""
    runs = [Run(scratch, p, True) for p in programs]
    try:
        for run in runs:
            run.wait_window(60)
        for run in runs:
            run.settle(args.settle, 0.02, 60)
        started = time.monotonic()
        with open(out / "soak.txt", "w") as log:
            log.write("seconds\t" + "\t".join(f"{r.program.name} RSS (MB)" for r in runs) + "\n")
            while True:
                elapsed = time.monotonic() - started
                rss = [run.memory_kib()[0] / 1024 for run in runs]
                log.write(f"{elapsed:.0f}\t" + "\t".join(f"{value:.2f}" for value in rss) + "\n")
                log.flush()
                if elapsed >= args.soak:
                    break
                time.sleep(min(30.0, args.soak - elapsed))
        lines = (out / "soak.txt").read_text().splitlines()
        first, last = lines[1].split("\t"), lines[-1].split("\t")
        for i, run in enumerate(runs):
            run.program.add(f"RSS growth over {args.soak:.0f} s, six ticked (MB)",
                            float(last[i + 1]) - float(first[i + 1]))
    finally:
        for run in runs:
            run.stop()


def callgrind_total(path):
    for line in Path(path).read_text(errors="replace").splitlines():
        if line.startswith(("totals:", "summary:")):
            return int(line.split()[1])
    raise RuntimeError(f"no totals in {path}")


def measure_instructions(args, programs, scratch, out):
    for ticked in (False, True):
        mode = "six ticked" if ticked else "nothing ticked"
        folder = out / ("callgrind-" + mode.replace(" ", "-"))
        folder.mkdir(parents=True, exist_ok=True)
        runs = [Run(scratch, p, ticked, valgrind_out=folder) for p in programs]
        try:
            for run in runs:
                run.wait_window(300)
            for run in runs:
                run.settle(args.settle, 0.1, 240)
            started = {}
            for run in runs:
                subprocess.run(["callgrind_control", "-i", "on", str(run.proc.pid)], capture_output=True, check=True)
                started[run] = time.monotonic()
            time.sleep(args.callgrind_window)
            for run in runs:
                subprocess.run(["callgrind_control", "--dump=window", str(run.proc.pid)], capture_output=True,
                               check=True)
                elapsed = time.monotonic() - started[run]
                subprocess.run(["callgrind_control", "-i", "off", str(run.proc.pid)], capture_output=True)
                dumps = sorted(folder.glob(f"callgrind.{run.program.name}.{run.proc.pid}.*"))
                if not dumps:
                    raise RuntimeError(f"{run.program.name}: callgrind wrote no dump")
                run.program.add(f"instructions/s, {mode} (M)", callgrind_total(dumps[-1]) / elapsed / 1e6)
        finally:
            for run in runs:
                run.stop()


def report(programs, out):
    names = [p.name for p in programs]
    figures = []
    for p in programs:
        for f in p.figures:
            if f not in figures:
                figures.append(f)
    lines = []
    header = f"{'figure':52}" + "".join(f"{n + ' min':>14}{n + ' median':>17}" for n in names)
    others = [n for n in names if n != "program"]
    header += "".join(f"{'program/' + n:>20}" for n in others)
    lines.append(header)
    for f in figures:
        medians = {}
        row = f"{f:52}"
        for p in programs:
            values = p.figures.get(f, [])
            if values:
                medians[p.name] = statistics.median(values)
                row += f"{min(values):14.3f}{medians[p.name]:17.3f}"
            else:
                row += f"{'-':>14}{'-':>17}"
        for n in others:
            if "growth" not in f and medians.get(n) and "program" in medians:
                row += f"{medians['program'] / medians[n]:20.2f}"
            else:
                row += f"{'-':>20}"
        lines.append(row)
    text = "\n".join(lines)
    print(text)
    (out / "table.txt").write_text(text + "\n")
    (out / "figures.json").write_text(json.dumps({p.name: p.figures for p in programs}, indent=1))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--reference", required=True)
    p.add_argument("--baseline")
    p.add_argument("--base-url-scheme", required=True)
    p.add_argument("--base-url-port", type=int, required=True)
    p.add_argument("--base-url-path", required=True)
    p.add_argument("--version", required=True, help="the program's version, as its build states it")
    p.add_argument("--certs", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--quick", action="store_true")
    p.add_argument("--skip", action="append", default=[], choices=["startup", "idle", "callgrind"])
    p.add_argument("--soak", type=float, default=0.0, help="also follow RSS over this many seconds")
    args = p.parse_args()
    args.runs = 1 if args.quick else 3
    args.window = 10.0 if args.quick else 60.0
    args.settle = 2.0 if args.quick else 5.0
    args.callgrind_window = 5.0 if args.quick else 10.0
    args.startup_runs = 3 if args.quick else 7
    args.delays = [0.0, 0.3]

    become_subreaper()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    scratch = Path(out / "scratch")
    scratch.mkdir(exist_ok=True)
    docs = scratch / "docs"
    (docs / args.base_url_path.strip("/")).mkdir(parents=True, exist_ok=True)
    for name in ("events.json", "config.yaml", "tooltips.yaml"):
        shutil.copy(REPO / "samples" / name, docs / args.base_url_path.strip("/") / name)
    # The version document matches the program, so no update notice comes up.
    (docs / args.base_url_path.strip("/") / "version.txt").write_text(args.version + "\n")
    title = f"Tavrel Events v{args.version}"
    base = {"scheme": args.base_url_scheme, "port": args.base_url_port}

    programs = [Program("program", args.program, title), Program("reference", args.reference, REFERENCE_TITLE)]
    if args.baseline:
        programs.append(Program("baseline", args.baseline, title))
    displays = []
    server = None
    try:
        for program in programs:
            program.display = Display(scratch)
            displays.append(program.display)
        if "startup" not in args.skip:
            measure_startup(args, programs, scratch, docs, base, args.certs)
        server = Server(scratch, docs, base, args.certs, 0)
        if "idle" not in args.skip:
            measure_idle(args, programs, scratch)
        if "callgrind" not in args.skip:
            measure_instructions(args, programs, scratch, out)
        if args.soak > 0:
            measure_soak(args, programs, scratch, out)
    finally:
        if server:
            server.stop()
        for display in displays:
            display.stop()
        # Daemons the programs left behind (speech services) were handed to this process: stop them.
        for pid in children_of(os.getpid()):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(scratch, ignore_errors=True)
    report(programs, out)


if __name__ == "__main__":
    main()
