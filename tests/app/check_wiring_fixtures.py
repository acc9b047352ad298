#!/usr/bin/env python3
"""Runs scripts/check-wiring on each small tree in wiring-fixtures/ and checks its verdict."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
script = here.parent.parent / "scripts" / "check-wiring"

# case: (exit status, lines the report has, text it must not have)
cases = {
    "view-calls-sync": (1, ["src/views/list/List.cpp:5: Sync::shared().loadOlder();"], []),
    "view-calls-imapsync": (1, ["src/views/settings/Form.cpp:5: IMAPSync::shared().add();"], []),
    # Calls in src/app/, the engines' own definitions, a comment and a string all pass.
    "root-calls-engines": (0, [], []),
    # reply is only cleared; shared() is a function, no member.
    "hook-unassigned": (1, ["unassigned hook member: src/views/main/Keys.h:7 Keys::Hooks::reply"],
                        ["Keys::Hooks::compose", "Keys::Hooks::shared"]),
    "hook-assigned": (0, [], []),
    "hook-assigned-outside-root": (1, ["src/views/main/Frame.cpp:5: Keys::hooks().compose = [] {};"],
                                   ["Frame.cpp:6", "unassigned"]),
}

failed = 0
for case, (status, present, absent) in cases.items():
    run = subprocess.run([sys.executable, script, here / "wiring-fixtures" / case], capture_output=True, text=True)
    lines = run.stdout.splitlines()
    wrong = ([f"exit {run.returncode}, not {status}"] if run.returncode != status else []) \
        + [f"missing: {line}" for line in present if line not in lines] \
        + [f"unexpected: {text}" for text in absent if text in run.stdout]
    print(f"{case}: {'; '.join(wrong) or 'ok'}")
    if wrong:
        failed += 1
        print(run.stdout + run.stderr)
sys.exit(1 if failed else 0)
