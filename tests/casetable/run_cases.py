"""Runs one program's case table against one target.

  python3 run_cases.py --program lmpview --target host -- path/to/lmpview

Exit status 0 when every case passed, 1 on a failure, 77 when the target is
not available here (CTest reports that as skipped)."""

import argparse
import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))

from case import compare  # noqa: E402

SKIPPED = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, choices=["lmpview", "fogfix"])
    parser.add_argument("--target", required=True)
    parser.add_argument("--only", help="run the cases whose name holds this text")
    parser.add_argument("command", nargs="+", help="the program, or what the target needs")
    args = parser.parse_args()

    cases = importlib.import_module(f"{args.program}_cases").CASES
    if args.only:
        cases = [c for c in cases if args.only in c.name]
    target = importlib.import_module(f"target_{args.target}")
    unavailable = target.unavailable(args.command)
    if unavailable:
        print(f"skipped: {unavailable}")
        return SKIPPED

    runnable = [c for c in cases if args.target not in c.not_on]
    passed = failed = skipped = 0
    for case in cases:
        if args.target in case.not_on:
            print(f"SKIP {case.name}: {case.not_on[args.target]}")
            skipped += 1
    for case, outcome in target.run_cases(args.command, runnable):
        if isinstance(outcome, str):
            print(f"SKIP {case.name}: {outcome}")
            skipped += 1
            continue
        problems = compare(case, outcome, args.target)
        if problems:
            failed += 1
            print(f"FAIL {case.name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            passed += 1
            unseen = outcome.stderr is None and case.stderr
            print(f"ok   {case.name}" + (" (standard error not seen here)" if unseen else ""))
    print(f"{args.target}: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
