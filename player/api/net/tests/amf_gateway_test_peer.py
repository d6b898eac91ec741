"""An AMF remoting gateway for the NetConnection tests: reads the request
envelope (AMF0 values, and AMF3 ones behind marker 0x11), logs it, and
answers each call.

Usage: amf_gateway_test_peer.py LOG [MODE]. Prints the port it listens on.
Each request is appended to LOG as lines: "envelope VERSION HEADERS
BODIES", then "header NAME MUSTUNDERSTAND VALUE" and "body TARGET RESPONSE
VALUE" lines.

Calls (the target): "echo" answers RESPONSE/onResult with its first
argument, "slow" the same after waiting its second argument in
milliseconds, "many" with an AMF3 array of as many small arrays as its
argument says, "deep" with AMF3 arrays nested as deep, "fail"
RESPONSE/onStatus with {level: error, code: Test.Failed}.
Modes: "plain" (the default), "mustunderstand" (the response adds a header
"Unknown" marked must-understand and a header "Note" for the client),
"badversion" (the response's version is 3), "error" (HTTP 500),
"truncated" (the response's last value is cut short).
"""
import http.server
import struct
import sys
import time

from rtmp_test_peer import Reader, amf0_encode, amf3_deep_arrays, amf3_many_arrays, text

LOG = sys.argv[1]
MODE = sys.argv[2] if len(sys.argv) > 2 else "plain"


def utf(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        r = Reader(data)
        version = struct.unpack(">H", r.take(2))[0]
        lines = []
        headers = []
        for _ in range(struct.unpack(">H", r.take(2))[0]):
            name = r.utf()
            must = r.u8()
            r.take(4)
            value = r.amf0()
            headers.append(name)
            lines.append("header %s %d %s" % (name, must, text(value)))
        bodies = []
        for _ in range(struct.unpack(">H", r.take(2))[0]):
            target, response = r.utf(), r.utf()
            r.take(4)
            value = r.amf0()
            bodies.append((target, response, value))
            lines.append("body %s %s %s" % (target, response, text(value)))
        with open(LOG, "a") as log:
            log.write("envelope %d %d %d %s\n" % (version, len(headers), len(bodies), self.headers.get("Content-Type")))
            for line in lines:
                log.write(line + "\n")
        if MODE == "error":
            self.send_response(500)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        out_headers = []
        if MODE == "mustunderstand":
            out_headers.append(utf("Note") + b"\x00" + struct.pack(">I", 0xFFFFFFFF) + amf0_encode("hello"))
            out_headers.append(utf("Unknown") + b"\x01" + struct.pack(">I", 0xFFFFFFFF) + amf0_encode(1))
        out_bodies = []
        for target, response, value in bodies:
            args = value if isinstance(value, list) else []
            if target == "slow" and len(args) > 1:
                time.sleep(float(args[1]) / 1000)
            if target in ("echo", "slow"):
                reply = (response + "/onResult", amf0_encode(args[0] if args else None))
            elif target == "many":
                reply = (response + "/onResult", amf0_encode(amf3_many_arrays(int(args[0]))))
            elif target == "deep":
                reply = (response + "/onResult", amf0_encode(amf3_deep_arrays(int(args[0]))))
            else:
                reply = (response + "/onStatus", amf0_encode({"level": "error", "code": "Test.Failed"}))
            out_bodies.append(utf(reply[0]) + utf("null") + struct.pack(">I", 0xFFFFFFFF) + reply[1])
        body = struct.pack(">HH", 3 if MODE == "badversion" else 0, len(out_headers)) + b"".join(out_headers)
        body += struct.pack(">H", len(out_bodies)) + b"".join(out_bodies)
        if MODE == "truncated":
            body = body[:-3]
        self.send_response(200)
        self.send_header("Content-Type", "application/x-amf")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
