"""A forwarding HTTP proxy for the proxy tests: it serves the absolute-form
requests a client sends to a proxy by making the same request to the
origin server, which runs on loopback whatever host the URL names, and
answers with the origin's response. A CONNECT request opens a tunnel to
the loopback port it names (or to the port of --connect-to, whatever it
names), or is answered with the status line of --connect-reply and
closed. Each request line (the method and the absolute URL, or the
CONNECT target) is appended to the file LOG.

Usage: http_proxy_peer.py LOG [--connect-to PORT] [--connect-reply "CODE TEXT"].
Prints the port it listens on.
"""
import http.client
import http.server
import select
import socket
import sys
import urllib.parse

LOG = sys.argv[1]
OPTIONS = dict(zip(sys.argv[2::2], sys.argv[3::2]))
HOP_BY_HOP = {"connection", "proxy-connection", "keep-alive", "transfer-encoding", "content-length", "host"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else None
        with open(LOG, "a") as log:
            log.write("%s %s\n" % (self.command, self.path))
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or not target.hostname:
            self.send_error(400)
            return
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        headers["Host"] = target.netloc
        origin = http.client.HTTPConnection("127.0.0.1", target.port or 80, timeout=60)
        path = target.path + ("?" + target.query if target.query else "")
        origin.request(self.command, path, body, headers)
        answer = origin.getresponse()
        data = answer.read()
        origin.close()
        self.send_response(answer.status)
        for k, v in answer.getheaders():
            if k.lower() not in HOP_BY_HOP:
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = forward
    do_POST = forward

    def do_CONNECT(self):
        with open(LOG, "a") as log:
            log.write("CONNECT %s\n" % self.path)
        reply = OPTIONS.get("--connect-reply")
        if reply:
            self.wfile.write(("HTTP/1.1 %s\r\nContent-Length: 0\r\n\r\n" % reply).encode())
            self.close_connection = True
            return
        port = int(OPTIONS.get("--connect-to") or self.path.rsplit(":", 1)[1])
        try:
            server = socket.create_connection(("127.0.0.1", port), timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        client = self.connection
        ends = [client, server]
        open_ = True
        while open_:
            ready, _, _ = select.select(ends, [], [], 60)
            if not ready:
                break
            for end in ready:
                data = end.recv(65536)
                if not data:
                    open_ = False
                    break
                (server if end is client else client).sendall(data)
        server.close()
        self.close_connection = True


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
