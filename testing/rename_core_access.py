#!/usr/bin/env python3
"""Renames the tests' accesses to the core's fields: a read goes through the
core's const observer where it has one; a write, a non-const use and a field
without an observer go through testing::CoreAccess. Run from the source tree's
root; it rewrites the files in place and prints the ones it changed."""
import pathlib
import re
import sys

# Field -> its observer (None: reached only through CoreAccess).
FIELDS = {
    "PortConnected": "portConnected()", "Paused": "paused()", "CurrentProtocol": "currentProtocol()",
    "CurrentEdition": "currentEdition()", "StreamRecognised": "streamRecognised()",
    "TimersStopped": "timersStopped()", "SecondsConnected": "secondsConnected()",
    "Navigation": "displays().navigation()", "Satellites": "displays().satellites()",
    "Meter": "displays().meter()", "Listing": "listing()", "Log": "dataLog()", "Controls": "controls()",
    "NmeaDecoder": "decoder()", "Port": "port()", "Fm": "instruments().fm()", "Motion": "instruments().motion()",
    "MotionWindowVisible": "instruments().motionWindowVisible()", "LastPorts": "portSelection().lastPorts()",
    "UsbInfo": "portSelection().usbInfo()",
    "ReceiveText": None, "ReceiveTextLength": None, "SilentSeconds": None, "ReconnectCount": None,
    "IdleTicks": None, "NewData": None, "RxBusy": None, "RxWritePos": None, "RxReadPos": None, "RxCount": None,
    "ListingQuietUntil": None, "SentenceSinceTick": None, "LastSatelliteRefresh": None, "TmcReceiver": None,
    "CommandPanelUnlocked": None, "EasyQueryTick": None, "EasyQueryPending": None, "EasyQueryDeadline": None,
    "StSatelliteResetPending": None, "StSatelliteResetTick": None, "MapPositionKnown": None, "Channels": None,
    "SkyPlotSystems": None, "TotalBytes": None, "utcNow": None, "listPorts": None,
}
# Members of a field's type that change it: a use through one of them is a write.
MUTATING = {
    "Listing": {"Add", "Clear", "clear", "add", "append", "Append", "push_back", "Load", "load"},
    "Navigation": {"SetDecimalSeparator", "ShowGgaTime", "Reset", "Clear"},
    "Log": {"Files", "LocalNow", "DefaultFolder", "HomeFolder", "Start", "Stop"},
    "Satellites": {"Clear", "Reset"},
    "Motion": {"SetDecimalSeparator", "Reset"},
    "Fm": {"Reset"},
}
# Names a core goes by in the tests (the last name before the field).
CORE_NAME = re.compile(r"(core_?|engine|second|mainCore)(\(\))?$")

# What the program hands in at construction; a test hands it in later.
SETTERS = ["setHooks", "setClockSetter", "setPortWatcher"]

FOLDERS = ["testing", "e2e", "fuzz", "bench"]
FIELD_RE = re.compile(r"(\.|->)(" + "|".join(FIELDS) + r")\b(?!\s*\()|(\.|->)(" + "|".join(SETTERS) + r")(?=\()")
WRITE_AFTER = re.compile(r"\s*(=(?!=)|\+=|-=|\*=|/=|\+\+|--|\.(swap|assign|resize|erase|insert|append|push_back|clear)\b)")


def object_before(text, end):
    """The expression that ends at end (before a '.' or '->'), read backwards."""
    i = end
    while i > 0:
        c = text[i - 1]
        if c.isalnum() or c == "_":
            i -= 1
        elif c in ")]":
            depth, j = 0, i - 1
            while j >= 0:
                if text[j] in ")]":
                    depth += 1
                elif text[j] in "([":
                    depth -= 1
                    if depth == 0:
                        break
                j -= 1
            i = j
        elif text[i - 2:i] == "->":
            i -= 2
        elif c == ".":
            i -= 1
        elif text[i - 2:i] == "::":
            i -= 2
        else:
            break
    return i


# The log's program-end steps are the core's own operations.
OPERATIONS = [(re.compile(r"((?:core_?|engine)(?:\(\))?)(\.|->)Log\.QuitQuestion\("), r"\1\2QuitLogQuestion("),
              (re.compile(r"((?:core_?|engine)(?:\(\))?)(\.|->)Log\.FinishNow\("), r"\1\2FinishLogNow(")]


def rewrite(text, qualified):
    for pattern, replacement in OPERATIONS:
        text = pattern.sub(replacement, text)
    door = "CoreAccess" if not qualified else "tarvos::testing::CoreAccess"
    out, last, changed = [], 0, False
    for m in FIELD_RE.finditer(text):
        if m.start() < last:
            continue
        start = object_before(text, m.start())
        obj = text[start:m.start()]
        if not obj or not CORE_NAME.search(obj):
            continue
        if m.group(4):
            target = ("*" + obj) if m.group(3) == "->" else obj
            out.append(text[last:start])
            out.append(f"{door}({target}).{m.group(4)}")
            last = m.end()
            changed = True
            continue
        field = m.group(2)
        rest = text[m.end():]
        chain = re.match(r"((?:\.[A-Za-z_]\w*)*)", rest).group(1)
        members = set(re.findall(r"\.([A-Za-z_]\w*)", chain))
        write = bool(WRITE_AFTER.match(rest[len(chain):])) or bool(members & MUTATING.get(field, set()))
        write = write or text[max(0, start - 2):start] in ("++", "--") or text[max(0, start - 1):start] == "&"
        if FIELDS[field] and not write:
            new = obj + m.group(1) + FIELDS[field]
        else:
            target = ("*" + obj) if m.group(1) == "->" else obj
            new = f"{door}({target}).{field}()"
        out.append(text[last:start])
        out.append(new)
        last = m.end()
        changed = True
    out.append(text[last:])
    return "".join(out), changed


def main():
    root = pathlib.Path(".")
    files = [p for p in root.glob("*/tests/**/*") if p.suffix in (".cpp", ".h")]
    for folder in FOLDERS:
        files += [p for p in (root / folder).rglob("*") if p.suffix in (".cpp", ".h")]
    for path in sorted(set(files)):
        if path.name == "core_access.h" or "build" in path.parts:
            continue
        text = path.read_text()
        qualified = "using namespace tarvos::testing;" not in text
        new, changed = rewrite(text, qualified)
        if not changed:
            continue
        if "CoreAccess(" in new and '#include "testing/core_access.h"' not in new and "core_fixture.h" not in new:
            new = re.sub(r'(#include "[^"]+"\n)', r'\1#include "testing/core_access.h"\n', new, count=1)
        path.write_text(new)
        print(path)


if __name__ == "__main__":
    sys.exit(main())
