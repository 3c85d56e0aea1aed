"""The native host build."""

import os

import host


def unavailable(command):
    if not os.access(command[0], os.X_OK):
        return f"{command[0]} is not built"
    return None


def run_cases(command, cases):
    return host.run_cases(command, cases)
