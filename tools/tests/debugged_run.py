"""A player run under the tree's command-line debugger client, as a user
debugs an application: the client (tools/debugger/tuvo_debug.py) waits on a
port of its own choosing and reads its commands from a file, the player
connects to it with --debugger, and the client's transcript comes back with
what the player wrote.

    transcript, out = run(client, [player, "--headless", ...], commands)

The transcript holds each command as "(tuvo) COMMAND" followed by what it
printed (the client waits for each command's answer before the next), so a
test reads it in order (Transcript.expect).
"""
import os
import re
import subprocess
import sys
import tempfile


# An object as the client shows it ("[object pool::Lamp@10c70d7e21]"): the
# pattern of one of the class whose qualified name's pattern is given.
OBJECT = r"\[object %s@[0-9a-f]+\]"


class DebugRunError(Exception):
    pass


def run(client, player_command, commands, timeout=120):
    """(the client's transcript, the player's output and errors)."""
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "commands.txt")
        with open(script, "w") as f:
            f.write("\n".join(commands) + "\n")
        output = os.path.join(work, "transcript.txt")
        debugger = subprocess.Popen([sys.executable, client, "--port", "0", "--commands", script, "--output", output],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            port = debugger.stdout.readline().decode().strip()
            if not port.isdigit():
                raise DebugRunError("the client chose no port: " + debugger.stderr.read().decode())
            played = subprocess.run(player_command + ["--debugger", "127.0.0.1:" + port], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=timeout)
            # The client ends when the player has closed the connection.
            debugger.wait(timeout=30)
        finally:
            if debugger.poll() is None:
                debugger.kill()
                debugger.wait()
        with open(output) as f:
            transcript = f.read()
    return Transcript(transcript), played.stdout.decode("utf-8", "replace")


class Transcript:
    """The client's lines, read in order: each expectation is looked for
    after the line the one before it matched."""

    def __init__(self, text):
        self.text = text
        self.lines = text.split("\n")
        self.at = 0
        self.failures = []

    def expect(self, pattern, within=None):
        """The first line from here on that matches the regular expression
        (the whole line), and the lines are read past it; within: only that
        many lines are looked at. A miss is a failure, and the reading
        stays where it was."""
        end = len(self.lines) if within is None else min(len(self.lines), self.at + within)
        for i in range(self.at, end):
            m = re.fullmatch(pattern, self.lines[i])
            if m:
                self.at = i + 1
                return m
        self.failures.append("no line %r after line %d" % (pattern, self.at))
        return None

    def command(self, text):
        """The line of a command the client read."""
        return self.expect(re.escape("(tuvo) " + text))

    def report(self):
        """The failures with the transcript, or None."""
        if not self.failures:
            return None
        return "\n".join(self.failures) + "\n--- the transcript:\n" + self.text

