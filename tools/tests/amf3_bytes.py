"""The AMF3 encoding's variable-length integer, for the scripts that write
AMF3 bytes by hand (test peers, fuzz seeds): 29 bits, 7 to a byte with the
high bit saying another follows, the fourth byte holding 8."""


def u29(n):
    n &= 0x1FFFFFFF
    if n < 0x80:
        return bytes([n])
    if n < 0x4000:
        return bytes([n >> 7 | 0x80, n & 0x7F])
    if n < 0x200000:
        return bytes([n >> 14 | 0x80, n >> 7 & 0x7F | 0x80, n & 0x7F])
    return bytes([n >> 22 | 0x80, n >> 15 & 0x7F | 0x80, n >> 8 & 0x7F | 0x80, n & 0xFF])
