# Decrypts an encrypted database page by page as its format is laid down
# (AES-128 counter keystream over data and tag, CBC-MAC tag of the plain
# data followed by the block of the page's number, page 1's bytes 16 to 23
# in plain text), with python's own AES. Prints one line per page: its
# number and "ok" or "bad" (the tag), and writes the plain pages (their
# reserved bytes zeroed) to the output file, a database the stock sqlite3
# tool can read. With "unbound" the tags are those of files written before
# pages were bound to their numbers: the data's alone.
#
#   page_oracle.py DATABASE KEY-HEX OUTPUT [unbound]
#
# The other way, a plain database the stock tool made (with 32 reserved
# bytes per page) is encrypted in that older form, each page under a fresh
# nonce:
#
#   page_oracle.py --encrypt-unbound PLAIN KEY-HEX OUTPUT
import os
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def keystream(ecb, nonce, usable):
    counter = nonce[4] | (nonce[5] << 8)
    blocks = bytearray()
    for j in range(usable // 16 + 1):
        block = bytearray(nonce)
        value = (counter + j) & 0xFFFF
        block[4] = value & 0xFF
        block[5] = value >> 8
        blocks += block
    return ecb.update(bytes(blocks))


def tag_of(key, ecb, plain, nonce, number, bound):
    iv = ecb.update(nonce)
    mac = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    message = bytes(plain)
    if bound:
        message += number.to_bytes(4, "little") + bytes(12)
    return (mac.update(message) + mac.finalize())[-16:]


def layout(data):
    page_size = int.from_bytes(data[16:18], "big")
    if page_size == 1:
        page_size = 65536
    return page_size, page_size - data[20]


def main():
    encrypting = sys.argv[1] == "--encrypt-unbound"
    args = sys.argv[2:] if encrypting else sys.argv[1:]
    path, key_hex, out_path = args[:3]
    bound = not encrypting and not (len(args) > 3 and args[3] == "unbound")
    data = open(path, "rb").read()
    given = bytes.fromhex(key_hex)
    key = bytes(given[i % len(given)] for i in range(16))
    page_size, usable = layout(data)
    reserved = page_size - usable
    ecb = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    pages = []
    for index in range(len(data) // page_size):
        page = data[index * page_size:(index + 1) * page_size]
        if encrypting:
            nonce = os.urandom(16)
            tag = tag_of(key, ecb, page[:usable], nonce, index + 1, False)
            stream = keystream(ecb, nonce, usable)
            sealed = bytearray(a ^ b for a, b in zip(page[:usable] + tag, stream))
            if index == 0:
                sealed[16:24] = page[16:24]
            pages.append(bytes(sealed) + nonce + bytes(reserved - 32))
            continue
        nonce = page[usable + 16:usable + 32]
        plain = bytearray(a ^ b for a, b in zip(page[:usable + 16], keystream(ecb, nonce, usable)))
        if index == 0:
            plain[16:24] = page[16:24]
        tag = tag_of(key, ecb, plain[:usable], nonce, index + 1, bound)
        print(index + 1, "ok" if tag == bytes(plain[usable:usable + 16]) else "bad")
        pages.append(bytes(plain[:usable]) + bytes(reserved))
    open(out_path, "wb").write(b"".join(pages))


main()
