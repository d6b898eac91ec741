# A DHCP responder for the RTMP proxy discovery tests, on loopback: it
# answers every request that reaches it (IPv4 at 127.0.0.1 and IPv6 at ::1,
# one port) with the replies its arguments describe, and appends what it
# parsed of each request, in the wire layout of RFC 2131, to a report file
# as one line of space-separated words: "request", the family, then
# key=value pairs (length, op, cookie and others: 1 when the cookie is
# right and every other fixed field but the transaction id is zero, codes:
# the option codes in wire order, oNN: option NN's bytes in hex). A
# datagram of one byte (the discoverer's receipt for a reply) is reported
# as "receipt", the family and the byte.
#
# Usage: dhcp_proxy_peer.py REPORT REPLIES_JSON
# REPLIES_JSON: a list of replies, each an object with "op" (default 2),
# "type" (option 53's byte, null: none; default 5), "vendor" (option 60's
# text, null: none), "text" (option 43's text, null: none) and "zero" (add
# an option of length 0).
import json
import select
import socket
import struct
import sys

COOKIE = bytes([99, 130, 83, 99])


def parse_request(data):
    fixed = struct.unpack("!BBBBIHHIIII16s64s128s4s", data[:240])
    op, htype, hlen, hops, xid, secs, flags, ciaddr, yiaddr, siaddr, giaddr, chaddr, sname, filename, cookie = fixed
    others_zero = (htype, hlen, hops, secs, flags, ciaddr, yiaddr, siaddr, giaddr) == (0,) * 9 and \
        chaddr == bytes(16) and sname == bytes(64) and filename == bytes(128)
    options = []
    at = 240
    while at < len(data):
        code = data[at]
        at += 1
        if code in (0, 255):
            options.append([code, ""])
            if code == 255:
                break
            continue
        n = data[at]
        at += 1
        options.append([code, data[at:at + n].hex()])
        at += n
    words = ["length=%d" % len(data), "op=%d" % op, "cookie=%d" % (cookie == COOKIE), "others=%d" % others_zero,
             "trailing=%d" % (len(data) - at), "codes=" + ",".join(str(c) for c, _ in options)]
    words += ["o%d=%s" % (c, h) for c, h in options if c not in (0, 255)]
    return xid, " ".join(words)


def build_reply(xid, spec):
    head = struct.pack("!BBBBIHHIIII16s64s128s", spec.get("op", 2), 1, 6, 0, xid, 0, 0, 0, 0, 0, 0,
                       bytes(16), bytes(64), bytes(128)) + COOKIE
    opts = b""
    if spec.get("type", 5) is not None:
        opts += bytes([53, 1, spec.get("type", 5)])
    if spec.get("vendor") is not None:
        v = spec["vendor"].encode()
        opts += bytes([60, len(v)]) + v
    if spec.get("text") is not None:
        t = spec["text"].encode()
        opts += bytes([43, len(t)]) + t
    if spec.get("zero"):
        opts += bytes([77, 0])
    return head + opts + bytes([255])


def main():
    report_path = sys.argv[1]
    replies = json.loads(sys.argv[2])
    v4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    v4.bind(("127.0.0.1", 0))
    port = v4.getsockname()[1]
    socks = [v4]
    try:
        v6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        v6.bind(("::1", port))
        socks.append(v6)
    except OSError:
        pass
    print(port, flush=True)
    with open(report_path, "a") as report:
        while True:
            ready, _, _ = select.select(socks, [], [])
            for s in ready:
                data, sender = s.recvfrom(2048)
                family = "ipv6" if s.family == socket.AF_INET6 else "ipv4"
                if len(data) == 1:
                    entry = "receipt %s %d" % (family, data[0])
                elif len(data) >= 240:
                    xid, words = parse_request(data)
                    entry = "request %s %s" % (family, words)
                    for spec in replies:
                        s.sendto(build_reply(xid, spec), sender)
                else:
                    entry = "short %s %d" % (family, len(data))
                report.write(entry + "\n")
                report.flush()


main()
