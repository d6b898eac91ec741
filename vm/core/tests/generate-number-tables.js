#!/usr/bin/env node
// Writes the number conversion tables that NumberTextTableTest.cpp checks:
//   number-to-text.tsv  (what node prints, and where this VM differs, what it prints)
//   text-to-number.tsv  (what node parses, and where this VM differs, what it parses)
//   radix-to-text.tsv   (the exact integer part of a double in a radix)
// Run from this folder: node generate-number-tables.js
// The output is deterministic (seeded generator); check the tables in.
//
// Where the VM's rules differ from ECMAScript, a row carries a tag naming the
// rule and the expected value that the rule derives from node's own answer:
//   cut15            default conversion of |x| >= 1e21: the exponential form
//                    keeps at most 15 significant digits, cut without rounding
//   subnormal        default conversion of a subnormal: digits of a full
//                    53-bit mantissa; checked against node's 100-digit
//                    expansion (oracle column) instead of a fixed text
//   tieUp            default conversion: when x lies exactly halfway between
//                    two shortest digit strings, the upper one (ECMAScript
//                    takes the even one)
//   fixedLarge       toFixed of |x| >= 1e21: the fixed layout with the exact
//                    integer digits, not the default conversion
//   precisionSmall   toPrecision below 1e-6: the "0." layout, not exponential
//   precisionCarry   toPrecision whose rounding carries into one more integer
//                    digit than requested keeps the fixed layout (9.6 -> "10")
//   whitespace       the VM's white space set (no U+00A0, U+FEFF, U+1680,
//                    U+202F; U+200B is white space)
//   nul              a NUL unit ends the text of a decimal parse
//   exponentEnd      "e" or "e+" at the very end ends a number; "e-" there fails
//   infinityEnd      "Infinity" must be followed by white space or the end
//   signedHex        the strict conversion accepts a sign before "0x"
//   prefix           "0b" and "0o" are not number prefixes
//   floatAccumulation  parseInt beyond 2^53 in a radix that is not a power of
//                    two accumulates in doubles (checked with a tolerance)
'use strict';
const fs = require('fs');

let seed = 0x2545F491;
function rand32() {  // xorshift32
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed;
}
function randInt(n) { return rand32() % n; }
const buf = new DataView(new ArrayBuffer(8));
function bitsOf(x) { buf.setFloat64(0, x); return buf.getBigUint64(0).toString(16).padStart(16, '0'); }
function fromBits(hi, lo) { buf.setUint32(0, hi); buf.setUint32(4, lo); return buf.getFloat64(0); }
function randomFiniteDouble() {
  for (;;) { const x = fromBits(rand32(), rand32()); if (Number.isFinite(x)) return x; }
}
function randomNiceDouble() {
  // Short decimals, halves and values next to rounding boundaries.
  const digits = 1 + randInt(17);
  let m = '';
  for (let i = 0; i < digits; i++) m += String(randInt(10));
  const e = randInt(60) - 30;
  let x = Number(m + 'e' + e);
  if (randInt(4) === 0) x = Number((m + '5') + 'e' + (e - 1));
  return randInt(2) ? -x : x;
}

// ---- number to text -------------------------------------------------------
const ntRows = [];
function cut15(text) {
  const m = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!m) return text;
  const digits = m[2] + (m[3] || '');
  if (digits.length <= 15) return text;
  const kept = digits.slice(0, 15);
  return m[1] + kept[0] + '.' + kept.slice(1) + 'e' + m[4];
}
// Digits and decimal point position k (value = 0.d1d2... x 10^k) of a text.
function splitDecimal(text) {
  const m = /^-?(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(text);
  let digits = m[1] + (m[2] || '');
  let k = m[1].length + (m[3] ? Number(m[3]) : 0);
  const lead = digits.match(/^0*/)[0].length;
  digits = digits.slice(lead) || '0';
  k -= lead;
  return [digits.replace(/0+$/, '') || '0', k];
}
// The default conversion's layout of digits and k.
function layout(negative, digits, k) {
  let t;
  if (k >= 1 && k <= 21) t = digits.length <= k ? digits + '0'.repeat(k - digits.length) : digits.slice(0, k) + '.' + digits.slice(k);
  else if (k <= 0 && k >= -5) t = '0.' + '0'.repeat(-k) + digits;
  else t = digits[0] + (digits.length > 1 ? '.' + digits.slice(1) : '') + 'e' + (k - 1 >= 0 ? '+' : '') + (k - 1);
  return (negative ? '-' : '') + t;
}
// The shortest digits break an exact tie upward, where ECMAScript takes the
// even digit: when x lies exactly halfway between node's digits and the next
// ones up, the VM prints the next ones up.
function tieUp(x, node) {
  const [digits, k] = splitDecimal(node);
  const [exact, exactK] = splitDecimal(Math.abs(x).toPrecision(100));
  if (exactK !== k || exact.length !== digits.length + 1 || exact[digits.length] !== '5' ||
      exact.slice(0, digits.length) !== digits) return node;
  let up = (BigInt(digits) + 1n).toString();
  let upK = k;
  if (up.length > digits.length) upK++;
  return layout(x < 0, up.replace(/0+$/, ''), upK);
}
function isSubnormal(x) { return x !== 0 && Math.abs(x) < 2.2250738585072014e-308; }
function addNt(x, mode, n) {
  let node, expected, tag = '-', oracle = '-';
  if (mode === 0) {
    node = String(x);
    expected = node;
    if (isSubnormal(x)) { tag = 'subnormal'; expected = '-'; oracle = Math.abs(x).toPrecision(100); }
    else {
      const up = tieUp(x, node);
      if (up !== node) { expected = up; tag = 'tieUp'; }
      if (Math.abs(x) >= 1e21) { const cut = cut15(expected); if (cut !== expected) { expected = cut; tag = 'cut15'; } }
    }
  } else if (mode === 1) {
    node = x.toFixed(n);
    expected = node;
    if (Math.abs(x) >= 1e21) {
      tag = 'fixedLarge';
      expected = (x < 0 ? '-' : '') + BigInt(Math.abs(x)).toString() + (n ? '.' + '0'.repeat(n) : '');
    }
  } else if (mode === 2) {
    node = x.toPrecision(n);
    expected = node;
    const m = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(node);
    if (m) {
      const e = Number(m[4]);
      if (e < -6) {
        expected = m[1] + '0.' + '0'.repeat(-e - 1) + m[2] + (m[3] || '');
        tag = 'precisionSmall';
      } else if (e === n && Math.abs(x) < 10 ** n) {
        expected = m[1] + '1' + '0'.repeat(n);
        tag = 'precisionCarry';
      }
    }
  } else {
    node = x.toExponential(n);
    expected = node;
  }
  ntRows.push([bitsOf(x), mode, n, tag, expected, oracle === '-' ? node : oracle].join('\t'));
}

const special = [0, -0, 0.1, 0.1 + 0.2, 123.456, 1e21, 1.2345678901234568e+20, 0.000001, 1e-7, 1.5e-7,
  1.2345678901234567e+30, 2147483648, -2147483648, 2147483647, -2147483649, 999999999999999900000,
  0.0000012345, 0.00000012345, 5e-324, 1.7976931348623157e308, -1.7976931348623157e308,
  2.2250738585072014e-308, 2 ** 53, 2 ** -1022, 1e23, 9.6, 999.6, 996, 99.96, 0.0996, 2.5, 1.005,
  -1.5, 1.5, 9.96, 0.15, 0.006, 0.0006, 0.06, 0.7, 0.3, 0.5, 1e-6, 1e-5, 123e-20, 4.35, 1.45,
  0.000001234, 1.234e-7, 1e300, 1e-300, 98765.4321, 1 / 3, 2 / 3, Math.PI, Math.E, 1e15, 1e16, 1e17,
  0.9999999999999999, 9.999999999999999e22, 5e-7, 0.5e-6, 1.25, 0.125, 8.5, 7.45];
for (const x of special) {
  addNt(x, 0, 15);
  for (let n = 0; n <= 20; n++) addNt(x, 1, n);
  for (let n = 1; n <= 21; n++) addNt(x, 2, n);
  for (let n = 0; n <= 20; n++) addNt(x, 3, n);
}
for (let i = 0; i < 60; i++) {
  const x = fromBits(rand32() % 0x00100000, rand32()) * (i % 2 ? -1 : 1);
  addNt(x, 0, 15);
  addNt(x, 1 + (i % 3), 1 + randInt(20));
}
for (let i = 0; i < 3000; i++) addNt(i % 2 ? randomFiniteDouble() : randomNiceDouble(), 0, 15);
for (let i = 0; i < 4500; i++) {
  const x = i % 3 === 0 ? randomFiniteDouble() : randomNiceDouble();
  const mode = 1 + (i % 3);
  const n = mode === 2 ? 1 + randInt(21) : randInt(21);
  addNt(x, mode, n);
}
fs.writeFileSync('number-to-text.tsv',
  '# generated by generate-number-tables.js from node ' + process.version + '\n' +
  '# bits\tmode\tdigits\ttag\texpected\tnode\n' + ntRows.join('\n') + '\n');

// ---- integer part in a radix ----------------------------------------------
const rxRows = [];
function addRx(x, radix) {
  const t = Math.trunc(x);
  const text = (t < 0 ? '-' : '') + BigInt(Math.abs(t)).toString(radix);
  rxRows.push([bitsOf(x), radix, text].join('\t'));
}
for (const x of [0, -0, 0.5, -0.5, 2.5, 255, -255, 1, 2 ** 53, 2 ** 53 + 2, 2 ** 64, 2 ** 64 + 4096, 1e21, 1e300,
  1.7976931348623157e308, -1.7976931348623157e308, 123456789.987, -2147483648, 4294967295]) {
  for (const r of [2, 3, 8, 10, 16, 36]) addRx(x, r);
}
for (let i = 0; i < 200; i++) {
  const x = i % 2 ? randomFiniteDouble() : randomNiceDouble() * 1e10;
  addRx(x, 2 + randInt(35));
}
fs.writeFileSync('radix-to-text.tsv',
  '# generated by generate-number-tables.js from node ' + process.version + '\n' +
  '# bits\tradix\texpected (the exact integer part)\n' + rxRows.join('\n') + '\n');

// ---- text to number -------------------------------------------------------
const VM_WS = new Set([0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
  0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x2028, 0x2029, 0x205F, 0x3000]);
const JS_WS = /^\s$/;
function escapeText(s) {
  let out = '';
  for (const ch of s) {
    for (let i = 0; i < ch.length; i++) {
      const c = ch.charCodeAt(i);
      if (c === 0x5C) out += '\\\\';
      else if (c < 0x21 || c > 0x7E) out += '\\u' + c.toString(16).padStart(4, '0');
      else out += ch[i];
    }
  }
  return out === '' ? '\\e' : out;  // \e marks the empty text
}
function numBits(x) { return Number.isNaN(x) ? 'NaN' : bitsOf(x); }

// The VM's answer derived from node's, rule by rule; returns [value, tag].
function vmNumber(kind, s, radix) {
  const node = kind === 'number' ? Number(s) : kind === 'float' ? parseFloat(s) : parseInt(s, radix);
  let t = s, tag = '-';
  // White space: map the VM's set to a space and node's other blanks to a
  // character that no number contains.
  let mapped = '';
  for (const c of t) {
    const code = c.codePointAt(0);
    mapped += VM_WS.has(code) ? ' ' : JS_WS.test(c) ? '#' : c;
  }
  if (mapped !== t) { t = mapped; tag = 'whitespace'; }
  const evaluate = (u) => kind === 'number' ? Number(u) : kind === 'float' ? parseFloat(u) : parseInt(u, radix);
  let value = evaluate(t);
  if (kind !== 'int') {
    const body = t.replace(/^ +/, '');
    const nul = body.indexOf('\0');
    if (nul > 0) { t = t.slice(0, t.length - body.length + nul); value = evaluate(t); tag = 'nul'; }
    const trimmed = t.replace(/ +$/, '');
    const endE = /^ *[+-]?(\d+\.?\d*|\.\d+)[eE](\+?)$/.exec(trimmed);
    if (endE && trimmed === t) { value = evaluate(t.replace(/[eE]\+?$/, '')); tag = 'exponentEnd'; }
    if (/^ *[+-]?(\d+\.?\d*|\.\d+)[eE]-$/.test(t)) { value = NaN; tag = 'exponentEnd'; }
    if (kind === 'float') {
      const inf = /^ *[+-]?Infinity(.?)/.exec(t);
      if (inf && inf[1] !== '' && inf[1] !== ' ') { value = NaN; tag = 'infinityEnd'; }
    }
    if (kind === 'number') {
      const hex = /^ *([+-])(0[xX][0-9a-fA-F]+) *$/.exec(t);
      if (hex) { value = parseInt(hex[2], 16) * (hex[1] === '-' ? -1 : 1); tag = 'signedHex'; }
      if (/^ *[+-]?0[bBoO]/.test(t)) { value = NaN; tag = 'prefix'; }
    }
  } else {
    const r = radix === 0 ? 10 : radix;
    if (Math.abs(value) >= 2 ** 53 && (r & (r - 1)) !== 0) tag = 'floatAccumulation';
  }
  if (tag !== 'floatAccumulation' && Object.is(value, node) && tag !== '-') tag = '-';
  return [value, tag, node];
}
const tnRows = [];
function addTn(kind, s, radix = 0) {
  const [value, tag, node] = vmNumber(kind, s, radix);
  tnRows.push([kind === 'int' ? 'int:' + radix : kind, escapeText(s), numBits(value), tag, numBits(node)].join('\t'));
}
const texts = ['', ' ', '   ', '12', ' 12 ', '\t\n12\r\n', '12px', '0x1A', '0X1a', ' 0x1A ', '-0x1A', '+0x1A', '0x',
  '1e', '1E', '1e+', '1e-', '1e5', '1e+5', '1e-5', '1ex', '1e x', '1e-x', 'Infinity', '-Infinity', '+Infinity',
  'infinity', 'Infinityx', 'Infinity x', 'Infinity ', '\u00a012', '\ufeff12', '\u200b12', '\u166012', '\u202f12',
  '\u300012', '12\u3000', '\u205f12', '\u2028 12', '12345678901234567890', '9007199254740993', '0.1', '.5', '5.',
  '.', '-', '+', '-.5e-3', '1.2.3', '00012', '-0', '+0', '0.0000', '1e1000', '-1e-1000', '1e-400', '1e400',
  '2.2250738585072011e-308', '2.2250738585072012e-308', '4.9406564584124654e-324', '2.4703282292062327e-324',
  '2.4703282292062328e-324', '1.7976931348623157e308', '1.7976931348623158e308', '1.7976931348623159e308',
  '12\u0000', '12\u0000abc', '\u0000', ' \u0000', '1e4294967297', '1e2147483648', '1e-2147483649',
  '0.000000000000000000000000000000000000000001e42', '0b101', '0o17', '0x1.5', '3.14abc', 'abc',
  '1_000', '١٢', '0.1e-0', '123456789012345678901234567890e-10', '9007199254740992.5', '9007199254740993.0000001',
  '1e23', '8.589973e9', '1448997445238699', '7.4109846876186982e-323', '179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791',
  '0x20000000000001', '0x20000000000003', '0x1fffffffffffff', '0xffffffffffffffffffff', '0x8000000000000400000001'];
const longOnes = '1' + '0'.repeat(1200);
texts.push(longOnes, '0.' + '0'.repeat(500) + '1', '1' + '9'.repeat(900) + 'e-900', longOnes + 'e-1200',
  '2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324',
  '2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328126e-324');
for (const s of texts) { addTn('number', s); addTn('float', s); addTn('int', s, 0); }
const radixTexts = [['ff', 16], ['ff', 0], ['FF', 36], ['zz', 36], ['101', 2], ['102', 2], ['0x1A', 16], ['0x1A', 10],
  ['  -0', 10], ['123', 1], ['123', 37], ['1e3', 10], ['-ff', 16], ['777', 8], ['1' + '0'.repeat(60), 2],
  ['1' + '0'.repeat(52) + '1', 2], ['1' + '0'.repeat(51) + '11', 2], ['1' + '0'.repeat(30), 4], ['7' + '0'.repeat(25), 8],
  ['v'.repeat(20), 32], ['1' + '0'.repeat(300), 16], ['1' + '0'.repeat(260), 16], ['9'.repeat(30), 10],
  ['z'.repeat(15), 36], ['123456789012345678901234567890', 10], ['10000000000000000000001', 3]];
for (const [s, r] of radixTexts) addTn('int', s, r);
for (let i = 0; i < 1500; i++) {
  const x = i % 2 ? randomFiniteDouble() : randomNiceDouble();
  const forms = [String(x), x.toExponential(randInt(21)), x.toPrecision(1 + randInt(21)),
    Math.abs(x) < 1e21 ? x.toFixed(randInt(21)) : String(x)];
  let s = forms[i % 4];
  if (i % 5 === 0) s = s + String(randInt(10)).repeat(1 + randInt(30));  // more digits than any double needs
  if (i % 7 === 0) s = ' ' + s + '\n';
  addTn('number', s);
  addTn('float', s);
}
for (let i = 0; i < 400; i++) {
  const radix = 2 + randInt(35);
  const len = 1 + randInt(i % 4 === 0 ? 80 : 12);
  let s = '';
  for (let j = 0; j < len; j++) s += '0123456789abcdefghijklmnopqrstuvwxyz'[randInt(radix)];
  addTn('int', randInt(3) === 0 ? '-' + s : s, radix);
}
fs.writeFileSync('text-to-number.tsv',
  '# generated by generate-number-tables.js from node ' + process.version + '\n' +
  '# kind\ttext\texpected\ttag\tnode\n' + tnRows.join('\n') + '\n');
console.log('number-to-text rows', ntRows.length, 'text-to-number rows', tnRows.length);
