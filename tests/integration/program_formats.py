"""What the program writes, as the tests read it: error-log records, activity-log entries and their local time
stamps, and the main window's title."""
import datetime
import re

from command_line import Settings

PROGRAM_TZ = "Europe/Berlin"  # a zone that differs from UTC, so local and UTC times cannot be confused

ERROR_HEADER = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}),(\d{3}) ERROR (\S+) An error occurred:$")


def parse_error_log(text):
    """Splits error-log text into records: a list of (header match, description lines)."""
    records = []
    for line in text.splitlines():
        m = ERROR_HEADER.match(line)
        if m:
            records.append((m, []))
        elif records:
            records[-1][1].append(line)
    return records


def log_entries(lines):
    """Groups activity-log lines (from `text_lines`, banner first) into entries: [(stamp, text, colours)], where a
    line that starts with "[HH:MM:SS] " opens an entry and any other line continues the one before."""
    entries = []
    for line, colours in lines[1:]:
        if re.match(r"^\[\d\d:\d\d:\d\d\] ", line):
            entries.append((line[:10], line[11:], set(colours)))
        elif entries:
            stamp, text, seen = entries[-1]
            entries[-1] = (stamp, text + "\n" + line, seen | colours)
        else:
            entries.append((None, line, set(colours)))
    return entries


def local_stamps(since, until, tz=PROGRAM_TZ):
    """The "[HH:MM:SS]" stamps that a local clock in `tz` shows between two instants (inclusive, whole seconds)."""
    from zoneinfo import ZoneInfo
    zone = ZoneInfo(tz)
    out = set()
    t = int(since)
    while t <= int(until) + 1:
        out.add(datetime.datetime.fromtimestamp(t, zone).strftime("[%H:%M:%S]"))
        t += 1
    return out


def main_title():
    """The title of the program's main window."""
    return f"Tavrel Events v{Settings.version}"
