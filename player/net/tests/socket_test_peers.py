"""The peers of the socket tests, on loopback only.

Each mode prints the port it listens on as its first line and serves
until it is killed (every connection on a thread of its own):

  tcp-echo [--host H] [--tls CERT KEY]   echoes what it receives
  tcp-send [--host H] HEX...             sends each hex chunk in its own write
                                         (a pause between), then closes
  tcp-sink [--host H]                    reads (after a second) and counts, answers nothing
  policy [--host H] [--port P] --reply KIND [--document TEXT]
                                         a socket policy server: KIND is zero
                                         (the document and a zero byte), close
                                         (the document, then the close), http
                                         (an HTTP status line), big (30000 bytes
                                         of a document that never ends) or
                                         silent (reads and never answers)
  lines [--host H]                       XMLSocket: greets with "hello" and a
                                         zero byte, answers each message M
                                         with "echo:M" and a zero byte
  udp-echo [--host H]                    answers each datagram with itself
  websocket-raw HEX...                   a WebSocket server by hand: the opening
                                         handshake, then each hex chunk in its
                                         own write; each frame the client sends
                                         is answered by a text "OPCODE:HEX"
  websocket-frames LOG [--header-bytes N] HEX...
                                         the same handshake (with a header line
                                         of N more bytes when given), then each
                                         hex chunk in its own write; each frame
                                         the client sends is written to LOG as
                                         a line "OPCODE:HEX", and "end" when the
                                         client closes the connection
  tcp-flood BYTES                        sends that many zero bytes, then closes
  tcp-pattern BYTES                      sends that many bytes, byte i being
                                         (i * 131 + (i >> 16)) & 255, then closes
  tcp-client PORT HEX                    connects to 127.0.0.1:PORT, sends the
                                         bytes, prints 1 and reads until closed
  certificates DIR                       writes a test CA and certificates
                                         signed by it (ca.pem, good.pem,
                                         expired.pem, future.pem, wronghost.pem
                                         with their -key.pem files) and a
                                         self-signed selfsigned.pem; prints 0
"""
import datetime
import ipaddress
import os
import socket
import ssl
import sys
import threading
import time


def option(name, default=None):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


def listener(kind=socket.SOCK_STREAM):
    host = option("--host", "127.0.0.1")
    port = int(option("--port", "0"))
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    s = socket.socket(family, kind)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind((host, port))
    except OSError:
        print(0, flush=True)
        sys.exit(1)
    if kind == socket.SOCK_STREAM:
        s.listen(64)
    print(s.getsockname()[1], flush=True)
    return s


def serve(handler, wrap=None):
    s = listener()
    while True:
        conn, _ = s.accept()
        if wrap:
            try:
                conn = wrap(conn)
            except (ssl.SSLError, OSError):
                conn.close()
                continue
        threading.Thread(target=run, args=(handler, conn), daemon=True).start()


def run(handler, conn):
    try:
        handler(conn)
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def echo(conn):
    while True:
        data = conn.recv(65536)
        if not data:
            return
        conn.sendall(data)


def sender(chunks):
    def handle(conn):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for chunk in chunks:
            conn.sendall(chunk)
            time.sleep(0.05)
    return handle


def sink(conn):
    # A second before the first read, so that a large send fills the
    # kernel's buffers whatever the sender's speed (a sanitized build is
    # slow enough for a sink that reads at once to keep up with it).
    time.sleep(1)
    while conn.recv(1 << 20):
        pass


def policy(reply, document):
    def handle(conn):
        request = b""
        while not request.endswith(b"\0"):
            data = conn.recv(100)
            if not data:
                return
            request += data
        if request != b"<policy-file-request/>\0":
            return
        if reply == "zero":
            conn.sendall(document + b"\0trailing")
        elif reply == "close":
            conn.sendall(document)
        elif reply == "http":
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\n\r\n")
            time.sleep(5)
        elif reply == "big":
            conn.sendall(b"<cross-domain-policy>" + b" " * 30000)
            time.sleep(5)
        elif reply == "silent":
            time.sleep(30)
    return handle


def lines(conn):
    conn.sendall(b"hello\0")
    pending = b""
    while True:
        data = conn.recv(65536)
        if not data:
            return
        pending += data
        while b"\0" in pending:
            message, pending = pending.split(b"\0", 1)
            conn.sendall(b"echo:" + message + b"\0")


def udp_echo():
    s = listener(socket.SOCK_DGRAM)
    while True:
        data, peer = s.recvfrom(65536)
        s.sendto(data, peer)


def certificates(directory):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)
    day = datetime.timedelta(days=1)

    def name(text):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])

    def write(stem, cert, key):
        with open(os.path.join(directory, stem + ".pem"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        with open(os.path.join(directory, stem + "-key.pem"), "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = (x509.CertificateBuilder().subject_name(name("Tuvo Test CA")).issuer_name(name("Tuvo Test CA"))
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - day).not_valid_after(now + 30 * day)
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                       content_commitment=False, key_encipherment=False, data_encipherment=False,
                                       key_agreement=False, encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    write("ca", ca, ca_key)

    def leaf(stem, names, before, after, issuer=ca, issuer_key=ca_key, self_signed=False):
        key = ec.generate_private_key(ec.SECP256R1())
        alt = []
        for n in names:
            try:
                alt.append(x509.IPAddress(ipaddress.ip_address(n)))
            except ValueError:
                alt.append(x509.DNSName(n))
        subject = name(names[0])
        builder = (x509.CertificateBuilder().subject_name(subject)
                   .issuer_name(subject if self_signed else issuer.subject).public_key(key.public_key())
                   .serial_number(x509.random_serial_number()).not_valid_before(before).not_valid_after(after)
                   .add_extension(x509.SubjectAlternativeName(alt), critical=False))
        cert = builder.sign(key if self_signed else issuer_key, hashes.SHA256())
        write(stem, cert, key)

    loopback = ["localhost", "127.0.0.1", "::1"]
    leaf("good", loopback, now - day, now + 30 * day)
    leaf("expired", loopback, now - 30 * day, now - day)
    leaf("future", loopback, now + 10 * day, now + 30 * day)
    leaf("wronghost", ["other.test"], now - day, now + 30 * day)
    leaf("selfsigned", loopback, now - day, now + 30 * day, self_signed=True)
    print(0, flush=True)


def websocket_handshake(conn, header_bytes=0):
    # The opening handshake by hand, a header line of header_bytes more
    # bytes in the response when asked; False when the client went first.
    import base64
    import hashlib
    request = b""
    while b"\r\n\r\n" not in request:
        data = conn.recv(4096)
        if not data:
            return False
        request += data
    key = ""
    for line in request.decode().split("\r\n"):
        if line.lower().startswith("sec-websocket-key:"):
            key = line.split(":", 1)[1].strip()
    accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    extra = b"X-Padding: " + b"a" * header_bytes + b"\r\n" if header_bytes else b""
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + extra +
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    return True


def websocket_raw(conn, chunks):
    # The opening handshake, then each hex chunk in its own write (frames
    # cut anywhere); every frame the client sends back is answered with a
    # text frame naming its opcode and payload.
    if not websocket_handshake(conn):
        return
    for chunk in chunks:
        time.sleep(0.05)
        conn.sendall(bytes.fromhex(chunk))
    pending = b""
    while True:
        data = conn.recv(65536)
        if not data:
            return
        pending += data
        while len(pending) >= 6:
            length = pending[1] & 0x7f
            if length > 125 or len(pending) < 6 + length:
                break
            mask, payload = pending[2:6], pending[6:6 + length]
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            reply = ("%d:%s" % (pending[0] & 0x0f, payload.hex())).encode()
            conn.sendall(bytes([0x81, len(reply)]) + reply)
            pending = pending[6 + length:]


def websocket_frames(log, header_bytes, chunks):
    # websocket_raw's server, which logs what the client sends instead of
    # answering it: each frame (unmasked) as "OPCODE:HEX", then "end".
    def handle(conn):
        with open(log, "a") as out:
            def note(line):
                out.write(line + "\n")
                out.flush()
            try:
                if websocket_handshake(conn, header_bytes):
                    for chunk in chunks:
                        time.sleep(0.05)
                        conn.sendall(bytes.fromhex(chunk))
                pending = b""
                while True:
                    data = conn.recv(65536)
                    if not data:
                        break
                    pending += data
                    while len(pending) >= 2:
                        length, at = pending[1] & 0x7f, 2
                        if length == 126:
                            length, at = int.from_bytes(pending[2:4], "big"), 4
                        elif length == 127:
                            length, at = int.from_bytes(pending[2:10], "big"), 10
                        masked = pending[1] & 0x80
                        end = at + (4 if masked else 0) + length
                        if len(pending) < end:
                            break
                        payload = pending[end - length:end]
                        if masked:
                            mask = pending[at:at + 4]
                            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
                        note("%d:%s" % (pending[0] & 0x0f, payload.hex()))
                        pending = pending[end:]
            except OSError:
                pass
            note("end")
    return handle


def flood(count):
    def handle(conn):
        block = bytes(1 << 20)
        left = count
        while left > 0:
            conn.sendall(block[:min(left, len(block))])
            left -= len(block)
    return handle


def pattern(count):
    def handle(conn):
        data = bytes(((i * 131) + (i >> 16)) & 255 for i in range(count))
        conn.sendall(data)
    return handle


def tcp_client(port, chunk):
    # Connects to the player's server socket, sends the bytes, and reads
    # until the player closes.
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(bytes.fromhex(chunk))
    print(1, flush=True)
    while s.recv(65536):
        pass


def main():
    mode = sys.argv[1]
    if mode == "certificates":
        certificates(sys.argv[2])
        return
    if mode == "tcp-echo":
        wrap = None
        if "--tls" in sys.argv:
            at = sys.argv.index("--tls")
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[at + 1], sys.argv[at + 2])
            wrap = lambda conn: context.wrap_socket(conn, server_side=True)
        serve(echo, wrap)
    elif mode == "tcp-send":
        chunks = [bytes.fromhex(a) for a in sys.argv[2:] if not a.startswith("--") and a != option("--host")]
        serve(sender(chunks))
    elif mode == "tcp-sink":
        serve(sink)
    elif mode == "policy":
        document = option("--document", '<cross-domain-policy><allow-access-from domain="*" to-ports="*"/>'
                                        '</cross-domain-policy>').encode()
        serve(policy(option("--reply", "zero"), document))
    elif mode == "lines":
        serve(lines)
    elif mode == "udp-echo":
        udp_echo()
    elif mode == "websocket-raw":
        chunks = sys.argv[2:]
        serve(lambda conn: websocket_raw(conn, chunks))
    elif mode == "websocket-frames":
        header_bytes = int(option("--header-bytes", "0"))
        chunks = [a for a in sys.argv[3:] if not a.startswith("--") and a != option("--header-bytes")]
        serve(websocket_frames(sys.argv[2], header_bytes, chunks))
    elif mode == "tcp-flood":
        serve(flood(int(sys.argv[2])))
    elif mode == "tcp-pattern":
        serve(pattern(int(sys.argv[2])))
    elif mode == "tcp-client":
        tcp_client(int(sys.argv[2]), sys.argv[3])


if __name__ == "__main__":
    main()
