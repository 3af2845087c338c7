"""The program started as the desktop's menu starts it: the Exec line of its installed desktop entry, parsed as the
desktop entry specification says, run in a fresh HOME with that home folder as the working folder (what a menu
gives). Shared by test_install.py (a `cmake --install` copy) and tests/package/ (the installed Debian package).
"""
import os
import shutil
import stat
from pathlib import Path

from harness import main_title, poll_until

# What else may appear in the fresh HOME while the program runs: the harness's window manager (openbox) shares the
# case's HOME and keeps its log in ~/.cache/openbox. Nothing of the program's own.
OTHERS_IN_HOME = {os.path.join(".cache", "openbox")}

# Field codes that expand to nothing when the entry is started without files or addresses, as from a menu.
EMPTY_FIELD_CODES = {"%f", "%F", "%u", "%U"}


def _unescape_value(value):
    """A desktop entry string value with its escapes (\\s \\n \\t \\r \\\\) resolved."""
    out, i = [], 0
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
            out.append(escapes[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def _split_exec(command):
    """The arguments of an Exec value: separated by spaces, double quotes group, and inside quotes a backslash
    escapes one of " ` $ \\."""
    args, current, quoted, started, i = [], [], False, False, 0
    while i < len(command):
        c = command[i]
        if quoted:
            if c == "\\" and i + 1 < len(command) and command[i + 1] in '"`$\\':
                current.append(command[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == '"':
            quoted = started = True
        elif c in " \t":
            if started:
                args.append("".join(current))
                current, started = [], False
        else:
            current.append(c)
            started = True
        i += 1
    if quoted:
        raise AssertionError(f"unterminated quote in Exec={command}")
    if started:
        args.append("".join(current))
    return args


def exec_argv(desktop_file):
    """The command a menu runs for this desktop entry, started without files."""
    value, in_group = None, False
    for line in Path(desktop_file).read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            in_group = line.strip() == "[Desktop Entry]"
        elif in_group and line.startswith("Exec="):
            value = line[len("Exec="):]
    if value is None:
        raise AssertionError(f"{desktop_file} has no Exec key")
    argv = []
    for arg in _split_exec(_unescape_value(value)):
        if arg in EMPTY_FIELD_CODES:
            continue
        if "%" in arg.replace("%%", ""):
            raise AssertionError(f"field code in {arg!r}: this check does not expand it")
        argv.append(arg.replace("%%", "%"))
    return argv


def home_listing(home):
    """Every path under `home`, relative to it (symbolic links not followed)."""
    found = set()
    for root, dirs, files in os.walk(home):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(root, name), home))
    return found


def start_from_menu(case, desktop_file, bin_dir, extra_env=None):
    """Launches the entry's command in `case`, found through a PATH that starts with `bin_dir`, in HOME as the
    working folder. Returns the home folder."""
    home = Path(case.env()["HOME"])
    argv = exec_argv(desktop_file)
    env = dict(extra_env or {})
    env["PATH"] = f"{bin_dir}:{case.env()['PATH']}"
    program = shutil.which(argv[0], path=env["PATH"])
    expected = Path(bin_dir) / "tavrel-events"
    if program is None or Path(program).resolve() != expected.resolve():
        raise AssertionError(f"the entry's command {argv[0]!r} does not lead to {expected}, but to {program}")
    case.launch(extra_env=env, argv=argv, cwd=home)
    return home


def check_settings_in(test, case, folder, *, mode=0o700):
    """With the program started from the menu and its window up: config.txt in `folder`, the folder's mode, and
    the created-file line naming that folder. Then closes the window and checks the exit status."""
    wid = case.wait_window(main_title())
    folder = Path(folder)
    poll_until(lambda: (folder / "config.txt").is_file(), 60, what=f"config.txt in {folder}")
    test.assertEqual(stat.S_IMODE(folder.stat().st_mode), mode, f"mode of {folder}")
    # The message names the working folder as the system reports it.
    line = f"[INFO] Config created: '{os.path.realpath(folder)}/config.txt'"
    poll_until(lambda: line in case.stdout(), 30, what=f"the line {line!r}")
    case.close_window(wid)
    test.assertEqual(case.wait_exit(), 0, case.stderr())
    test.assertFalse((folder / "error.log").exists(), "the program wrote error.log")


def unexpected_in_home(home, before, folder=None):
    """Paths new in `home` since the listing `before`, other than the settings folder `folder` (when it lies in
    HOME) and OTHERS_IN_HOME with what lies in them, and the folders above those."""
    home = Path(home)
    trees = set(OTHERS_IN_HOME)
    if folder is not None and Path(folder).is_relative_to(home):
        trees.add(str(Path(folder).relative_to(home)))
    parents = {str(p) for tree in trees for p in Path(tree).parents if str(p) != "."}

    def expected(path):
        return path in parents or any(path == tree or path.startswith(tree + os.sep) for tree in trees)
    return sorted(p for p in home_listing(home) - before if not expected(p))
