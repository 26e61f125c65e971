#!/usr/bin/env python3
"""Reads ctest's JUnit file of one stage of scripts/test and writes what the script shows:

  STAGE.counts    the counts after the stage's line in the summary
  STAGE.skips     the skipped tests grouped by their reason
  STAGE.failures  each failed test's name and the end of its output

Usage: test_report.py JUNIT_FILE STAGE_PATH
"""
import collections
import re
import sys
import xml.etree.ElementTree as ElementTree

FAILED_OUTPUT_LINES = 30
NAMES_SHOWN = 4


def skip_reason(output):
    """The reason a skipped test gave: GoogleTest prints it below its "Skipped" line; a
    script prints a line starting with "skipped:"."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.endswith(": Skipped") or line.endswith(" Skipped"):
            reason = []
            for following in lines[number + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                reason.append(following.strip())
            text = " ".join(part for part in reason if part)
            if text:
                return text
        match = re.match(r"^\s*skipped:?\s*(.+)$", line, re.IGNORECASE)
        if match:
            return match.group(1).strip()
    return "no reason given"


def main():
    junit, stage = sys.argv[1], sys.argv[2]
    try:
        suite = ElementTree.parse(junit).getroot()
    except (OSError, ElementTree.ParseError) as error:
        with open(stage + ".failures", "a") as failures:
            failures.write(f"ctest wrote no readable report ({error})\n")
        return 1
    passed, failed, skips = 0, [], collections.defaultdict(list)
    for case in suite.iter("testcase"):
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        status = case.get("status", "")
        if case.find("skipped") is not None or status == "notrun":
            skips[skip_reason(output)].append(name)
        elif case.find("failure") is not None or status == "fail":
            failed.append((name, output))
        else:
            passed += 1
    skipped = sum(len(names) for names in skips.values())
    counts = f": {passed} passed"
    if skipped:
        counts += f", {skipped} skipped"
    if failed:
        counts += f", {len(failed)} failed"
    with open(stage + ".counts", "w") as out:
        out.write(counts)
    if skips:
        with open(stage + ".skips", "w") as out:
            for reason, names in sorted(skips.items(), key=lambda item: -len(item[1])):
                shown = ", ".join(names[:NAMES_SHOWN])
                more = len(names) - NAMES_SHOWN
                if more > 0:
                    shown += f" and {more} more"
                out.write(f"{len(names)} skipped: {reason}\n    {shown}\n")
    if failed:
        with open(stage + ".failures", "w") as out:
            for name, output in failed:
                out.write(f"-- {name}\n")
                lines = output.rstrip("\n").splitlines()[-FAILED_OUTPUT_LINES:]
                out.write("".join(f"   {line}\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
