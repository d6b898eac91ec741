#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_stage3d_byte_code: vertex and fragment
program pairs in KGAL byte code (each input: the profile code, a flags byte
whose bit 0 asks for OpenGL ES 3, the vertex program's 16-bit length, the
vertex program, then the fragment program), assembled here from the
format's layout: matrices, samplers, indirect constant reads, conditionals,
derivatives and kills, across the versions and profiles.

    make-stage3d-seeds.py OUTPUT_DIR
"""
import struct

from seed_corpus import write_seeds

VERTEX, FRAGMENT = 0, 1
TYPES = {'va': 0, 'vc': 1, 'fc': 1, 'vt': 2, 'ft': 2, 'op': 3, 'oc': 3, 'v': 4, 'fs': 5, 'vs': 5, 'od': 6,
         'iid': 7}
OPS = {'mov': 0, 'add': 1, 'sub': 2, 'mul': 3, 'div': 4, 'rcp': 5, 'min': 6, 'max': 7, 'frc': 8, 'sqt': 9,
       'rsq': 10, 'pow': 11, 'log': 12, 'exp': 13, 'nrm': 14, 'sin': 15, 'cos': 16, 'crs': 17, 'dp3': 18,
       'dp4': 19, 'abs': 20, 'neg': 21, 'sat': 22, 'm33': 23, 'm44': 24, 'm34': 25, 'ddx': 26, 'ddy': 27,
       'ife': 28, 'ine': 29, 'ifg': 30, 'ifl': 31, 'els': 32, 'eif': 33, 'kil': 39, 'tex': 40, 'sge': 41,
       'slt': 42, 'seq': 44, 'sne': 45, 'tld': 46}
COMPONENT = {'x': 0, 'y': 1, 'z': 2, 'w': 3}


def register(name):
    prefix = name.rstrip('0123456789')
    number = int(name[len(prefix):] or 0)
    return TYPES[prefix], number


def destination(text):
    if not text:
        return 0
    name, _, mask = text.partition('.')
    kind, number = register(name)
    bits = 15 if not mask else sum(1 << COMPONENT[c] for c in mask)
    return number | bits << 16 | kind << 24


def swizzle(text):
    if not text:
        return 0xE4
    value = 0
    for i in range(4):
        value |= COMPONENT[text[min(i, len(text) - 1)]] << (2 * i)
    return value


def source(text):
    if not text:
        return 0
    if '[' in text:
        # "vc[va0.x+2].xyzw"
        name, rest = text.split('[', 1)
        inner, after = rest.split(']', 1)
        index, _, offset = inner.partition('+')
        index_name, _, select = index.partition('.')
        index_type, index_number = register(index_name)
        kind = TYPES[name]
        return (index_number | (int(offset or 0) & 0xff) << 16 | swizzle(after.lstrip('.')) << 24 | kind << 32 |
                index_type << 40 | COMPONENT[select] << 48 | 0x80 << 56)
    name, _, mask = text.partition('.')
    kind, number = register(name)
    return number | swizzle(mask) << 24 | kind << 32


def sampler(number, dimension=0, filter_=1, mipmap=0, wrap=0):
    return number | 5 << 32 | dimension << 44 | wrap << 52 | mipmap << 56 | filter_ << 60


def program(shader, version, tokens):
    out = bytearray([0xA0]) + struct.pack('<I', version) + bytes([0xA1, shader])
    for op, dest, first, second in tokens:
        s1 = source(first) if isinstance(first, str) else first
        s2 = source(second) if isinstance(second, str) else second
        out += struct.pack('<IIQQ', OPS[op], destination(dest), s1, s2)
    return bytes(out)


def pair(profile, gles3, vertex, fragment):
    return bytes([profile, 1 if gles3 else 0]) + struct.pack('<H', len(vertex)) + vertex + fragment


SEEDS = {
    'textured': pair(1, False,
                     program(VERTEX, 1, [('m44', 'op', 'va0', 'vc0'), ('mov', 'v0', 'va1', '')]),
                     program(FRAGMENT, 1, [('tex', 'ft0', 'v0', sampler(0)), ('mov', 'oc', 'ft0', '')])),
    'constrained_lit': pair(0, False,
                            program(VERTEX, 1, [('m33', 'vt0.xyz', 'va1', 'vc4'), ('nrm', 'vt0.xyz', 'vt0.xyz', ''),
                                                ('dp3', 'vt1.x', 'vt0.xyz', 'vc8'), ('sat', 'v0', 'vt1.x', ''),
                                                ('m44', 'op', 'va0', 'vc0')]),
                            program(FRAGMENT, 1, [('mul', 'ft0', 'v0', 'fc0'), ('mov', 'oc', 'ft0', '')])),
    'indirect_skinning': pair(2, False,
                              program(VERTEX, 1, [('mov', 'vt0', 'vc[va2.x+4]', ''), ('mul', 'vt0', 'vt0', 'va1.x'),
                                                  ('add', 'vt1', 'va0', 'vt0'), ('m44', 'op', 'vt1', 'vc0'),
                                                  ('mov', 'v0', 'va1', '')]),
                              program(FRAGMENT, 1, [('frc', 'ft0', 'v0', ''), ('mov', 'oc', 'ft0', '')])),
    'kill_and_compare': pair(1, False,
                             program(VERTEX, 1, [('mov', 'op', 'va0', ''), ('mov', 'v0', 'va1', '')]),
                             program(FRAGMENT, 1, [('sge', 'ft0', 'v0', 'fc0'), ('sub', 'ft1', 'ft0', 'fc1'),
                                                   ('kil', '', 'ft1.x', ''), ('tex', 'ft2', 'v0', sampler(1, 1, 1, 1, 0)),
                                                   ('mov', 'oc', 'ft2', '')])),
    'standard_conditionals': pair(3, True,
                                  program(VERTEX, 2, [('mov', 'op', 'va0', ''), ('mov', 'v0', 'va1', ''),
                                                      ('mov', 'v1', 'va2', '')]),
                                  program(FRAGMENT, 2, [('ddx', 'ft0', 'v0', ''), ('ddy', 'ft1', 'v0', ''),
                                                        ('ife', '', 'v1.x', 'fc0.x'), ('add', 'ft2', 'ft0', 'ft1'),
                                                        ('els', '', '', ''), ('mov', 'ft2', 'fc1', ''),
                                                        ('eif', '', '', ''), ('mov', 'oc', 'ft2', '')])),
    'enhanced_outputs': pair(6, True,
                             program(VERTEX, 4, [('mov', 'op', 'va0', ''), ('mov', 'v0', 'va1', ''),
                                                 ('tld', 'vt0', 'va1', sampler(0)), ('mov', 'v1', 'vt0', '')]),
                             program(FRAGMENT, 4, [('mov', 'oc', 'v0', ''), ('mov', 'oc1', 'v1', ''),
                                                   ('mov', 'od.x', 'v0.x', '')])),
    'functions': pair(4, True,
                      program(VERTEX, 2, [('sin', 'vt0', 'va0', ''), ('cos', 'vt1', 'va0', ''),
                                          ('pow', 'vt2', 'vt0', 'vc0'), ('log', 'vt3', 'vt1', ''),
                                          ('exp', 'vt4', 'vt3', ''), ('crs', 'vt5.xyz', 'vt0', 'vt1'),
                                          ('rsq', 'vt6', 'vt2', ''), ('div', 'vt7', 'vt6', 'vc1'),
                                          ('mov', 'op', 'va0', ''), ('mov', 'v0', 'vt7', '')]),
                      program(FRAGMENT, 2, [('abs', 'ft0', 'v0', ''), ('neg', 'ft1', 'ft0', ''),
                                            ('min', 'ft2', 'ft1', 'fc0'), ('max', 'ft3', 'ft2', 'fc1'),
                                            ('seq', 'ft4', 'ft3', 'fc2'), ('sne', 'ft5', 'ft3', 'fc2'),
                                            ('slt', 'ft6', 'ft4', 'ft5'), ('mov', 'oc', 'ft6', '')])),
}

if __name__ == "__main__":
    write_seeds(SEEDS)
