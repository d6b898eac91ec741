#!/usr/bin/env node
// Writes regex-table.tsv, which RegexEngineTest.cpp checks the engine against:
// what node's RegExp finds for patterns whose meaning ECMAScript and the
// engine share (ASCII subjects for the class escapes, no "$" before a final
// newline, which the engine treats as PCRE does).
// Run from this folder: node generate-regex-table.js
//
// Where the engine's rules differ from ECMAScript a row carries a tag and the
// engine's answer, derived by the rule from node's:
//   emptyIteration  a quantified group may end with an iteration that matched
//                   the empty string (ECMAScript rejects such an iteration)
//   captureReset    groups inside a quantified group keep their values from
//                   earlier iterations (ECMAScript resets them each time)
//   codePoint       subjects are matched by code point, so "." takes a whole
//                   supplementary character (ECMAScript: one UTF-16 unit)
//
// Columns: pattern, flags (i, m, s), subject, start offset, result, and for
// a tagged row the tag and the engine's result. The
// result is "null" for no match, else the groups' "start:end" UTF-16 offsets
// joined by spaces, "-" for a group that took no part. Backslash, tab,
// newline and carriage return are written as \\ \t \n \r.
const rows = [
  ['abc', '', 'xxabcxx', 0],
  ['abc', '', 'xxabcxx', 3],
  ['abc', '', 'ABC', 0],
  ['abc', 'i', 'xABCx', 0],
  ['a(b)?(c)?(d)?', '', 'ab', 0],
  ['(a)|(b)', '', 'b', 0],
  ['(a)|(b)|(c)', '', 'zc', 0],
  ['a*', '', 'bbb', 0],
  ['a*?b', '', 'aaab', 0],
  ['a+?', '', 'aaa', 0],
  ['a{2,3}', '', 'aaaa', 0],
  ['a{2,}', '', 'a', 0],
  ['a{,2}', '', 'a{,2}', 0],
  ['x{2}y', '', 'xxxy', 0],
  ['^abc', '', 'abc', 0],
  ['^abc', '', 'xabc', 0],
  ['^b', 'm', 'a\nb', 0],
  ['a$', 'm', 'a\nb', 0],
  ['^b', '', 'a\nb', 0],
  ['a.c', '', 'a\nc', 0],
  ['a.c', 's', 'a\nc', 0],
  ['[a-c]+', '', 'xxbcaz', 0],
  ['[^a-c]+', '', 'abcxyzabc', 0],
  ['[]', '', 'abc', 0],
  ['a[]b', '', 'ab', 0],
  ['[^]', '', '\n', 0],
  ['a[^]c', '', 'a\nc', 0],
  ['\\d+', '', 'abc123def', 0],
  ['\\D+', '', '123abc456', 0],
  ['\\w+', '', '  foo_bar9 ', 0],
  ['\\W+', '', 'foo  ,bar', 0],
  ['\\s+', '', 'a \t\n b', 0],
  ['\\bfoo\\b', '', 'afoo foo', 0],
  ['\\Boo', '', 'oo foo', 0],
  ['(a)\\1', '', 'aa', 0],
  ['(a)\\1', '', 'ab', 0],
  ['(a)?b\\1', '', 'b', 0],
  ['(?:a|(b))\\1c', '', 'ac', 0],
  ['(\\w+)\\s+\\1', '', 'hello hello world', 0],
  ['foo(?=bar)', '', 'foobaz foobar', 0],
  ['foo(?!bar)', '', 'foobar foobaz', 0],
  ['(?<=\\$)\\d+', '', 'cost $42', 0],
  ['(?<!\\$)\\b\\d+', '', '$42 17', 0],
  ['(?<year>\\d{4})-(?<month>\\d{2})', '', 'on 2024-05-01', 0],
  ['\\u0041', '', 'xA', 0],
  ['\\x41\\x42', '', 'zAB', 0],
  ['a|ab', '', 'ab', 0],
  ['(a|ab)(c|bcd)(d*)', '', 'abcd', 0],
  ['(a*)*b', '', 'aab', 0, 'emptyIteration', '0:3 2:2'],
  ['(a*)+', '', 'b', 0],
  ['(?:(a)|b)*', '', 'ab', 0, 'captureReset', '0:2 0:1'],
  ['\\.\\*\\+\\?', '', 'x.*+?', 0],
  ['[\\]\\-]+', '', 'a]-]b', 0],
  ['[.]', '', 'a.b', 0],
  ['\\/', '', 'a/b', 0],
  ['a\\tb', '', 'a\tb', 0],
  ['\\n', '', 'a\nb', 0],
  ['caf\u00e9', 'i', 'CAF\u00c9', 0],
  ['\u00e9+', '', 'x\u00e9\u00e9y', 0],
  ['.', '', '\u20ac', 0],
  ['x.y', '', 'x\u{1F600}y', 0, 'codePoint', '0:4'],
  ['x..y', '', 'x\u{1F600}y', 0, 'codePoint', 'null'],
  ['', '', 'abc', 0],
  ['', '', 'abc', 3],
  ['b', '', 'abc', 2],
  ['^', 'm', 'a\nb', 1],
];
const esc = s => s.replace(/\\/g, '\\\\').replace(/\t/g, '\\t').replace(/\n/g, '\\n').replace(/\r/g, '\\r');
const out = [];
for (const [pattern, flags, subject, start, tag, engine] of rows) {
  const re = new RegExp(pattern, flags + 'gd');
  re.lastIndex = start;
  const m = re.exec(subject);
  let result = 'null';
  if (m) result = m.indices.map(p => (p ? p[0] + ':' + p[1] : '-')).join(' ');
  const cols = [esc(pattern), flags, esc(subject), String(start), result];
  if (tag) {
    if (engine === result) throw new Error('tag ' + tag + ' on a row where node agrees: ' + pattern);
    cols.push(tag, engine);
  }
  out.push(cols.join('\t'));
}
require('fs').writeFileSync(__dirname + '/regex-table.tsv', out.join('\n') + '\n');
