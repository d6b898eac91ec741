"""The HTTP server of the network tests, on a free loopback port.

Prints the port on the first line of its output, then serves until it is
killed. With --tls CERT KEY it speaks HTTPS with that certificate; with
--files DIRECTORY it also serves the files of that directory.

  /text            200, "hello, stream"
  /missing         404, "no such page"
  /echo[?QUERY]    200, what the request was: "method: M", "path: P",
                   "body: B", then "header: Name: value" per header as sent
  /redirect/NNN    status NNN, Location: /echo
  /loop            302, Location: /loop
  /bytes/N         200, N bytes: byte i is i * 7 % 251
  /stall           200 announcing 1000000 bytes; sends 65536 of them, then
                   waits (at most 10 s) without closing
  /cookie/set      200, Set-Cookie: flavour=oat
  /auth            200 "welcome" with Basic credentials user:secret, else
                   401 "who are you" with a Basic challenge
  /files/NAME      200 and the file NAME of the --files directory (a query
                   after it ignored), or 404;
                   a file NAME.headers beside it gives header lines to send
                   with it ("Name: value"), and a line "Status: NNN" the
                   status (a Location line with it makes a redirect)
  /crossdomain.xml the file crossdomain.xml of the --files directory, the
                   same way
  /stream/N        200, N bytes as /bytes/N gives them, written a MiB at a
                   time (a body of hundreds of MB in a second or two)
  /vars[?QUERY]    200, the request as URL-encoded variables: "method",
                   "query", "body" and "type" (its Content-Type)
  /seen            200, the paths of every request served before, one a line
  /form            200 (or /form/NNN: status NNN), what python's email parser
                   read of a multipart/form-data body: "boundary: LENGTH",
                   then per part "field NAME=VALUE" or "file FIELD FILENAME
                   LENGTH SHA256" (control characters as \\xHH); any other body:
                   "raw TYPE LENGTH SHA256"; asked as a proxy (an absolute
                   URL in the request line) the first line is "proxied HOST"
"""
import base64
import email.parser
import email.policy
import hashlib
import os
import http.server
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path
        proxied = None
        if path.startswith("http://"):
            # A request for a proxy: serve its path as if asked directly.
            parts = urllib.parse.urlsplit(path)
            proxied = parts.hostname
            path = parts.path + ("?" + parts.query if parts.query else "")
        if path == "/seen":
            self.reply(200, "".join(p + "\n" for p in SEEN).encode("latin-1"))
            return
        SEEN.append(path)
        if path == "/text":
            self.reply(200, b"hello, stream", [("Content-Type", "text/plain")])
        elif path == "/missing":
            self.reply(404, b"no such page")
        elif path == "/echo" or path.startswith("/echo?"):
            lines = ["method: " + self.command, "path: " + path, "body: " + body.decode("latin-1")]
            lines += ["header: %s: %s" % (k, v) for k, v in self.headers.items()]
            self.reply(200, ("\n".join(lines) + "\n").encode("latin-1"))
        elif path == "/vars" or path.startswith("/vars?"):
            fields = {"method": self.command, "query": urllib.parse.urlsplit(path).query,
                      "body": body.decode("latin-1"), "type": self.headers.get("Content-Type") or ""}
            self.reply(200, urllib.parse.urlencode(fields).encode("ascii"))
        elif path == "/form" or path.startswith("/form/"):
            status = int(path[len("/form/"):]) if path.startswith("/form/") else 200
            lines = (["proxied " + proxied] if proxied else []) + read_form(self.headers, body)
            self.reply(status, "".join(l + "\n" for l in lines).encode("utf-8"))
        elif path.startswith("/redirect/"):
            self.reply(int(path[len("/redirect/"):]), b"moved", [("Location", "/echo")])
        elif path == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        elif path.startswith("/bytes/"):
            self.reply(200, bytes(i * 7 % 251 for i in range(int(path[len("/bytes/"):]))))
        elif path.startswith("/stream/"):
            total = int(path[len("/stream/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            # The pattern repeats every 251 bytes: a block of whole periods
            # is written over and over, cut at the end.
            block = bytes(i * 7 % 251 for i in range(251 * 4096))
            sent = 0
            while sent < total:
                n = min(len(block), total - sent)
                self.wfile.write(block[:n])
                sent += n
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(bytes(i % 251 for i in range(65536)))
            self.wfile.flush()
            time.sleep(10)
        elif path == "/auth":
            if self.headers.get("Authorization") == "Basic " + base64.b64encode(b"user:secret").decode():
                self.reply(200, b"welcome")
            else:
                self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="tests"')])
        elif path == "/cookie/set":
            self.reply(200, b"set", [("Set-Cookie", "flavour=oat; Path=/")])
        elif FILES and (path == "/crossdomain.xml" or
                        (path.startswith("/files/") and "/" not in path.split("?")[0][len("/files/"):])):
            # A query after a file's name is not part of it.
            name = path.split("?")[0][len("/files/"):] if path.startswith("/files/") else "crossdomain.xml"
            try:
                with open(os.path.join(FILES, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.reply(404, b"no such file")
                return
            status, headers = 200, []
            try:
                with open(os.path.join(FILES, name + ".headers"), encoding="latin-1") as f:
                    for line in f.read().splitlines():
                        key, _, value = line.partition(":")
                        if key == "Status":
                            status = int(value)
                        elif key:
                            headers.append((key, value.strip()))
            except OSError:
                pass
            self.reply(status, body, headers)
        else:
            self.reply(400, b"unknown path")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


def shown(text):
    """Line breaks and other control characters as escapes."""
    return "".join(c if " " <= c <= "~" or ord(c) > 127 else "\\x%02x" % ord(c) for c in text)


def read_form(headers, body):
    content_type = headers.get("Content-Type", "")
    digest = hashlib.sha256(body).hexdigest()
    if not content_type.startswith("multipart/form-data"):
        return ["raw %s %d %s" % (content_type, len(body), digest)]
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    lines = ["boundary: %d" % len(message.get_boundary() or "")]
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        filename = part.get_filename()
        if filename is None:
            lines.append("field %s=%s" % (name, shown(data.decode("utf-8", "replace"))))
        else:
            lines.append("file %s %s %d %s" % (name, shown(filename), len(data), hashlib.sha256(data).hexdigest()))
    return lines


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


FILES = None
SEEN = []


def main():
    global FILES
    server = Server(("127.0.0.1", 0), Handler)
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--files":
        FILES = args[1]
    if len(args) == 3 and args[0] == "--tls":
        import ssl

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[1], args[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
