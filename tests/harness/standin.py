#!/usr/bin/python3 -IS
"""Stands in for a program that the shell starts (spd-say, xdg-open): records the call and exits 0.

Each call appends one JSON line to $QOVRA_TEST_RECORD_DIR/<name>.log:
  {"argv": [...], "argv_base64": [...]}
"argv" holds the arguments as text (bytes that are not UTF-8 become U+FFFD); "argv_base64" holds
the exact bytes, since a JSON string cannot carry bytes that are not UTF-8.
"""
import base64
import json
import os
import sys


def main() -> int:
    name = os.path.basename(sys.argv[0])
    record_dir = os.environ.get("QOVRA_TEST_RECORD_DIR")
    if not record_dir:
        print(f"{name} (stand-in): QOVRA_TEST_RECORD_DIR is not set", file=sys.stderr)
        return 1
    raw = [os.fsencode(arg) for arg in sys.argv[1:]]
    entry = {
        "argv": [arg.decode("utf-8", errors="replace") for arg in raw],
        "argv_base64": [base64.b64encode(arg).decode("ascii") for arg in raw],
    }
    line = (json.dumps(entry, ensure_ascii=True) + "\n").encode("ascii")
    # One write on an O_APPEND descriptor, so lines of concurrent calls never interleave.
    fd = os.open(os.path.join(record_dir, name + ".log"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, line)
    finally:
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
