#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Sends scripting commands to a running Audacity through mod-script-pipe.

Usage: audacity_script.py COMMAND...
Each command goes in turn; the answer is printed. Exits 0 when every command
answered "BatchCommand finished: OK", 1 at the first that did not (its
answer printed), 2 when the pipe closed.

The module makes two named pipes in /tmp (to and from, for the user's id)
and opens the first for reading before the second for writing, so a client
opens them in the same order. It serves one client at a time.
"""
import os
import sys


def main(commands):
    uid = os.getuid()
    to_server = open("/tmp/audacity_script_pipe.to.%d" % uid, "w")
    from_server = open("/tmp/audacity_script_pipe.from.%d" % uid, "r")
    for command in commands:
        to_server.write(command + "\n")
        to_server.flush()
        answer = []
        while True:
            line = from_server.readline()
            if not line:
                print("audacity_script: the pipe closed after %r" % command, file=sys.stderr)
                return 2
            # An answer ends with its status line and an empty line.
            if line == "\n" and answer and answer[-1].startswith("BatchCommand finished:"):
                break
            answer.append(line.rstrip("\n"))
        print("%s -> %s" % (command, answer[-1]))
        if answer[-1] != "BatchCommand finished: OK":
            print("\n".join(answer), file=sys.stderr)
            return 1
        for line in answer[:-1]:
            print("  " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
