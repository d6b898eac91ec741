# Decrypts an encrypted database page by page as its format is laid down
# (AES-128 counter keystream over data and tag, CBC-MAC tag of the plain
# data, page 1's bytes 16 to 23 in plain text), with python's own AES.
# Prints one line per page: its number and "ok" or "bad" (the tag), and
# writes the plain pages (their reserved bytes zeroed) to the output file,
# a database the stock sqlite3 tool can read.
#
#   page_oracle.py DATABASE KEY-HEX OUTPUT
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

path, key_hex, out_path = sys.argv[1:4]
data = open(path, "rb").read()
given = bytes.fromhex(key_hex)
key = bytes(given[i % len(given)] for i in range(16))
page_size = int.from_bytes(data[16:18], "big")
if page_size == 1:
    page_size = 65536
reserved = data[20]
usable = page_size - reserved
ecb = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
plain_pages = []
for index in range(len(data) // page_size):
    page = data[index * page_size:(index + 1) * page_size]
    nonce = page[usable + 16:usable + 32]
    counter = nonce[4] | (nonce[5] << 8)
    blocks = bytearray()
    for j in range(usable // 16 + 1):
        block = bytearray(nonce)
        value = (counter + j) & 0xFFFF
        block[4] = value & 0xFF
        block[5] = value >> 8
        blocks += block
    stream = ecb.update(bytes(blocks))
    plain = bytearray(a ^ b for a, b in zip(page[:usable + 16], stream))
    if index == 0:
        plain[16:24] = page[16:24]
    iv = ecb.update(nonce)
    mac = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    tag = (mac.update(bytes(plain[:usable])) + mac.finalize())[-16:]
    print(index + 1, "ok" if tag == bytes(plain[usable:usable + 16]) else "bad")
    plain_pages.append(bytes(plain[:usable]) + bytes(reserved))
open(out_path, "wb").write(b"".join(plain_pages))
