"""An RTMPT (RTMP over HTTP) server for the tunnel tests: an HTTP/1.1
server with kept-alive connections that carries each session's bytes to
an RTMP server over TCP, as the tunnel's requests say.

Usage: rtmpt_test_peer.py MODE [RTMP_PORT [LOG]]. Prints the port it
listens on. The path and content type of every request it serves are
appended to the file LOG, a line each.

Modes:
  bridge      /open/1 makes a session (a TCP connection to RTMP_PORT on
              loopback); /send/ID/N writes the body to it; /send, /idle
              answer with a poll byte and what the RTMP server sent since
              (waiting up to 50 ms for it).
  badsession  /open/1 answers a session id with a slash and a space.
  silent      /open/1 is never answered.
"""
import http.server
import select
import socket
import sys
import time

MODE = sys.argv[1]
RTMP_PORT = int(sys.argv[2]) if len(sys.argv) > 2 else 0
LOG = sys.argv[3] if len(sys.argv) > 3 else None
SESSIONS = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, extra=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/x-vtx")
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        parts = self.path.split("/")
        if LOG:
            with open(LOG, "a") as log:
                log.write("%s %s %d\n" % (self.path, self.headers.get("Content-Type"), length))
        if parts[1] == "open":
            if MODE == "silent":
                time.sleep(60)
                return
            if MODE == "badsession":
                self.reply(b"ab/c d\n")
                return
            sid = "s%d" % (len(SESSIONS) + 1)
            SESSIONS[sid] = socket.create_connection(("127.0.0.1", RTMP_PORT))
            self.reply(sid.encode() + b"\n", {"x-rtmpt-max-pipelined-requests": "   4"})
            return
        if len(parts) < 4 or parts[2] not in SESSIONS:
            self.send_error(404)
            return
        sock = SESSIONS[parts[2]]
        if parts[1] == "close":
            sock.close()
            del SESSIONS[parts[2]]
            self.reply(b"\x00")
            return
        if parts[1] == "send":
            sock.sendall(body)
        # What the server sent, waiting a little for an answer to what came.
        data = b""
        # What the RTMP server answers within 50 ms goes with this reply
        # (a poll waits as long for it as a send does).
        deadline = time.time() + 0.05
        while True:
            left = max(0.0, deadline - time.time())
            ready, _, _ = select.select([sock], [], [], left)
            if not ready:
                break
            more = sock.recv(65536)
            if not more:
                break
            data += more
            deadline = time.time() + 0.01
        # Poll again soon while bytes flow, later when idle.
        self.reply((b"\x01" if data else b"\x03") + data)


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.timeout = 60
    server.serve_forever()


if __name__ == "__main__":
    main()
