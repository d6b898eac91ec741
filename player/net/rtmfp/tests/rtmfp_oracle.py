#!/usr/bin/env python3
"""An independent second implementation of RTMFP's cryptographic pieces for
the library's tests: hashlib/hmac, python's pow for the Diffie-Hellman
arithmetic, and the cryptography package's AES. Every argument and every
answer is hexadecimal; '-' stands for an absent value."""
import hashlib
import hmac
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

GROUPS = {
    2: int(
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF", 16),
    5: int(
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
        "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF", 16),
    14: int(
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
        "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
        "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
        "15728E5A8AACAA68FFFFFFFFFFFFFFFF", 16),
}


def h(text):
    return b"" if text == "-" else bytes.fromhex(text)


def minimal(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


def vlu(n):
    groups = [n & 0x7F]
    n >>= 7
    while n:
        groups.append(n & 0x7F)
        n >>= 7
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


def read_vlu(data, at):
    n = 0
    while True:
        b = data[at]
        at += 1
        n = (n << 7) | (b & 0x7F)
        if not b & 0x80:
            return n, at


def option(kind, value):
    t = vlu(kind)
    return vlu(len(t) + len(value)) + t + value


def options(data):
    at = 0
    while at < len(data):
        length, at = read_vlu(data, at)
        if length == 0:
            continue
        kind, start = read_vlu(data, at)
        yield kind, data[start:at + length]
        at += length


def checksum(data):
    total = 0
    for i in range(0, len(data) - 1, 2):
        total += (data[i] << 8) | data[i + 1]
    if len(data) % 2:
        total += data[-1]
    total = (total & 0xFFFF) + (total >> 16)
    total += total >> 16
    return (~total) & 0xFFFF


def aes_cbc(key, data, decrypt=False):
    cipher = Cipher(algorithms.AES(key), modes.CBC(bytes(16)))
    op = cipher.decryptor() if decrypt else cipher.encryptor()
    return op.update(data) + op.finalize()


def protect(key, plain, sequence, mac_key, mac_length):
    head = vlu(sequence) if sequence is not None else b""
    if not mac_length:
        pad = (-(len(head) + 2 + len(plain))) % 16
        body = plain + b"\xff" * pad
        head += checksum(body).to_bytes(2, "big")
    else:
        pad = (-(len(head) + len(plain))) % 16
        body = plain + b"\xff" * pad
    out = aes_cbc(key, head + body)
    if mac_length:
        out += hmac.new(mac_key, out, hashlib.sha256).digest()[:mac_length]
    return out


def responder_keys(initiator_component, private_key):
    """The responder's side of a keying with an ephemeral-key initiator:
    always sends a 10-byte HMAC and sequence numbers and asks for both."""
    group, public = None, None
    for kind, value in options(initiator_component):
        if kind == 0x0D:
            group, at = read_vlu(value, 0)
            public = value[at:]
    p = GROUPS[group]
    x = int.from_bytes(private_key, "big")
    own_public = minimal(pow(2, x, p))
    component = (option(0x1A, bytes([0x05, 10])) + option(0x1E, bytes([0x05]))
                 + option(0x0D, vlu(group) + own_public))
    secret = minimal(pow(int.from_bytes(public, "big"), x, p))
    mac = lambda k, d: hmac.new(k, d, hashlib.sha256).digest()
    encrypt_key = mac(secret, mac(initiator_component, component))
    decrypt_key = mac(secret, mac(component, initiator_component))
    return {
        "component": component,
        "encrypt": encrypt_key[:16],
        "decrypt": decrypt_key[:16],
        "send_mac": mac(secret, encrypt_key),
        "receive_mac": mac(secret, decrypt_key),
        "initiator_near_nonce": mac(secret, initiator_component),
        "initiator_far_nonce": mac(secret, component),
    }


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "sha256":
        print(hashlib.sha256(h(args[0])).hexdigest())
    elif command == "hmac":
        print(hmac.new(h(args[0]), h(args[1]), hashlib.sha256).hexdigest())
    elif command == "aes":
        print(aes_cbc(h(args[0]), h(args[1])).hex())
    elif command == "modexp":
        base, exponent, group = int(args[0], 16), int(args[1], 16), int(args[2])
        print(minimal(pow(base, exponent, GROUPS[group])).hex())
    elif command == "checksum":
        print("%04x" % checksum(h(args[0])))
    elif command == "protect":
        sequence = None if args[2] == "-" else int(args[2])
        print(protect(h(args[0]), h(args[1]), sequence, h(args[3]), int(args[4])).hex())
    elif command == "respond":
        keys = responder_keys(h(args[0]), h(args[1]))
        packet = protect(keys["encrypt"], h(args[2]), 0, keys["send_mac"], 10)
        print(keys["component"].hex(), packet.hex(), keys["initiator_near_nonce"].hex(),
              keys["initiator_far_nonce"].hex())
    elif command == "open":
        keys = responder_keys(h(args[0]), h(args[1]))
        body = h(args[2])
        cipher, tag = body[:-10], body[-10:]
        if hmac.new(keys["receive_mac"], cipher, hashlib.sha256).digest()[:10] != tag:
            print("bad-hmac")
            return
        plain = aes_cbc(keys["decrypt"], cipher, decrypt=True)
        sequence, at = read_vlu(plain, 0)
        print(sequence, plain[at:].hex())
    elif command == "seal":
        # A group's sealed IP multicast datagram: AES-128-CBC (zero vector)
        # of the content padded with zero bytes to whole blocks, keyed with
        # the first 16 bytes of SHA-256 of the canonical text, then the first
        # 8 bytes of HMAC-SHA-256 of the ciphertext keyed with that text.
        text = h(args[0])
        content = b"" if args[1] == "-" else h(args[1])
        padded = content + bytes(-len(content) % 16)
        sealed = aes_cbc(hashlib.sha256(text).digest()[:16], padded) if padded else b""
        print((sealed + hmac.new(text, sealed, hashlib.sha256).digest()[:8]).hex())
    elif command == "nearest":
        # The member (by peer-id discriminator) whose group address, the
        # digest of its discriminator, is the fewest steps around the ring of
        # 2^256 from the target; prints its index.
        target, ring = int(args[0], 16), 1 << 256
        def distance(member):
            address = int(hashlib.sha256(h(member)).hexdigest(), 16)
            return min((address - target) % ring, (target - address) % ring)
        distances = [distance(member) for member in args[1:]]
        print(distances.index(min(distances)))
    elif command == "havemap":
        # A multicast stream's have-map: the highest number held (from the
        # window start up) as a VLU, then one bit per lower number, bit i
        # (least significant first) naming highest - 1 - i, at most 8192.
        start, held = int(args[0]), set()
        for span in args[1:]:
            first, last = span.split("-")
            held.update(range(int(first), int(last) + 1))
        held = sorted(n for n in held if n >= start)
        top = held[-1]
        rest = [n for n in held[:-1] if n >= top - 8192]
        bitmap = bytearray((top - min(rest) + 7) // 8) if rest else bytearray()
        for n in rest:
            bitmap[(top - 1 - n) // 8] |= 1 << ((top - 1 - n) % 8)
        print((bytes([0x22]) + vlu(top) + bytes(bitmap)).hex())
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
