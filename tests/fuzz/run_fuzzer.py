"""Runs one fuzz target for a bounded time from its seed corpus and reports
how many inputs it tried.

usage: run_fuzzer.py FUZZER SEED_CORPUS ARTIFACT_FOLDER SECONDS [libFuzzer options...]

The environment variable FUZZ_SECONDS, when set, replaces SECONDS. New
inputs go to a scratch folder, never into the seed corpus; an input that
breaks the target is kept in ARTIFACT_FOLDER.
"""

import os
import re
import subprocess
import sys
import tempfile


def main():
    fuzzer, seeds, artifacts, seconds = sys.argv[1:5]
    seconds = os.environ.get("FUZZ_SECONDS", seconds)
    os.makedirs(artifacts, exist_ok=True)
    name = os.path.basename(fuzzer)
    with tempfile.TemporaryDirectory(prefix=f"{name}-") as scratch:
        command = [fuzzer, f"-max_total_time={seconds}", "-timeout=10", "-rss_limit_mb=2048",
                   "-print_final_stats=1", f"-artifact_prefix={artifacts}/", *sys.argv[5:],
                   scratch, seeds]
        result = subprocess.run(command, stderr=subprocess.PIPE, text=True, errors="replace")
    log = result.stderr
    runs = re.search(r"stat::number_of_executed_units:\s*(\d+)", log)
    if result.returncode != 0 or runs is None:
        print(log[-20000:])
        print(f"{name}: failed with status {result.returncode}; see {artifacts}")
        return 1
    print(f"{name}: {int(runs.group(1))} executions in {seconds} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
