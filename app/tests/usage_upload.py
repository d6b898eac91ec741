#!/usr/bin/env python3
"""The usage report, headless, against a server of the test's own over
HTTPS on loopback: the guide built with the test's server "usage.test"
(which the test's proxy answers for) counts sections in one run and
reports them in a later run once the period has passed, as one form POST
of the six fields, checked by a certificate authority made for the test
(the player's --tls-trust). The database values come from the user's
settings file in the guide's storage folder, which the test writes: the
executable carries none of them, and without the file nothing is sent.
The counts are reset only once the server has answered: a failed report
keeps them for the next.

    usage_upload.py TEST_GUIDE_PLAYER
"""
import json
import os
import platform
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

# 10 August 2025, 12:00 UTC: in the period that ends on 19 August.
AUG10 = 1754827200000
DAY = 86400000
PATH = "/QMdatabases/testReceiver9.php"
SECTIONS = ["WiredOverview", "WiredInstall", "noNameLocal", "noControl", "noLight", "noRemote", "noLocal",
            "Yes_Remote", "Updates", "Compatibility", "Network", "PartsList", "video_w"]
SETTINGS = {"servername": "tallydb.internal", "username": "tally-writer", "pwd": "n0t-a-s3cret!", "db": "tallies_db"}
SETTINGS_FILE = "usage-report.settings"


def write_settings(storage):
    """The user's settings file in the guide's storage folder
    (app-storage:/, the storage directory's "Local Store"), mode 0600."""
    folder = os.path.join(storage, "Local Store")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, SETTINGS_FILE)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("".join("%s=%s\n" % item for item in SETTINGS.items()))
    return path
WAIT_S = 30


def make_certificates(work):
    """A test authority and the server's certificate for usage.test."""
    ca_key, ca, key, csr, cert = (os.path.join(work, n) for n in ("ca.key", "ca.pem", "s.key", "s.csr", "s.pem"))
    ext = os.path.join(work, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:usage.test\nbasicConstraints=CA:FALSE\n")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
                    "-days", "2", "-subj", "/CN=usage test authority"], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj",
                    "/CN=usage.test"], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out",
                    cert, "-days", "2", "-extfile", ext], **quiet)
    return ca, cert, key


class Server:
    """A proxy on loopback that takes CONNECT to usage.test:443 and is the
    TLS server there; each request is recorded and answered with
    `status` (200 with "OK", or a failure)."""

    def __init__(self, cert, key):
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        # Short, so that stop() ends the loop soon.
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.requests, self.faults, self.status = [], [], 200
        self.stopped = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopped:
            try:
                conn, _ = self.listener.accept()
            except (socket.timeout, OSError):
                continue
            try:
                self.one(conn)
            except (OSError, ssl.SSLError, ValueError) as e:
                self.faults.append("the exchange failed: %s" % e)
            finally:
                conn.close()

    @staticmethod
    def head(stream):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = stream.recv(4096)
            if not chunk:
                raise ValueError("the peer closed before its request's head")
            data += chunk
        head, rest = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        return lines[0], headers, rest

    def one(self, conn):
        conn.settimeout(WAIT_S)
        line, _, _ = self.head(conn)
        if line.split()[:2] != ["CONNECT", "usage.test:443"]:
            self.faults.append("the proxy was asked %r" % line)
            conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        tls = self.tls.wrap_socket(conn, server_side=True)
        line, headers, body = self.head(tls)
        length = int(headers.get("content-length", "0"))
        while len(body) < length:
            chunk = tls.recv(4096)
            if not chunk:
                break
            body += chunk
        self.requests.append((line, headers, body.decode("utf-8")))
        reason = {200: "OK"}.get(self.status, "Internal Server Error")
        reply = b"OK" if self.status == 200 else b"down"
        tls.sendall(("HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                     % (self.status, reason, len(reply))).encode() + reply)
        tls.close()

    def stop(self):
        self.stopped = True
        self.thread.join(WAIT_S)
        self.listener.close()


def run(player, storage, epoch, ca, proxy_port, taps):
    # The report starts at the start-up; the ticks of a second after it
    # wait for its transfer (the headless clock's rule).
    script = ["frames 2", "advance 1000"]
    for tap in taps:
        script += ["tap-object " + tap, "frames 2"]
    env = dict(os.environ)
    for name in ("no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"):
        env.pop(name, None)
    env["https_proxy"] = env["HTTPS_PROXY"] = "http://127.0.0.1:%d" % proxy_port
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("\n".join(script) + "\n")
    try:
        done = subprocess.run([player, "--headless", "--size", "640,1136", "--time-zone", "UTC", "--epoch",
                               str(epoch), "--storage", storage, "--tls-trust", ca, "--script", f.name],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=WAIT_S * 2)
    finally:
        os.unlink(f.name)
    out = done.stdout.decode("utf-8", "replace").split("\n")
    if done.returncode != 0:
        raise SystemExit("the guide stopped (status %d): %s" % (done.returncode, done.stderr.decode()[-400:]))
    return out


def score(out, section):
    """The last count of a section the run traced."""
    found = [l for l in out if re.fullmatch(r"%s \d+" % section, l)]
    return int(found[-1].split()[1]) if found else None


def check_request(request, user, updates, faults):
    line, headers, body = request
    if line.split()[:2] != ["POST", PATH]:
        faults.append("the report went as %r" % line)
    if headers.get("content-type", "").split(";")[0] != "application/x-www-form-urlencoded":
        faults.append("the report's type is %r" % headers.get("content-type"))
    # The user agent names the system the player runs on, as python sees it.
    agent = headers.get("user-agent", "")
    if not re.fullmatch(r"Mozilla/5\.0 \(%s; U; [A-Za-z-]+\) AppleWebKit/533\.19\.4 \(KHTML, like Gecko\) "
                        r"KorvaniTuvo/51\.1" % re.escape(platform.system()), agent):
        faults.append("the report's user agent is %r" % agent)
    fields = urllib.parse.parse_qs(body, keep_blank_values=True, strict_parsing=True)
    if sorted(fields) != sorted(list(SETTINGS) + ["scoreData", "Ucode"]) or any(len(v) != 1 for v in fields.values()):
        faults.append("the report's fields are %r" % sorted(fields))
        return
    for name, value in SETTINGS.items():
        if fields[name][0] != value:
            faults.append("the report's %s is %r" % (name, fields[name][0]))
    if fields["Ucode"][0] != user or not re.fullmatch(r"[0-9A-Za-z]{7}", user):
        faults.append("the report's Ucode is %r, the user's code %r" % (fields["Ucode"][0], user))
    records = json.loads(fields["scoreData"][0])
    if [r.get("name") for r in records] != SECTIONS:
        faults.append("the report's sections are %r" % [r.get("name") for r in records])
        return
    want = [updates if name == "Updates" else 0 for name in SECTIONS]
    if [r.get("score") for r in records] != want:
        faults.append("the report's scores are %r, not %r" % ([r.get("score") for r in records], want))


def main():
    player = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        ca, cert, key = make_certificates(work)
        server = Server(cert, key)
        storage = os.path.join(work, "storage")
        howto = ["howtobtn", "updateBtn", "taphereBtn"]
        # The executable carries none of the database values.
        with open(player, "rb") as f:
            image = f.read()
        for name, value in SETTINGS.items():
            if value.encode() in image:
                faults.append("the executable carries the %s %r" % (name, value))
        try:
            # Inside the period: counted, nothing sent.
            out = run(player, storage, AUG10, ca, server.port, howto)
            users = [l[len("USER: "):] for l in out if l.startswith("USER: ")]
            user = users[0] if users else ""
            if server.requests:
                faults.append("a report went out inside the period")
            # The period has passed, but there is no settings file: nothing
            # goes, and the counts stay.
            out = run(player, storage, AUG10 + 10 * DAY, ca, server.port, [])
            if server.requests:
                faults.append("a report went out without the settings file")
            if not any(SETTINGS_FILE in line and "not sent" in line for line in out):
                faults.append("the guide did not say why the report was not sent")
            write_settings(storage)
            # The period has passed; the server fails: the counts stay.
            server.status = 500
            out = run(player, storage, AUG10 + 10 * DAY, ca, server.port, ["howtobtn", "updateBtn"])
            if len(server.requests) != 1:
                faults.append("%d reports, not one, when the period had passed" % len(server.requests))
            else:
                check_request(server.requests[0], user, 2, faults)
            if score(out, "Updates") != 3:
                faults.append("a failed report lost the counts: Updates %s, not 3" % score(out, "Updates"))
            # The server answers: one report of the kept counts, then they
            # start again.
            server.status = 200
            out = run(player, storage, AUG10 + 10 * DAY, ca, server.port, ["howtobtn", "updateBtn"])
            if len(server.requests) != 2:
                faults.append("the kept counts were not reported again")
            else:
                check_request(server.requests[1], user, 3, faults)
            if "target is: OK" not in out:
                faults.append("the server's answer was not traced")
            if score(out, "Updates") != 1:
                faults.append("the counts did not start again after the answer: Updates %s" % score(out, "Updates"))
            # The next period starts on 3 September: nothing more to send.
            out = run(player, storage, AUG10 + 11 * DAY, ca, server.port, ["howtobtn", "vivedovuvBtn"])
            if len(server.requests) != 2:
                faults.append("a report went out again in the new period")
            # The video screen counts under its own section.
            if score(out, "video_w") != 1:
                faults.append("a visit of the video screen counted video_w %s, not 1" % score(out, "video_w"))
        finally:
            server.stop()
        faults += server.faults
    if faults:
        sys.exit("\n".join(faults))
    print("the usage report goes once per period over HTTPS, and the counts reset only once it is answered")


if __name__ == "__main__":
    main()
