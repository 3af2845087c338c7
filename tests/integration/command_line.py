"""The integration tests' command line and run-wide settings, and the entry that runs a test module's cases.

Command line (the test module hands its arguments to `main`, which harness.py offers):
    --program PATH    the built program (default: build/tavrel-events)
    --base-url URL    the base address compiled into it (default: https://tavrel-events.example.net/app)
    --version V       the program's version (default: program_version.txt, written by the build beside the program)
    --images DIR      the program's images folder (default: images/ beside the program)
    --samples DIR     the sample documents (default: samples/ of the work tree)
    --keep            keep every case's folder (failed cases are always kept)
Any other arguments go to unittest (e.g. -v, -k NAME).

A run outside the private network namespace re-runs itself inside one (docserver.enter_namespace) before any case.
"""
import argparse
import os
import shutil
import sys
import unittest
import urllib.parse
from pathlib import Path

import docserver
from processes import become_subreaper

REPO = docserver.REPO
DEFAULT_BASE_URL = "https://tavrel-events.example.net/app"


class Settings:
    """Run-wide settings from the command line."""
    program = None
    images = None
    samples = None
    base_url = None
    version = None  # the program's version, as the build states it
    scheme = host = path = None
    port = None
    keep = False
    certs = None  # folder made by make_certs.sh


def _parse(argv):
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--program", default=str(REPO / "build" / "tavrel-events"))
    p.add_argument("--base-url", default=DEFAULT_BASE_URL)
    p.add_argument("--version")
    p.add_argument("--images")
    p.add_argument("--samples", default=str(REPO / "samples"))
    p.add_argument("--keep", action="store_true")
    return p.parse_known_args(argv)


def _built_version(program):
    """The version the build wrote beside the program."""
    path = Path(program).parent / "program_version.txt"
    try:
        return path.read_text().strip()
    except OSError:
        sys.exit(f"{path} not found; build the program first or pass --version")


def main(argv=None):
    argv = list(sys.argv if argv is None else argv)
    opts, rest = _parse(argv[1:])
    url = urllib.parse.urlsplit(opts.base_url)
    if url.scheme not in ("http", "https") or not url.hostname:
        sys.exit(f"--base-url must be an http or https address, not {opts.base_url!r}")
    if not docserver.inside_namespace():
        docserver.enter_namespace([os.path.abspath(argv[0]), *argv[1:]], url.hostname)
    Settings.program = os.path.abspath(opts.program)
    Settings.images = os.path.abspath(opts.images or os.path.join(os.path.dirname(Settings.program), "images"))
    Settings.samples = os.path.abspath(opts.samples)
    Settings.base_url = opts.base_url.rstrip("/")
    Settings.version = opts.version or _built_version(Settings.program)
    Settings.scheme = url.scheme
    Settings.host = url.hostname
    Settings.port = url.port or (443 if url.scheme == "https" else 80)
    Settings.path = url.path or "/"
    Settings.keep = opts.keep
    Settings.certs = docserver.certificates_folder()
    if not os.access(Settings.program, os.X_OK):
        sys.exit(f"program {Settings.program} not found; build it first or pass --program")
    become_subreaper()
    try:
        prog = unittest.main(module="__main__", argv=[argv[0], *rest], exit=False)
    finally:
        shutil.rmtree(Settings.certs, ignore_errors=True)
    sys.exit(0 if prog.result.wasSuccessful() else 1)
