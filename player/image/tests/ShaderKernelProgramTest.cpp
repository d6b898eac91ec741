// The shader kernel interpreter and the byte-code translator. Every byte-code
// operation is checked against a python program that assembles the kernels
// and evaluates the same operations over every pixel with numpy, written
// from the byte-code rules alone; the interpreter's own edge cases (lanes,
// integer division, conditionals lane by lane, malformed records) are
// checked on hand-made records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "player/image/ShaderByteCode.h"
#include "player/image/ShaderKernelProgram.h"
#include "player/image/ShaderTranslator.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

// Checks kernels by two routes. On the first, the Python source in this string prints one random
// image and then a line for each kernel with its byte code, parameter values and expected pixels;
// the C++ side parses, translates and encodes that byte code and runs it on the same image. On the
// second, Records builds a program by hand and Pixels provides the images it reads and writes.
// Both end in a ShaderKernelProgram that gets its inputs, coordinates and output before it runs.
// The last two tests stop at the parser and translator.
const char* kShaderOracle = R"PY(
# Assembles shader byte code from a list of operations and evaluates the same
# operations over every pixel with numpy, from the byte-code rules alone.
import struct, sys
import numpy as np

f32 = np.float32
OPS = dict(nop=0x00, add=0x01, sub=0x02, mul=0x03, rcp=0x04, div=0x05, atan2=0x06, pow=0x07, mod=0x08,
           min=0x09, max=0x0A, step=0x0B, sin=0x0C, cos=0x0D, tan=0x0E, asin=0x0F, acos=0x10, atan=0x11,
           exp=0x12, exp2=0x13, log=0x14, log2=0x15, sqrt=0x16, rsqrt=0x17, abs=0x18, sign=0x19, floor=0x1A,
           ceil=0x1B, fract=0x1C, mov=0x1D, ftoi=0x1E, itof=0x1F, mmm=0x20, vmm=0x21, mvm=0x22, normalize=0x23,
           length=0x24, distance=0x25, dot=0x26, cross=0x27, eq=0x28, ne=0x29, lt=0x2A, le=0x2B, lnot=0x2C,
           land=0x2D, lor=0x2E, lxor=0x2F, sample=0x30, samplelinear=0x31, load=0x32, if_=0x34, else_=0x35,
           endif=0x36, ftob=0x37, btof=0x38, itob=0x39, btoi=0x3A, veq=0x3B, vne=0x3C, any=0x3D, all=0x3E)
COMP = 'xyzw'

def regnum(name):
    return (0x8000 if name[0] == 'i' else 0) | int(name[1:])

def maskbits(m):
    return sum(8 >> COMP.index(c) for c in m)

def swz(s):
    v = 0
    for k, c in enumerate(s):
        v |= COMP.index(c) << (6 - 2 * k)
    return v

def cstr(s):
    return s.encode() + b'\0'

def assemble(params, inputs, code):
    out = bytearray(b'\xa5' + struct.pack('<I', 1))
    name = b'test'
    out += b'\xa4' + struct.pack('<H', len(name)) + name
    out += b'\xa0' + bytes([12]) + cstr('vendor') + cstr('tests')
    for (q, typ, reg, mask, pname, default) in params:
        out += b'\xa1' + bytes([q, typ]) + struct.pack('<H', regnum(reg)) + bytes([maskbits(mask) << 4]) + cstr(pname)
        if default is not None:
            integer = 8 <= typ <= 11 or typ >= 13
            out += b'\xa2' + bytes([typ]) + cstr('defaultValue')
            for v in default:
                out += struct.pack('>h', int(v)) if integer else struct.pack('>f', v)
    for (index, channels, iname) in inputs:
        out += b'\xa3' + bytes([index, channels]) + cstr(iname)
    for ins in code:
        op = ins[0]
        if op == 'load':
            _, dst, m, value = ins
            val = struct.pack('<i', value) if dst[0] == 'i' else struct.pack('>f', value)
            out += bytes([OPS[op]]) + struct.pack('<H', regnum(dst)) + bytes([maskbits(m) << 4]) + val
        elif op in ('if_',):
            _, src, s = ins
            out += bytes([OPS[op], 0, 0, 0]) + struct.pack('<H', regnum(src)) + bytes([swz(s), 0])
        elif op in ('else_', 'endif'):
            out += bytes([OPS[op]]) + bytes(7)
        else:
            _, dst, m, src, s = ins[:5]
            extra = ins[5] if len(ins) > 5 else 0
            matrix = ins[6] if len(ins) > 6 else 0
            sizebits = (len(s) - 1) | (matrix - 1 if matrix else 0) << 2
            out += bytes([OPS[op]]) + struct.pack('<H', regnum(dst)) + bytes([maskbits(m) << 4 | sizebits])
            out += struct.pack('<H', regnum(src)) + bytes([swz(s), extra])
    return bytes(out)

class Machine:
    def __init__(self, n, image):
        self.f = {}
        self.i = {}
        self.n = n
        self.image = image  # (h, w, 4) uint8, BGRA

    def get(self, name, comp):
        bank = self.i if name[0] == 'i' else self.f
        key = (int(name[1:]), comp)
        if key not in bank:
            bank[key] = np.zeros(self.n, np.int32 if name[0] == 'i' else f32)
        return bank[key]

    def put(self, name, comp, value, active):
        old = self.get(name, comp)
        bank = self.i if name[0] == 'i' else self.f
        bank[(int(name[1:]), comp)] = np.where(active, value, old).astype(old.dtype)

def sample_image(m, x, y, linear):
    img = m.image.astype(np.int64)
    h, w = img.shape[:2]
    def fixed(v):
        q = np.rint(((v + f32(-0.5)) + f32(0.5)) * f32(256)).astype(np.float64)
        q = np.where(q > 0, q, 0)
        return np.minimum(q, 1 << 30).astype(np.int64)
    fx, fy = fixed(x), fixed(y)
    x0 = np.minimum(fx >> 8, w - 1); y0 = np.minimum(fy >> 8, h - 1)
    if not linear:
        px = img[y0, x0]
    else:
        x1 = np.minimum(x0 + 1, w - 1); y1 = np.minimum(y0 + 1, h - 1)
        wx = (fx & 255)[:, None]; wy = (fy & 255)[:, None]
        top = (img[y0, x0] * (256 - wx) + img[y0, x1] * wx) >> 8
        bot = (img[y1, x0] * (256 - wx) + img[y1, x1] * wx) >> 8
        px = (top * (256 - wy) + bot * wy) >> 8
    # registers r, g, b, a from bytes 2, 1, 0, 3
    return [px[:, 2].astype(f32) / f32(255), px[:, 1].astype(f32) / f32(255),
            px[:, 0].astype(f32) / f32(255), px[:, 3].astype(f32) / f32(255)]

def evaluate(params, code, values, width, height, image):
    n = width * height
    m = Machine(n, image)
    xs = (np.arange(n) % width).astype(f32) + f32(0.5)
    ys = (np.arange(n) // width).astype(f32) + f32(0.5)
    for k, (q, typ, reg, mask, pname, default) in enumerate(params):
        if q == 2:
            continue
        if pname == '_OutCoord':
            m.put(reg, COMP.index(mask[0]), xs, True)
            m.put(reg, COMP.index(mask[1]), ys, True)
            continue
        vals = values[k] if k < len(values) and values[k] is not None else default
        cells = {5: 4, 6: 9, 7: 16}.get(typ)
        if cells:
            side = {4: 2, 9: 3, 16: 4}[cells]
            for idx in range(cells):
                col, row = divmod(idx, side)
                if side == 2:
                    m.put(reg, col * 2 + row, np.full(n, vals[idx], f32), True)
                else:
                    m.put('f%d' % (int(reg[1:]) + col), row, np.full(n, vals[idx], f32), True)
        else:
            for c, v in zip(mask, vals):
                if reg[0] == 'i':
                    m.put(reg, COMP.index(c), np.full(n, int(v), np.int32), True)
                else:
                    m.put(reg, COMP.index(c), np.full(n, v, f32), True)
    active = np.ones(n, bool)
    stack = []
    with np.errstate(all='ignore'):
        for ins in code:
            op = ins[0]
            if op == 'if_':
                c = m.get(ins[1], COMP.index(ins[2][0]))
                cond = c != 0
                stack.append((active, cond))
                active = active & cond
                continue
            if op == 'else_':
                outer, cond = stack[-1]
                active = outer & ~cond
                continue
            if op == 'endif':
                active = stack.pop()[0]
                continue
            if op == 'load':
                _, dst, mk, value = ins
                for c in mk:
                    m.put(dst, COMP.index(c), np.full(n, value, np.int32 if dst[0] == 'i' else f32), active)
                continue
            dst, mk, src, s = ins[1:5]
            dcomps = [COMP.index(c) for c in mk]
            srcv = [m.get(src, COMP.index(c)) for c in s]
            if op in ('sample', 'samplelinear'):
                px = sample_image(m, srcv[0], srcv[1], op == 'samplelinear')
                for c in dcomps:
                    m.put(dst, c, px[c], active)
                continue
            if op in ('mmm', 'vmm', 'mvm'):
                side = ins[6]
                def cell(r, row, col):
                    if side == 2:
                        return m.get(r, col * 2 + row)
                    return m.get(r[0] + str(int(r[1:]) + col), row)
                if op == 'mmm':
                    res = {}
                    for col in range(side):
                        for row in range(side):
                            acc = cell(dst, row, 0) * cell(src, 0, col)
                            for k in range(1, side):
                                acc = (acc + cell(dst, row, k) * cell(src, k, col)).astype(f32)
                            res[(row, col)] = acc
                    for (row, col), v in res.items():
                        if side == 2:
                            m.put(dst, col * 2 + row, v, active)
                        else:
                            m.put(dst[0] + str(int(dst[1:]) + col), row, v, active)
                else:
                    vec = [m.get(dst, c) for c in dcomps]
                    out = []
                    for k in range(side):
                        if op == 'vmm':
                            terms = [vec[j] * cell(src, j, k) for j in range(side)]
                        else:
                            terms = [cell(src, k, j) * vec[j] for j in range(side)]
                        acc = terms[0]
                        for t in terms[1:]:
                            acc = (acc + t).astype(f32)
                        out.append(acc)
                    for c, v in zip(dcomps, out):
                        m.put(dst, c, v, active)
                continue
            first = [m.get(dst, k) for k in range(len(s))]
            def dot(a, b):
                acc = a[0] * b[0]
                for p, q in zip(a[1:], b[1:]):
                    acc = (acc + p * q).astype(f32)
                return acc
            red = None
            if op == 'length':
                red = np.sqrt(dot(srcv, srcv))
            elif op == 'dot':
                red = dot(first, srcv)
            elif op == 'distance':
                d = [a - b for a, b in zip(first, srcv)]
                red = np.sqrt(dot(d, d))
            elif op in ('veq', 'vne'):
                e = np.ones(n, bool)
                for a, b in zip(first, srcv):
                    e &= a == b
                red = (e if op == 'veq' else ~e).astype(np.int32)
            elif op in ('any', 'all'):
                bs = [b != 0 for b in srcv]
                e = bs[0]
                for b in bs[1:]:
                    e = (e | b) if op == 'any' else (e & b)
                red = e.astype(np.int32)
            if red is not None:
                if dst[0] == 'f':
                    red = red.astype(f32)
                m.put(dst, dcomps[0], red, active)
                continue
            if op == 'normalize':
                ln = np.sqrt(dot(srcv, srcv))
                res = [v / ln for v in srcv]
            elif op == 'cross':
                a, b = first, srcv
                res = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
            else:
                dv = [m.get(dst, c) for c in dcomps]
                res = []
                for a, b in zip(dv, srcv):
                    isint = dst[0] == 'i'
                    if op == 'add': r = a + b
                    elif op == 'sub': r = a - b
                    elif op == 'mul': r = a * b
                    elif op == 'div':
                        if isint:
                            bb = np.where(b == 0, 1, b)
                            q = np.trunc(a.astype(np.float64) / bb).astype(np.int64)
                            r = np.where(b == 0, 0, q).astype(np.int32)
                        else:
                            r = a / b
                    elif op == 'atan2': r = np.arctan2(a, b)
                    elif op == 'pow': r = np.power(a, b)
                    elif op == 'mod': r = a - b * np.floor(a / b)
                    elif op == 'min': r = np.minimum(a, b)
                    elif op == 'max': r = np.maximum(a, b)
                    elif op == 'step': r = np.where(b < a, f32(0), f32(1))
                    elif op in ('eq', 'ne', 'lt', 'le'):
                        t = {'eq': a == b, 'ne': a != b, 'lt': a < b, 'le': a <= b}[op]
                        r = t.astype(np.int32 if isint else f32)
                    elif op == 'land': r = a & b
                    elif op == 'lor': r = a | b
                    elif op == 'lxor': r = a ^ b
                    elif op == 'rcp': r = f32(1) / b
                    elif op == 'sin': r = np.sin(b)
                    elif op == 'cos': r = np.cos(b)
                    elif op == 'tan': r = np.tan(b)
                    elif op == 'asin': r = np.arcsin(b)
                    elif op == 'acos': r = np.arccos(b)
                    elif op == 'atan': r = np.arctan(b)
                    elif op == 'exp': r = np.exp(b)
                    elif op == 'exp2': r = np.exp2(b)
                    elif op == 'log': r = np.log(b)
                    elif op == 'log2': r = np.log2(b)
                    elif op == 'sqrt': r = np.sqrt(b)
                    elif op == 'rsqrt': r = f32(1) / np.sqrt(b)
                    elif op == 'abs': r = np.abs(b)
                    elif op == 'sign': r = np.sign(b)
                    elif op == 'floor': r = np.floor(b)
                    elif op == 'ceil': r = np.ceil(b)
                    elif op == 'fract': r = b - np.floor(b)
                    elif op in ('mov', 'btoi'): r = b
                    elif op == 'ftoi': r = np.trunc(b).astype(np.int32)
                    elif op in ('itof', 'btof'): r = b.astype(f32)
                    elif op == 'lnot': r = (b == 0).astype(np.int32)
                    elif op in ('ftob', 'itob'): r = (b != 0).astype(np.int32)
                    else: raise ValueError(op)
                    res.append(r)
            for c, v in zip(dcomps, res):
                m.put(dst, c, v, active)
    outp = [p for p in params if p[0] == 2][0]
    return [m.get(outp[2], COMP.index(c)) for c in outp[3]]
rng = np.random.default_rng(1229)
W, H = 7, 3
image = rng.integers(0, 256, size=(H, W, 4), dtype=np.uint8)
BASE_P = [(1, 2, 'f0', 'xy', '_OutCoord', None), (2, 4, 'f1', 'xyzw', 'dst', None)]
BASE_I = [(0, 4, 'src')]
SAMPLE = [('sample', 'f2', 'xyzw', 'f0', 'xy', 0)]
def loads(reg, vals):
    return [('load', reg, c, float(v) if reg[0] == 'f' else int(v)) for c, v in zip('xyzw', vals)]
cases = []
def case(name, code, kind='f', params=None, values=(), extra_inputs=()):
    cases.append((name, (params or []) + BASE_P, BASE_I + list(extra_inputs), code, list(values), kind))
for op in ['add', 'sub', 'mul', 'div', 'atan2', 'pow', 'mod', 'min', 'max', 'step']:
    case(op, SAMPLE + loads('f3', [0.25, -1.5, 0.75, 2.0]) + [(op, 'f2', 'xyzw', 'f3', 'wzyx'), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')])
# A swizzle that reads what the same instruction writes.
case('add_overlap', SAMPLE + [('add', 'f2', 'xy', 'f2', 'yx'), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')])
SCALED = SAMPLE + loads('f3', [4, 4, 4, 4]) + loads('f4', [2, 2, 2, 2]) + [('mul', 'f2', 'xyzw', 'f3', 'xyzw'), ('sub', 'f2', 'xyzw', 'f4', 'xyzw')]
for op in ['rcp', 'sin', 'cos', 'tan', 'asin', 'acos', 'atan', 'exp', 'exp2', 'log', 'log2', 'sqrt', 'rsqrt', 'abs', 'sign', 'floor', 'ceil', 'fract', 'mov']:
    case(op, SCALED + [(op, 'f1', 'xyzw', 'f2', 'xyzw')])
TEN = SAMPLE + loads('f3', [10, 10, 10, 10]) + loads('f4', [5, 5, 5, 5]) + [('mul', 'f2', 'xyzw', 'f3', 'xyzw'), ('sub', 'f2', 'xyzw', 'f4', 'xyzw'), ('ftoi', 'i0', 'xyzw', 'f2', 'xyzw')]
for op in ['add', 'sub', 'mul', 'div']:
    case('int_' + op, TEN + loads('i1', [3, 0, -1, -4]) + [(op, 'i0', 'xyzw', 'i1', 'xyzw'), ('itof', 'f1', 'xyzw', 'i0', 'xyzw')])
for op in ['eq', 'ne', 'lt', 'le']:
    case('cmp_' + op, SAMPLE + loads('f3', [0.5, 0.5, 0.5, 0.5]) + [(op, 'f2', 'xyzw', 'f3', 'xyzw'), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')])
    case('int_cmp_' + op, TEN + loads('i1', [0, 1, -2, 3]) + [(op, 'i0', 'xyzw', 'i1', 'xyzw'), ('itof', 'f1', 'xyzw', 'i0', 'xyzw')])
BOOLS = SAMPLE + loads('f3', [2, 2, 2, 2]) + [('mul', 'f2', 'xyzw', 'f3', 'xyzw'), ('floor', 'f2', 'xyzw', 'f2', 'xyzw'), ('ftob', 'i0', 'xyzw', 'f2', 'xyzw')] + loads('i1', [1, 0, 1, 0])
for op in ['land', 'lor', 'lxor']:
    case(op, BOOLS + [(op, 'i0', 'xyzw', 'i1', 'xyzw'), ('btof', 'f1', 'xyzw', 'i0', 'xyzw')])
case('lnot', BOOLS + [('lnot', 'i2', 'xyzw', 'i0', 'wzyx'), ('btoi', 'i0', 'xyzw', 'i2', 'xyzw'), ('btof', 'f1', 'xyzw', 'i0', 'xyzw')])
case('itob', TEN + [('itob', 'i2', 'xyzw', 'i0', 'xyzw'), ('btof', 'f1', 'xyzw', 'i2', 'xyzw')])
case('any_all', BOOLS + [('any', 'i2', 'x', 'i0', 'xyz'), ('all', 'i2', 'y', 'i0', 'xy'), ('any', 'i2', 'z', 'i1', 'yw'), ('all', 'i2', 'w', 'i0', 'w'), ('btof', 'f1', 'xyzw', 'i2', 'xyzw')])
VEC = SCALED + loads('f3', [0.5, -0.25, 1.5, 0.75])
case('normalize_length', VEC + [('normalize', 'f1', 'xyz', 'f2', 'xyz'), ('length', 'f1', 'w', 'f2', 'xyzw')])
case('dot_distance', VEC + [('mov', 'f5', 'xyzw', 'f2', 'xyzw'), ('dot', 'f5', 'x', 'f3', 'xyz'), ('mov', 'f6', 'xyzw', 'f2', 'xyzw'), ('distance', 'f6', 'x', 'f3', 'xy'),
                            ('mov', 'f1', 'xyzw', 'f2', 'xyzw'), ('mov', 'f1', 'x', 'f5', 'x'), ('mov', 'f1', 'y', 'f6', 'x')])
case('cross', VEC + [('cross', 'f2', 'xyz', 'f3', 'zxy'), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')])
case('vector_equal', BOOLS + loads('f4', [1, 1, 0, 1]) + [('veq', 'i0', 'x', 'i1', 'xy'), ('mov', 'f6', 'xyzw', 'f2', 'xyzw'), ('vne', 'f6', 'x', 'f4', 'xyz'),
                              ('mov', 'f5', 'xyzw', 'f2', 'xyzw'), ('veq', 'f5', 'x', 'f4', 'xyzw'),
                              ('btof', 'f1', 'x', 'i0', 'x'), ('mov', 'f1', 'y', 'f6', 'x'), ('mov', 'f1', 'z', 'f5', 'x'), ('mov', 'f1', 'w', 'f2', 'w')])
MATS = [(1, 5, 'f4', 'xyzw', 'm2', None), (1, 6, 'f5', 'xyz', 'm3', None), (1, 7, 'f8', 'xyzw', 'm4', None), (1, 7, 'f12', 'xyzw', 'n4', None)]
mvals = [list(rng.uniform(-2, 2, 4)), list(rng.uniform(-2, 2, 9)), list(rng.uniform(-2, 2, 16)), list(rng.uniform(-2, 2, 16))]
case('vector_matrix', SCALED + [('vmm', 'f2', 'xy', 'f4', 'xyzw', 0, 2), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')], params=MATS, values=mvals)
case('matrix_vector', SCALED + [('mvm', 'f2', 'xyz', 'f5', 'xyz', 0, 3), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')], params=MATS, values=mvals)
case('vector_matrix4', SCALED + [('vmm', 'f2', 'xyzw', 'f8', 'xyzw', 0, 4), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')], params=MATS, values=mvals)
case('matrix_matrix', SCALED + [('mmm', 'f8', 'xyzw', 'f12', 'xyzw', 0, 4), ('mmm', 'f4', 'xyzw', 'f4', 'xyzw', 0, 2), ('mov', 'f1', 'xyzw', 'f10', 'xyzw'), ('add', 'f1', 'xyzw', 'f4', 'xyzw')], params=MATS, values=mvals)
COND = SAMPLE + loads('f3', [0.5, 0.5, 2.0, 0.25]) + loads('i1', [0, 1, 0, 0]) + [('mov', 'f6', 'xyzw', 'f2', 'xyzw'), ('lt', 'f6', 'x', 'f3', 'x'), ('lt', 'f6', 'y', 'f3', 'y')]
case('if_else', COND + [('if_', 'f6', 'x'), ('mul', 'f2', 'xyzw', 'f3', 'zzzz'), ('if_', 'f6', 'y'), ('add', 'f2', 'x', 'f3', 'w'), ('else_',), ('sub', 'f2', 'y', 'f3', 'w'), ('endif',),
                        ('else_',), ('sub', 'f2', 'xyzw', 'f3', 'wwww'), ('if_', 'i1', 'y'), ('mov', 'f2', 'w', 'f3', 'x'), ('endif',), ('endif',), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')])
COORD = loads('f3', [0.73, 0.61, 0.21, -0.4]) + [('mov', 'f4', 'xy', 'f0', 'xy'), ('mul', 'f4', 'xy', 'f3', 'xy'), ('add', 'f4', 'xy', 'f3', 'zw')]
case('sample_linear', COORD + [('samplelinear', 'f1', 'xyzw', 'f4', 'xy', 0)], kind='b')
case('sample_nearest_scaled', COORD + [('sample', 'f1', 'xyzw', 'f4', 'yx', 0)], kind='b')
case('sample_second_input', COORD + [('samplelinear', 'f1', 'xyzw', 'f4', 'xy', 1), ('sample', 'f2', 'xyzw', 'f0', 'xy', 0), ('add', 'f1', 'xyzw', 'f2', 'xyzw')], kind='f', extra_inputs=[(1, 4, 'second')])
case('write_clamps_colours_to_alpha', SAMPLE + loads('f3', [3, 0.5, -1, 1]) + [('mul', 'f2', 'xyzw', 'f3', 'xyzw'), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')], kind='b')
P = [(1, 4, 'f5', 'xyzw', 'tint', [0.5, 0.25, 2.0, 1.0]), (1, 8, 'i2', 'x', 'count', [3])]
PCODE = SAMPLE + [('mul', 'f2', 'xyzw', 'f5', 'xyzw'), ('itof', 'f6', 'x', 'i2', 'x'), ('add', 'f2', 'x', 'f6', 'x'), ('mov', 'f1', 'xyzw', 'f2', 'xyzw')]
case('parameter_defaults', PCODE, params=P)
case('parameter_values', PCODE, params=P, values=[[1.5, -1, 0.125, 3], [-7]])
out = []
for (name, params, inputs, code, values, kind) in cases:
    values = values + [None] * (len(params) - len(values))
    bc = assemble(params, inputs, code)
    res = evaluate(params, code, values, W, H, image)
    if kind == 'f':
        arr = np.stack(res, axis=1).astype('<f4')
        exp = arr.tobytes().hex()
    else:
        a = np.clip(res[3], f32(0), f32(1)) if len(res) == 4 else np.ones(W * H, f32)
        cols = [np.clip(np.clip(r, f32(0), None), None, a) for r in res[:3]]
        q = [np.rint(c * f32(255)).astype(np.uint8) for c in cols + [a]]
        exp = np.stack([q[2], q[1], q[0], q[3]], axis=1).tobytes().hex()
    vals = ';'.join('' if v is None else ','.join(repr(float(x)) for x in v) for v in values)
    out.append('%s %s %d %d %s %s %s' % (name, kind, W, H, bc.hex(), vals or '-', exp))
print(image.tobytes().hex())
print('\n'.join(out))
)PY";

// Takes two digits for each byte; a lone digit at the end would be dropped, and std::stoi throws
// on a pair that does not start with a hex digit.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// Cuts text at each separator and keeps empty parts, since the position of a part tells which
// parameter it belongs to. Empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // std::getline reports no empty part after a final separator, so it is added here. The text
    // ";" therefore gives two empty parts, which is what the Python program prints for a kernel
    // with two parameters and no values.
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// Turns the values field into one list of numbers for each parameter, in the order of declaration.
// An empty list means that no value was given and the default applies. In
// "1.5,-1.0,0.125,3.0;-7.0;;" the first two parameters have values and the last two, the
// coordinates and the output, have none.
ShaderParameterValues valuesOf(const std::string& field) {
    ShaderParameterValues values;
    // A hyphen stands in for an empty field, because reading with >> would skip an empty one and
    // take the expected pixels for the values.
    if (field == "-")
        return values;
    for (const std::string& entry : split(field, ';')) {
        std::vector<double> v;
        for (const std::string& number : split(entry, ','))
            if (!number.empty())
                v.push_back(std::stod(number));
        // Added even when empty, so that the entries after it keep their parameters.
        values.push_back(v);
    }
    return values;
}

bool close(float got, float want) {
    if (std::isnan(want))
        return std::isnan(got);
    if (std::isinf(want))
        return got == want;
    return std::fabs(got - want) <= 2e-5f + 2e-5f * std::fabs(want);
}

// Each line of the Python output is a complete case. The kernels end by moving their result into
// the output register f1, and integer results are first converted to float, so one comparison
// serves them all. The operands are picked for their edges: integer division uses the divisors 3,
// 0, -1 and -4, and the input of the one-operand functions is scaled to -2 to 2, which takes log,
// sqrt and asin outside their domains and makes the NaN rule of close() necessary.
TEST(ShaderByteCode, EveryOperationAgreesWithNumpy) {
    bool ok = false;
    // The random generator in the Python program has a fixed seed, so its image and matrices do
    // not change from run to run.
    std::vector<uint8_t> answer = test::runPython(kShaderOracle, {}, &ok, test::kSystemPython);
    ASSERT_TRUE(ok) << "the system python3 with numpy must run the oracle";
    std::istringstream lines(std::string(answer.begin(), answer.end()));
    std::string imageHex;
    // The first line is the image on its own, 7 x 3 pixels of 4 bytes, and must be taken before
    // the loop reads the cases. All the cases sample this one image.
    ASSERT_TRUE(std::getline(lines, imageHex));
    std::vector<uint8_t> pixels = fromHex(imageHex);
    std::string line;
    int cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, kind, codeHex, valuesField, expectedHex;
        int32_t width = 0, height = 0;
        // The fields are separated by spaces, so none of them may be empty or contain one.
        fields >> name >> kind >> width >> height >> codeHex >> valuesField >> expectedHex;
        SCOPED_TRACE(name);
        ++cases;
        ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);
        std::vector<uint8_t> bytes = fromHex(codeHex);
        ShaderByteCode code;
        std::string error;
        ASSERT_TRUE(parseShaderByteCode(bytes.data(), bytes.size(), code, &error)) << error;
        // The Python assembler names every kernel "test"; finding that name shows that the parser
        // read the 16-bit length before it correctly.
        EXPECT_EQ(code.name, "test");
        TranslatedShader translated;
        // Values are bound during translation, not when the program runs. That is why the two
        // parameter cases can share the same code and differ in this argument alone.
        ASSERT_TRUE(translateShader(code, valuesOf(valuesField), translated, &error)) << error;
        std::vector<uint8_t> records = encodeShaderRecords(translated.records);
        ShaderKernelProgram program(records.data(), records.size());
        // Byte code that parses and translates must also give records that the interpreter
        // accepts, which is a check of its own on their header and register numbers.
        ASSERT_TRUE(program.hasProgram());
        ShaderImage input{width, height, ShaderPixelKind::Bgra8, 4, ptrdiff_t(width) * 4, pixels.data()};
        // The same image is set for both input indices because the Python evaluation samples one
        // image whatever index the instruction names. A kernel that declares a single input does
        // not read index 1.
        program.setInput(0, input);
        program.setInput(1, input);
        // Starts at the centre of the first pixel and moves one unit for each column and each row,
        // which matches the x + 0.5 and y + 0.5 that numpy uses for _OutCoord.
        program.setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
        std::vector<uint8_t> expected = fromHex(expectedHex);
        // Filled with 0xAB so that bytes the program leaves unwritten show up as differences and
        // do not pass for zeros.
        std::vector<uint8_t> out(expected.size(), 0xAB);
        // The row stride follows from the size of the expected data. For float output it is 7
        // pixels x 4 channels x 4 bytes = 112, for byte output 28, so the rows lie one after
        // another without padding, as numpy wrote them.
        ShaderImage output{width, height, kind == "f" ? ShaderPixelKind::Float32 : ShaderPixelKind::Bgra8,
                           translated.outputChannels, ptrdiff_t(out.size()) / height, out.data()};
        program.setOutput(output);
        program.runArea(width, height);
        // Byte output has to match exactly. These cases are about the rounding to 0 to 255, the
        // limit of each colour to alpha and the fixed-point weights of linear sampling, and a
        // tolerance would hide an error of one step in any of them.
        if (kind == "b") {
            EXPECT_EQ(out, expected);
            continue;
        }
        // Float output is compared value by value before any clamping, so results below 0 or above
        // 1, infinities and NaN reach the comparison as they are.
        for (size_t i = 0; i < out.size() / 4; ++i) {
            float got, want;
            // Copied rather than read through a float pointer, since the bytes come from a vector
            // of uint8_t.
            std::memcpy(&got, &out[i * 4], 4);
            std::memcpy(&want, &expected[i * 4], 4);
            EXPECT_TRUE(close(got, want)) << "value " << i << ": " << got << " where numpy gives " << want;
        }
    }
    // The Python program defines 63 cases. The lower bound catches output that was cut short,
    // which would otherwise pass with fewer kernels checked.
    EXPECT_GT(cases, 60);
}

// Records of a test program; the header is added by `program`.
struct Records {
    std::vector<ShaderRecord> list;
    // The size of the register file that the header announces. Records that name a register at or
    // above it make the program invalid, which some tests bring about on purpose by lowering it.
    uint32_t registers = 16;
    // Appends a record with its filter, mask and input fields left at their defaults; write() and
    // sample() set the ones they need on the record just added. What b, c and d mean depends on
    // the opcode: for Constant, b is the raw 32-bit word, and for the arithmetic used here a is
    // the target.
    Records& op(uint8_t opcode, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        ShaderRecord r;
        r.opcode = opcode;
        r.a = a;
        r.b = b;
        r.c = c;
        r.d = d;
        list.push_back(r);
        return *this;
    }
    // Writes four registers from a onwards as red, green, blue and alpha. In the mask 8 is red, 4
    // green, 2 blue and 1 alpha, so the default of 15 writes them all.
    Records& write(uint32_t a, uint8_t mask = 15) {
        op(shaderop::Write, a);
        list.back().mask = mask;
        return *this;
    }
    // Reads the image at the position held in registers x and y and fills the four registers from
    // a onwards. The input number is stored as given, so a test can name one that does not exist.
    Records& sample(uint32_t a, uint32_t x, uint32_t y, uint8_t input) {
        op(shaderop::Sample, a, x, y);
        list.back().mask = 15;
        list.back().input = input;
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        // The header counts itself, hence size + 1, and carries the number of registers. Three
        // records give a count of 4; a larger count than the bytes hold makes the program invalid.
        std::vector<ShaderRecord> all{ShaderRecord{shaderop::Header, 0, 0, 0, uint32_t(list.size() + 1), 0, registers, 0}};
        all.insert(all.end(), list.begin(), list.end());
        return encodeShaderRecords(all);
    }
};

// Constants are stored as raw words, so a float has to be passed by its bit pattern: 1.0f is
// 0x3F800000. Passing the number itself would convert it to the integer 1.
uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Output pixels as 32-bit ARGB words.
struct Pixels {
    int32_t width, height;
    std::vector<uint32_t> words;
    // The fill 0x12345678 marks pixels that were not written. Several tests depend on it to show
    // that a run left a row or a whole image alone.
    Pixels(int32_t w, int32_t h) : width(w), height(h), words(size_t(w) * size_t(h), 0x12345678u) {}
    // The image refers to the memory of words and copies nothing, so this object must stay alive
    // and words must keep its size while a program uses it. The bytes in the order B, G, R, A read
    // as 0xAARRGGBB words on a little-endian machine.
    ShaderImage image() {
        return {width, height, ShaderPixelKind::Bgra8, 4, ptrdiff_t(width) * 4, reinterpret_cast<uint8_t*>(words.data())};
    }
};

// The last argument of run() is the number of pixels handled together. With 0 or 5 the call must
// return without writing; with 4 the same program fills the row, which shows that the lane count
// alone was the reason.
TEST(ShaderKernelProgram, RunsOnlyWithOneToFourLanes) {
    Records r;
    r.op(shaderop::Constant, 0, bits(1)).op(shaderop::Constant, 1, bits(0.5f)).op(shaderop::Constant, 2, 0)
        .op(shaderop::Constant, 3, bits(1)).write(0).op(shaderop::NextPixels, 0);
    std::vector<uint8_t> bytes = r.bytes();
    ShaderKernelProgram program(bytes.data(), bytes.size());
    Pixels out(4, 1);
    program.setOutput(out.image());
    program.run(4, 1, 0);
    program.run(4, 1, 5);
    EXPECT_EQ(out.words[0], 0x12345678u);
    program.run(4, 1, 4);
    // Red 1, green 0.5, blue 0 and alpha 1. Green is 127.5 in bytes and rounds up to 128, hence
    // 0x80 and not 0x7F.
    EXPECT_EQ(out.words, std::vector<uint32_t>(4, 0xFFFF8000u));
}

// Covers the divisions that C++ leaves undefined, which the interpreter has to settle for itself:
// a divisor of 0 gives 0, and the smallest integer divided by -1 gives itself again. In an
// IntDivide record b names the divisor and c the number divided, so the operands read in the
// reverse order of the written division.
TEST(ShaderKernelProgram, IntegerDivisionByZeroAndMinusOne) {
    Records r;
    // Integers go into Constant as plain words without bits(), since these registers are read as
    // integers.
    r.op(shaderop::Constant, 0, 7).op(shaderop::Constant, 1, 0).op(shaderop::Constant, 2, uint32_t(-1))
        .op(shaderop::Constant, 3, 0x80000000u).op(shaderop::Constant, 4, uint32_t(-2))
        .op(shaderop::IntDivide, 8, 1, 0)    // 7 / 0
        .op(shaderop::IntDivide, 9, 2, 0)    // 7 / -1
        .op(shaderop::IntDivide, 10, 2, 3)   // INT_MIN / -1 wraps
        .op(shaderop::IntDivide, 11, 4, 0)   // 7 / -2 truncates
        .op(shaderop::NextPixels, 0);
    std::vector<uint8_t> bytes = r.bytes();
    ShaderKernelProgram program(bytes.data(), bytes.size());
    // No output is set because the program has no Write record. The results are read straight from
    // the registers, which keep their values after the last pixel.
    program.run(1, 1, 1);
    EXPECT_EQ(program.lanes(8)[0], 0u);
    EXPECT_EQ(int32_t(program.lanes(9)[0]), -7);
    EXPECT_EQ(program.lanes(10)[0], 0x80000000u);
    EXPECT_EQ(int32_t(program.lanes(11)[0]), -3);
}

// Lane 1's condition is 0: lane 0 runs the then-part, lane 1 the else-part,
// and the straight code around the if runs on all lanes.
TEST(ShaderKernelProgram, ConditionalsRunLaneByLane) {
    Records r;
    r.op(shaderop::Constant, 5, bits(0.25f)).op(shaderop::Constant, 6, bits(0.75f))
        .op(shaderop::Constant, 3, bits(1)).op(shaderop::Constant, 7, bits(1.5f))
        .op(shaderop::CoordinateX, 4)
        .op(shaderop::FloatNotEqual, 8, 4, 7)  // x != 1.5: lane 1 only is 0
        .op(shaderop::If, 8, 2)
        .op(shaderop::Move, 0, 5)
        .op(shaderop::Else, 0)
        .op(shaderop::Move, 0, 6)
        .op(shaderop::EndIf, 0)
        .op(shaderop::Move, 1, 5)
        .write(0, 0xD)  // red, green and alpha
        .op(shaderop::NextPixels, 0);
    std::vector<uint8_t> bytes = r.bytes();
    ShaderKernelProgram program(bytes.data(), bytes.size());
    Pixels out(4, 1);
    program.setOutput(out.image());
    program.setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
    program.run(4, 1, 4);
    // 0.25 becomes 64 (0x40) and 0.75 becomes 191 (0xBF). The mask leaves out blue, which comes
    // out as 0 and does not keep the 0x78 that was in the buffer.
    EXPECT_EQ(out.words, (std::vector<uint32_t>{0xFF404000u, 0xFFBF4000u, 0xFF404000u, 0xFF404000u}));
}

// A sample of input 16 ends its row: nothing of that row is written, and the
// next row runs at its own place.
TEST(ShaderKernelProgram, ABadInputIndexEndsTheRow) {
    Records r;
    r.op(shaderop::Constant, 5, bits(1)).op(shaderop::Constant, 6, bits(1.0f))
        .op(shaderop::CoordinateY, 4)
        .op(shaderop::FloatLess, 8, 6, 4)  // y < 1: the first row
        .op(shaderop::If, 8, 1)
        .sample(0, 4, 4, 16)
        .op(shaderop::EndIf, 0)
        .op(shaderop::Move, 0, 5).op(shaderop::Move, 1, 5).op(shaderop::Move, 2, 5).op(shaderop::Move, 3, 5)
        .write(0)
        .op(shaderop::NextPixels, 0);
    std::vector<uint8_t> bytes = r.bytes();
    ShaderKernelProgram program(bytes.data(), bytes.size());
    Pixels out(8, 2);
    program.setOutput(out.image());
    program.setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
    program.run(8, 2, 4);
    for (int x = 0; x < 8; ++x) {
        // The Write comes after the bad sample, so the fill must still be there.
        EXPECT_EQ(out.words[size_t(x)], 0x12345678u) << x;
        // The second row skips the sample and writes 1 to all four channels, which shows that the
        // failure above did not carry over to it.
        EXPECT_EQ(out.words[size_t(8 + x)], 0xFFFFFFFFu) << x;
    }
}

// A first instance with workers: a worker takes the first one's inputs and
// coordinates, runs with registers of its own, and writes what the first
// one writes; only threads 1 to 15 get one, and destroying the table
// leaves none.
TEST(ShaderKernelProgram, WorkerInstancesRunWithTheFirstInstancesInputs) {
    Records r;
    // Copies the image: the coordinates go to registers 4 and 5, the sample to 0 to 3, and those
    // are written out. Sampling at pixel centres returns the stored colour, so the output has to
    // equal the source.
    r.op(shaderop::CoordinateX, 4).op(shaderop::CoordinateY, 5).sample(0, 4, 5, 0).write(0).op(shaderop::NextPixels, 0);
    std::vector<uint8_t> bytes = r.bytes();
    // The last argument asks for an instance that can hand out workers. With false, as at the end
    // of this test, instanceFor gives null even for a valid thread number.
    std::unique_ptr<ShaderKernelProgram> first = createShaderKernelProgram(bytes.data(), bytes.size(), true);
    ASSERT_TRUE(first->hasProgram());
    ASSERT_TRUE(first->holdsWorkers());
    Pixels source(6, 3);
    for (size_t i = 0; i < source.words.size(); ++i)
        source.words[i] = 0xFF000000u | uint32_t(i * 0x050403u);
    first->setInput(0, source.image());
    first->setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
    Pixels a(6, 3), b(6, 3);
    first->setOutput(a.image());
    ShaderKernelProgram* worker = first->instanceFor(7);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker, first.get());
    // Different thread numbers give different instances, so two threads do not share registers.
    EXPECT_NE(first->instanceFor(8), worker);
    // The output is set on the worker itself, while its inputs and coordinates come from the first
    // instance. Image b therefore receives the worker's pixels and a stays free for the first one.
    worker->setOutput(b.image());
    worker->runArea(6, 3);
    EXPECT_EQ(b.words, source.words);
    // Register 4 holds x, which is at least 0.5 in any pixel the program has run. A zero shows
    // that the worker's run did not touch the first instance's registers. This has to be read
    // before the next line, where the first instance runs and fills them.
    EXPECT_EQ(first->lanes(4)[0], 0u) << "the worker's registers are its own";
    first->runArea(6, 3);
    EXPECT_EQ(a.words, source.words);
    EXPECT_EQ(first->instanceFor(0), nullptr);
    EXPECT_EQ(first->instanceFor(16), nullptr);
    EXPECT_NE(first->instanceFor(15), nullptr);
    // Removes the workers but not the first instance, which is still asked questions afterwards.
    // The worker pointer obtained above must not be used from here on.
    destroySeventeenSlotTable(*first);
    EXPECT_FALSE(first->holdsWorkers());
    EXPECT_EQ(first->instanceFor(7), nullptr);
    EXPECT_EQ(createShaderKernelProgram(bytes.data(), bytes.size(), false)->instanceFor(1), nullptr);
}

// Goes from programs that must be refused, through odd ones that must run in a defined way, to
// random ones that merely have to come to an end. The valid program at the start is the base for
// the damaged copies, so each refusal can be put down to the one byte that was changed.
TEST(ShaderKernelProgram, MalformedProgramsNeverFault) {
    Records good;
    good.op(shaderop::Constant, 0, bits(1)).write(0).op(shaderop::NextPixels, 0);
    std::vector<uint8_t> bytes = good.bytes();
    EXPECT_TRUE(ShaderKernelProgram(bytes.data(), bytes.size()).hasProgram());
    // Header marker, record count beyond the bytes, registers beyond the file.
    std::vector<uint8_t> wrongMarker = bytes;
    wrongMarker[0] = 0x80;
    EXPECT_FALSE(ShaderKernelProgram(wrongMarker.data(), wrongMarker.size()).hasProgram());
    std::vector<uint8_t> tooMany = bytes;
    // Byte 4 is the low byte of the record count. The program has 4 records with its header, so a
    // count of 9 reaches past the end of the bytes.
    tooMany[4] = 9;
    EXPECT_FALSE(ShaderKernelProgram(tooMany.data(), tooMany.size()).hasProgram());
    Records outside;
    outside.registers = 4;
    // Write takes four registers in a row, so starting at 1 it needs register 4, while a file of 4
    // ends at register 3. Checking the first register alone would let this through.
    outside.write(1).op(shaderop::NextPixels, 0);  // registers 1..4 of 4
    bytes = outside.bytes();
    EXPECT_FALSE(ShaderKernelProgram(bytes.data(), bytes.size()).hasProgram());
    // No step to the next pixels: the row ends instead of looping forever;
    // an else and an end if without an if and unknown opcodes do nothing.
    Records stuck;
    stuck.op(shaderop::Else, 0).op(shaderop::EndIf, 0).op(200, 1, 2, 3).op(shaderop::Constant, 0, bits(1)).write(0);
    bytes = stuck.bytes();
    ShaderKernelProgram program(bytes.data(), bytes.size());
    Pixels out(4, 3);
    program.setOutput(out.image());
    // The program has no NextPixels record, so nothing in it moves on to the next pixel. The image
    // is exactly one step of 4 lanes wide, and a row is complete after a single pass through the
    // records.
    program.run(4, 3, 4);
    // Red 1 under alpha 0: every pixel written once per row, clamped to 0.
    EXPECT_EQ(out.words, std::vector<uint32_t>(12, 0u));
    // One start for each of the three rows shows that a row that ends early is neither repeated
    // nor allowed to stop the rows after it.
    EXPECT_EQ(program.rowsStarted(), 3u);
    // Without registers at all, the words of records that name none (the
    // step's, an unknown opcode's, an else's) are never taken for register
    // numbers: the pass once computed their addresses from the empty
    // register file's null base (the undefined-behaviour sanitizer's
    // pointer checks stop there).
    Records none;
    none.registers = 0;
    none.op(shaderop::Else, 0xffffffff).op(201, 0x40000000, 5, 6, 7).op(shaderop::NextPixels, 7);
    bytes = none.bytes();
    ShaderKernelProgram empty(bytes.data(), bytes.size());
    // A program without registers is still valid as long as its records do not use any. The large
    // operands above belong to records whose words are not register numbers, and must not cause a
    // refusal.
    ASSERT_TRUE(empty.hasProgram());
    Pixels untouched(4, 2);
    empty.setOutput(untouched.image());
    empty.run(4, 2, 4);
    // Nothing writes to the image, so the fill has to survive, while the two rows are still
    // counted as started.
    EXPECT_EQ(untouched.words, std::vector<uint32_t>(8, 0x12345678u));
    EXPECT_EQ(empty.rowsStarted(), 2u);
    // Random records: whatever they say, a run stays inside its images.
    std::mt19937 random(77);
    for (int trial = 0; trial < 2000; ++trial) {
        Records noise;
        // The file has 1 to 40 registers while the operands below go up to 43. Some programs
        // therefore name registers they do not have and others stay within bounds, so both refusal
        // and execution are exercised.
        noise.registers = 1 + random() % 40;
        for (int i = 0; i < 12; ++i) {
            ShaderRecord rec;
            rec.opcode = uint8_t(random() % 3 == 0 ? 129 + random() % 12 : random() % 64);
            rec.filter = uint8_t(random());
            rec.mask = uint8_t(random());
            // Goes up to 17, so some samples name input 16 or 17, beyond the last index of 15, and
            // many others an index that has no image set.
            rec.input = uint8_t(random() % 18);
            rec.a = random() % 44;
            rec.b = random() % 44;
            rec.c = random() % 44;
            rec.d = random() % 44;
            noise.list.push_back(rec);
        }
        bytes = noise.bytes();
        ShaderKernelProgram p(bytes.data(), bytes.size());
        Pixels image(5, 2), target(5, 2);
        p.setInput(0, image.image());
        p.setInput(1, image.image(), true);
        p.setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
        p.setOutput(target.image());
        // Run without asking hasProgram() first, so a refused program has to return from here as
        // well. The pixels are not compared: a trial passes when the call comes back, and a stray
        // access is left to crash or to be reported by a memory checker.
        p.runArea(5, 2);
    }
}

// Separates two stages of refusal. The parser rejects bytes whose structure it cannot follow, such
// as a cut instruction, an unknown opcode or a name without an end. The translator rejects kernels
// that can be read but make no sense, such as a missing output or an else without an if. The table
// records for each case which stage has to object.
TEST(ShaderByteCode, InvalidByteCodeIsRefusedWithAReason) {
    // A kernel that passes, then the same kernel broken in several ways.
    std::vector<uint8_t> header = {0xA5, 1, 0, 0, 0, 0xA4, 1, 0, 'k'};
    // Builds a parameter record. The register is written low byte first and the mask moves to the
    // high four bits. The + 1 includes the zero that ends the name, and without it the parser
    // would run on into the next record.
    auto param = [](uint8_t qualifier, uint8_t type, uint16_t reg, uint8_t mask, const char* name) {
        std::vector<uint8_t> p = {0xA1, qualifier, type, uint8_t(reg), uint8_t(reg >> 8), uint8_t(mask << 4)};
        p.insert(p.end(), name, name + std::strlen(name) + 1);
        return p;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // A four-component float output in register 1, using all components. The qualifier 2 marks an
    // output; 1 would be an input parameter.
    std::vector<uint8_t> out = param(2, 4, 1, 15, "dst");
    // Copies f2 to f1. In 0xF3 the upper half is the mask xyzw and the lower half the number of
    // source components less one, and 0x1B is 00 01 10 11 in bits, the swizzle xyzw.
    std::vector<uint8_t> move = {shaderbc::Move, 1, 0, 0xF3, 2, 0, 0x1B, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A case that does not parse is not translated, so its second flag is not looked at.
        bool parses, translates;
    };
    // Most cases add one defect to the valid kernel. In "mask and size differ" the byte 0xF1
    // writes four components but reads two. In the sample case the size is right and the last byte
    // names input 3, which has not been declared. The parameter metadata case places its record
    // before the first parameter, so it has nothing to belong to.
    std::vector<Case> cases = {
        {"valid", join({header, out, move}), true, true},
        {"empty", {}, false, false},
        {"truncated instruction", join({header, out, {shaderbc::Move, 1, 0}}), false, false},
        {"unknown opcode", join({header, out, {0x70, 0, 0, 0, 0, 0, 0, 0}}), false, false},
        {"loop", join({header, out, {0x33, 0, 0, 0, 0, 0, 0, 0}}), false, false},
        {"unterminated name", join({header, {0xA1, 2, 4, 1, 0, 0xF0, 'd'}}), false, false},
        {"no output", join({header, move}), true, false},
        {"two outputs", join({header, out, param(2, 4, 3, 15, "other"), move}), true, false},
        {"integer output", join({header, param(2, 11, 0x8001, 15, "dst"), move}), true, false},
        {"mask and size differ", join({header, out, {shaderbc::Move, 1, 0, 0xF1, 2, 0, 0x1B, 0}}), true, false},
        {"float op on integers", join({header, out, {shaderbc::Sin, 1, 0x80, 0xF3, 2, 0x80, 0x1B, 0}}), true, false},
        {"sample of an undeclared input", join({header, out, {shaderbc::SampleNearest, 1, 0, 0xF1, 2, 0, 0x1B, 3}}), true, false},
        {"else without if", join({header, out, {shaderbc::Else, 0, 0, 0, 0, 0, 0, 0}}), true, false},
        {"if without end", join({header, out, {shaderbc::If, 0, 0, 0, 2, 0, 0, 0}}), true, false},
        {"parameter metadata first", join({header, {0xA2, 1, 'v', 0, 0, 0, 0, 0}, out, move}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderByteCode code;
        std::string error;
        EXPECT_EQ(parseShaderByteCode(c.bytes.data(), c.bytes.size(), code, &error), c.parses) << error;
        if (!c.parses) {
            // A refusal without a text would leave the caller unable to say what is wrong, so an
            // empty message counts as a failure too.
            EXPECT_FALSE(error.empty());
            // Stops here because the contents of code are of no use after a failed parse.
            continue;
        }
        TranslatedShader translated;
        // No parameter values are passed, so a refusal comes from the kernel itself and not from
        // values that do not fit.
        EXPECT_EQ(translateShader(code, {}, translated, &error), c.translates) << error;
        if (!c.translates) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Reads one hand-written kernel with each kind of declaration and no instructions, and checks that
// its parts end up in the right lists. It stops after parsing, since the descriptions must be
// available without a translation.
TEST(ShaderByteCode, DescriptionsOfParametersInputsAndMetadata) {
    // Holds the name "blur", a string and an integer as kernel metadata, a float3 parameter "amt"
    // in register 2 with its minValue, a float4 output "o" in register 1, and the input "img". The
    // integer is two bytes with the high one first, 0 and 3. The three floats are 0xBF800000, 0
    // and 0x40000000, which are -1, 0 and 2.
    std::vector<uint8_t> bytes = {0xA5, 1, 0, 0, 0, 0xA4, 4, 0, 'b', 'l', 'u', 'r',
                                  0xA0, 12, 'n', 'a', 'm', 'e', 's', 'p', 'a', 'c', 'e', 0, 'x', '.', 'y', 0,
                                  0xA0, 8, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0, 0, 3,
                                  0xA1, 1, 3, 2, 0, 0xE0, 'a', 'm', 't', 0,
                                  0xA2, 3, 'm', 'i', 'n', 'V', 'a', 'l', 'u', 'e', 0, 0xBF, 0x80, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0,
                                  0xA1, 2, 4, 1, 0, 0xF0, 'o', 0,
                                  0xA3, 2, 3, 'i', 'm', 'g', 0};
    ShaderByteCode code;
    ASSERT_TRUE(parseShaderByteCode(bytes.data(), bytes.size(), code));
    EXPECT_EQ(code.version, 1u);
    EXPECT_EQ(code.name, "blur");
    // Counts the two kernel entries alone; the minValue record must have gone to its parameter
    // instead.
    ASSERT_EQ(code.metadata.size(), 2u);
    EXPECT_EQ(code.metadata[0].text, "x.y");
    // Integer metadata comes back in the same list of doubles as float metadata.
    EXPECT_EQ(code.metadata[1].numbers, std::vector<double>{3});
    ASSERT_EQ(code.parameters.size(), 2u);
    EXPECT_EQ(shaderTypeName(code.parameters[0].type), std::string("float3"));
    // The file stores the mask as 0xE0 and the parser moves it down, leaving 8 + 4 + 2 for x, y
    // and z.
    EXPECT_EQ(code.parameters[0].mask, 0xE);
    // The entry belongs to the parameter declared just before it, although another parameter
    // follows. The pointer is checked for null first because the next line reads through it.
    ASSERT_NE(code.parameters[0].find("minValue"), nullptr);
    EXPECT_EQ(code.parameters[0].find("minValue")->numbers, (std::vector<double>{-1, 0, 2}));
    EXPECT_TRUE(code.parameters[1].output);
    ASSERT_EQ(code.inputs.size(), 1u);
    // The index comes from the record and not from the position in the list: the only input
    // declared here has index 2.
    EXPECT_EQ(code.inputs[0].index, 2);
    EXPECT_EQ(code.inputs[0].channels, 3);
    EXPECT_EQ(code.inputs[0].name, "img");
}

}  // namespace
}  // namespace tuvo
