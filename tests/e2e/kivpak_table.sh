#!/usr/bin/env bash
# kivpak's command table seen from every side: the usage and the options of --help, the
# parser (each option with each command: taken, or "belongs to" with status 2), the bash
# completion (the commands, and each command's options, its alias's too) and the manual
# page's synopsis all say the same.
# Usage: kivpak_table.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: kivpak_table.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$here/lib/watchdog.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

python3 - "$build/kivpak" "$root/completions/kivpak" "$root/docs/man/kivpak.1" <<'EOF'
import re, subprocess, sys

kivpak, completion, manual = sys.argv[1:4]
failures = []
help_text = subprocess.run([kivpak, "--help"], capture_output=True, text=True).stdout

# The usage lines, and from them each command's options and the options that exclude each
# other.
usage = [re.sub(r"^(Usage:)? +", "", line) for line in help_text.split("\n\n")[0].splitlines()]
commands = {}
for line in usage:
    words = line.split()
    if words[1].startswith("-"):
        continue
    options = set(re.findall(r"(?<=[\[|])(-[-\w]+)", line))
    commands[words[1]] = options

# The commands' rows ("  list, l    ...") and the options' rows, their help joined across
# lines; each option's commands in brackets at the end, unless it is global.
aliases = dict(re.findall(r"^  (\w+), (\w)\b", help_text, re.M))
option_rows = re.findall(r"^  (-\w, --[-\w]+|    --[-\w]+|-\w)( [A-Z=:]+)?  +(.*(?:\n {20,}.*)*)",
                         help_text, re.M)
options = {}
for forms, value, text in option_rows:
    names = [f.strip() for f in forms.split(",")]
    text = " ".join(text.split())
    taken = re.search(r"\(([\w, ]+)\)$", text)
    options[tuple(names)] = (bool(value), taken.group(1).split(", ") if taken else None)

if set(commands) != set(aliases):
    failures.append(f"--help's commands {sorted(aliases)} are not its usage's {sorted(commands)}")
for names, (has_value, taken) in options.items():
    for command, usage_options in commands.items():
        in_usage = any(n in usage_options for n in names)
        if taken is not None and in_usage != (command in taken):
            failures.append(f"--help: {names[0]} and the usage of {command} differ")

# The parser: an option is taken by exactly the commands whose usage names it.
for names, (has_value, taken) in options.items():
    if taken is None:
        continue
    for command in commands:
        for name in names:
            words = [name] + (["X=y"] if has_value else [])
            run = subprocess.run([kivpak, command] + words + ["nosuch.pak", "nosuchfile"],
                                 capture_output=True, text=True)
            belongs = "belongs to" in run.stderr
            if belongs != (command not in taken) or (belongs and run.returncode != 2):
                failures.append(f"parser: {command} {' '.join(words)}: {run.returncode} {run.stderr.strip()}")
        alias = aliases.get(command)
        run = subprocess.run([kivpak, alias] + ([names[0], "X=y"] if has_value else [names[0]]) +
                             ["nosuch.pak", "nosuchfile"], capture_output=True, text=True)
        if ("belongs to" in run.stderr) != (command not in taken):
            failures.append(f"parser: the alias {alias} differs from {command} for {names[0]}")

# The completion: the commands, then each command's options (and its alias's).
def complete(*words):
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
              'COMPREPLY=(); _kivpak; printf "%s\\n" "${COMPREPLY[@]}"')
    run = subprocess.run(["bash", "-c", script, "_", completion, "kivpak", *words],
                         capture_output=True, text=True)
    return set(run.stdout.split())

globals_ = {n for names, (_, taken) in options.items() if taken is None for n in names if n.startswith("--")}
if complete("") != set(commands) | globals_:
    failures.append(f"completion offers {sorted(complete(''))} for a command")
for command in commands:
    wanted = {n for names, (_, taken) in options.items() if taken and command in taken for n in names}
    wanted |= {"--help", "--"} | (globals_ - {"--version"})
    for word in (command, aliases[command]):
        got = complete(word, "-")
        if got != wanted:
            failures.append(f"completion of {word} -: {sorted(got ^ wanted)} differ")

# The manual page's synopsis, its font changes taken out, is the usage.
roff = open(manual, encoding="utf-8").read()
synopsis = roff.split(".SH SYNOPSIS\n")[1].split("\n.SH")[0]
lines = []
for chunk in synopsis.split(".br\n"):
    text = " ".join(re.sub(r'^\.(B|I|BR|IR) ', "", line).replace('" | "', " | ")
                    for line in chunk.splitlines())
    text = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")
    text = re.sub(r"\s+", " ", text).strip()
    text = re.sub(r"(\S) \.\.\.", r"\1...", text)  # .IR archive ...
    lines.append(text)
for mine, theirs in zip(lines, usage):
    if mine.lower() != theirs.lower():
        failures.append(f"the manual's synopsis '{mine}' is not the usage '{theirs}'")
if len(lines) != len(usage):
    failures.append(f"the manual's synopsis has {len(lines)} lines, the usage {len(usage)}")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
if failures:
    sys.exit(f"{len(failures)} kivpak table check(s) failed")
print(f"kivpak table: {len(commands)} commands and {len(options)} options agree")
EOF
