#!/usr/bin/python3
"""Writes UnicodeTables.cpp (the range tables) and UnicodeCaseTables.cpp
(composition and case mapping): the character property tables of the font
engine, generated from the Unicode Character Database files that Debian's
unicode-data package installs under /usr/share/unicode. Run from this
folder:  ./make-unicode-tables.py ..

Each range table is a sorted list of 32-bit words: the low 21 bits hold the
first code point of a range, the upper 11 bits its value (at the bit
position of the property); a sentinel at U+110000 ends every table. Values
are the engine's own numbering (UnicodeProperties.h). Classes the data has
that the numbering lacks are mapped to their nearest older class; scripts
without a number get 0."""
import re
import sys

UCD = '/usr/share/unicode/'
MAX = 0x110000


# Long value names (used by the @missing lines) to short ones.
LONG_TO_SHORT = {}
for _line in open(UCD + 'PropertyValueAliases.txt', encoding='utf-8'):
    _f = [x.strip() for x in _line.split('#')[0].split(';')]
    if len(_f) >= 3 and _f[0] in ('bc', 'lb', 'ea', 'jt', 'gc'):
        LONG_TO_SHORT[_f[2]] = _f[1]


def records(path):
    """(first, last, value fields) of each data line of a UCD file."""
    for line in open(UCD + path, encoding='utf-8'):
        line = line.split('#')[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(';')]
        lo, _, hi = fields[0].partition('..')
        yield int(lo, 16), int(hi, 16) if hi else int(lo, 16), fields[1:]


def ranges_of(path, default, convert):
    values = [default] * MAX
    for line in open(UCD + path, encoding='utf-8'):
        # Defaults of unlisted code points: '# @missing: lo..hi; value'.
        if line.startswith('# @missing:'):
            line = line[len('# @missing:'):]
            fields = [f.strip() for f in line.split(';')]
            lo, _, hi = fields[0].partition('..')
            name = fields[1]
            if name.lower() in ('<none>', 'none'):
                continue
            v = None
            for candidate in (name, LONG_TO_SHORT.get(name)):
                try:
                    v = convert([candidate] + fields[2:])
                    break
                except (KeyError, ValueError, TypeError):
                    continue
            if v is not None:
                for c in range(int(lo, 16), int(hi, 16) + 1):
                    values[c] = v
    for lo, hi, fields in records(path):
        v = convert(fields)
        if v is None:
            continue
        for c in range(lo, hi + 1):
            values[c] = v
    return values


def packed(values, shift):
    words = []
    previous = None
    for c, v in enumerate(values):
        if v != previous:
            words.append(c | (v << shift))
            previous = v
    words.append(MAX)
    return words


def general_category():
    codes = {'Cc': 9, 'Cf': 10, 'Cn': 11, 'Co': 12, 'Cs': 13, 'Ll': 17, 'Lm': 18, 'Lo': 19, 'Lt': 20, 'Lu': 21,
             'Mc': 25, 'Me': 26, 'Mn': 27, 'Nd': 33, 'Nl': 34, 'No': 35, 'Pc': 41, 'Pd': 42, 'Pe': 43, 'Pf': 44,
             'Pi': 45, 'Po': 46, 'Ps': 47, 'Sc': 49, 'Sk': 50, 'Sm': 51, 'So': 52, 'Zl': 57, 'Zp': 58, 'Zs': 59}
    values = ranges_of('extracted/DerivedGeneralCategory.txt', 11, lambda f: codes[f[0]])
    # Alternating case runs: 1 = even Lu / odd Ll, 2 = even Ll / odd Lu.
    out = list(values)
    c = 0
    while c < MAX - 1:
        run = c
        while run + 1 < MAX and {values[run], values[run + 1]} == {21, 17} and values[run] != values[run + 1]:
            run += 1
        if run - c >= 3:
            for k in range(c, run + 1):
                even_upper = (values[k] == 21) == (k % 2 == 0)
                out[k] = 1 if even_upper else 2
            # A run must keep one alternation sense throughout.
            if len({out[k] for k in range(c, run + 1)}) > 1:
                for k in range(c, run + 1):
                    out[k] = values[k]
            c = run + 1
        else:
            c += 1
    return packed(out, 26)


def grapheme():
    codes = {'CR': 1, 'LF': 2, 'Control': 3, 'Extend': 4, 'ZWJ': 4, 'L': 5, 'V': 6, 'T': 7, 'LV': 8, 'LVT': 8,
             'Prepend': 10, 'SpacingMark': 11, 'Regional_Indicator': 12}
    values = ranges_of('auxiliary/GraphemeBreakProperty.txt', 0, lambda f: codes[f[0]])
    values[0x1B44] = 13
    for c in (0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D, 0x0CCD, 0x0D4D, 0x0DCA, 0x1039, 0x17D2, 0x10A3F):
        values[c] = 14
    consonants = [(0x0915, 0x0939), (0x0958, 0x0961), (0x097B, 0x097F), (0x0995, 0x09B9), (0x09CE, 0x09CE),
                  (0x09DC, 0x09E1), (0x09F0, 0x09F1), (0x0A15, 0x0A39), (0x0A59, 0x0A5E), (0x0A95, 0x0AB9),
                  (0x0AE0, 0x0AE1), (0x0B15, 0x0B39), (0x0B5C, 0x0B5F), (0x0B71, 0x0B71), (0x0B95, 0x0BB9),
                  (0x0C15, 0x0C39), (0x0C60, 0x0C61), (0x0C95, 0x0CB9), (0x0CDE, 0x0CE1), (0x0D15, 0x0D39),
                  (0x0D60, 0x0D61), (0x0D9A, 0x0DC6), (0x1000, 0x1020), (0x1050, 0x1055), (0x1780, 0x17A2),
                  (0x1B13, 0x1B33), (0x1B45, 0x1B4B), (0x10A10, 0x10A33)]
    for lo, hi in consonants:
        for c in range(lo, hi + 1):
            values[c] = 15
    for c in range(0xAC00, 0xD7A4):
        values[c] = 8
    return packed(values, 21)


LINE = ['OP', 'CL', 'QU', 'GL', 'NS', 'EX', 'SY', 'IS', 'PR', 'PO', 'NU', 'AL', 'ID', 'IN', 'HY', 'BA', 'BB', 'B2',
        'ZW', 'CM', 'WJ', 'H2', 'H3', 'JL', 'JV', 'JT', 'CB', 'BK', 'CR', 'LF', 'NL', 'SP', 'CP', 'HL', 'RI', 'AI',
        'SA', 'SG', 'XX', 'CJ']
LINE_NEWER = {'EB': 'ID', 'EM': 'CM', 'ZWJ': 'CM', 'AK': 'AL', 'AP': 'AL', 'AS': 'AL', 'VF': 'AL', 'VI': 'AL'}
WORD = ['ExtendNumLet', 'Format', 'Katakana', 'ALetter', 'MidLetter', 'MidNum', 'Numeric', 'Other', 'CR', 'LF',
        'Extend', 'MidNumLet', 'Newline', 'Single_Quote', 'Double_Quote', 'Hebrew_Letter', 'Regional_Indicator']
WORD_NEWER = {'ZWJ': 'Extend', 'WSegSpace': 'Other', 'E_Base': 'Other', 'E_Modifier': 'Extend',
              'Glue_After_Zwj': 'Other', 'E_Base_GAZ': 'Other'}


def line_and_word():
    line = ranges_of('extracted/DerivedLineBreak.txt', LINE.index('XX'),
                     lambda f: LINE.index(LINE_NEWER.get(f[0], f[0])))
    for c in range(0xAC00, 0xD7A4):
        line[c] = LINE.index('H2')
    word = ranges_of('auxiliary/WordBreakProperty.txt', WORD.index('Other'),
                     lambda f: WORD.index(WORD_NEWER.get(f[0], f[0])))
    return packed([(l << 5) | w for l, w in zip(line, word)], 21)


SCRIPT_CODES = ('Arab Armn Bali Beng Bopo Brai Bugi Buhd Cans Cher - Cprt Cyrl Deva Dsrt Ethi Geor Glag Goth Grek '
                'Gujr Guru Hang Hani Hano Hebr Hira - Ital Kana Khar Khmr Knda Laoo Latn Limb Linb Mlym Mong Mymr '
                'Nkoo Ogam Orya Osma Phag Phnx Runr Shaw Sinh Sylo Syrc Tagb Tale Talu Taml Telu Tfng Tglg Thaa Thai '
                'Tibt Ugar Xpeo Xsux Yiii Copt Cari Cham Kali Lepc Lyci Lydi Olck Rjng Saur Sund Vaii Armi Avst Bamu '
                'Batk Brah Egyp Java Kthi Lisu Mand Merc Mero Mtei Orkh Phli Plrd Prti Samr Sarb Shrd Sora Takr Tavt '
                'Lana Cakm Aghb Bass Dupl Elba Gran Hmng Khoj Lina Mahj Mani Mend Modi Mroo Narb Nbat Palm Pauc Perm '
                'Phlp Sidd Sind Tirh Wara').split()


def script():
    short = {}
    for line in open(UCD + 'PropertyValueAliases.txt', encoding='utf-8'):
        f = [x.strip() for x in line.split('#')[0].split(';')]
        if len(f) >= 3 and f[0] == 'sc':
            short[f[2]] = f[1]
    number = {code: i + 1 for i, code in enumerate(SCRIPT_CODES) if code != '-'}

    def convert(f):
        code = short.get(f[0], f[0])
        if code in ('Zyyy', 'Zinh'):
            return 254
        return number.get(code, 0)

    values = ranges_of('Scripts.txt', 0, convert)
    # Code points the data does not list take the script of the range in
    # front of them.
    for c in range(1, MAX):
        if values[c] == 0 and not in_scripts[c]:
            values[c] = values[c - 1]
    return packed(values, 21)


def listed(path):
    seen = [False] * MAX
    for lo, hi, _ in records(path):
        for c in range(lo, hi + 1):
            seen[c] = True
    return seen


in_scripts = listed('Scripts.txt')

BIDI = ['AL', 'AN', 'B', 'BN', 'CS', 'EN', 'ES', 'ET', 'L', 'LRE', 'LRO', 'NSM', 'ON', 'PDF', 'R', 'RLE', 'RLO', 'S',
        'WS', 'FSI', 'LRI', 'PDI', 'RLI']


def bidi():
    return packed(ranges_of('extracted/DerivedBidiClass.txt', BIDI.index('L'), lambda f: BIDI.index(f[0])), 21)


def east_asian_width():
    codes = {'A': 0, 'F': 1, 'H': 2, 'Na': 3, 'N': 4, 'W': 5}
    return packed(ranges_of('extracted/DerivedEastAsianWidth.txt', 4, lambda f: codes[f[0]]), 21)


def joining():
    codes = {'U': 0, 'C': 1, 'T': 2, 'D': 3, 'L': 4, 'R': 5}
    return packed(ranges_of('extracted/DerivedJoiningType.txt', 0, lambda f: codes[f[0]]), 21)


def binary(path, name):
    return ranges_of(path, 0, lambda f: 1 if f[0] == name else None)


def white_space():
    return packed(binary('PropList.txt', 'White_Space'), 21)


def ignorables():
    values = binary('DerivedCoreProperties.txt', 'Default_Ignorable_Code_Point')
    for lo, hi in ((0x180B, 0x180D), (0xFE00, 0xFE0F), (0xE0100, 0xE01EF)):
        for c in range(lo, hi + 1):
            values[c] = 3
    return packed(values, 21)


def mirrors():
    pairs = {}
    for line in open(UCD + 'BidiMirroring.txt', encoding='utf-8'):
        line = line.split('#')[0].strip()
        if line:
            a, b = [int(x, 16) for x in line.split(';')]
            pairs[a] = b
    adjacent = sorted(a for a, b in pairs.items() if b == a + 1 and pairs.get(b) == a)
    others = sorted((a, b) for a, b in pairs.items()
                    if not (b == a + 1 and pairs.get(b) == a) and not (a == b + 1 and pairs.get(b) == a))
    return adjacent, [a | (b << 16) for a, b in others]


def brackets():
    entries = []
    opening = []
    closing = {}
    for line in open(UCD + 'BidiBrackets.txt', encoding='utf-8'):
        line = line.split('#')[0].strip()
        if not line:
            continue
        f = [x.strip() for x in line.split(';')]
        c, pair, kind = int(f[0], 16), int(f[1], 16), f[2]
        if kind == 'o':
            opening.append((c, pair))
    opening.sort()
    number = {}
    n = 2
    for c, pair in opening:
        if c in (0x3008,):
            continue
        number[c] = n
        number[pair] = n + 1
        n += 2
    number[0x3008] = number.get(0x2329, n)
    number[0x3009] = number.get(0x232A, n + 1)
    for c in sorted(number):
        entries.append(c | (number[c] << 21))
    entries.append(MAX)
    return entries


def decompositions():
    raw = {}
    names = {}
    for line in open(UCD + 'UnicodeData.txt', encoding='utf-8'):
        f = line.split(';')
        c = int(f[0], 16)
        names[c] = f[1]
        if f[5] and not f[5].startswith('<'):
            raw[c] = [int(x, 16) for x in f[5].split()]

    def full(c):
        if c not in raw:
            return [c]
        out = []
        for d in raw[c]:
            out.extend(full(d))
        return out

    table = {}
    for c in sorted(raw):
        if c > 0xFFFF:
            continue
        seq = full(c)
        if any(x > 0xFFFF for x in seq):
            continue
        key = tuple(seq)
        if key not in table:  # the lower code point wins
            table[key] = c
    return table


def composition_trie(table):
    """The sequences as a trie of 32-bit words. A node is a header (low 16
    bits: the character of the sequence ending here, 0xFFFF for none; high
    16 bits: the number of children) and one word per child, sorted by code
    point (high 16 bits: the code point; bit 15 set: the low 15 bits index
    the child node; clear: they are the character of a leaf)."""
    root = {}
    for seq, c in table.items():
        node = root
        for x in seq:
            node = node.setdefault(x, {})
        node[None] = c
    words = []

    def place(node):
        children = sorted(k for k in node if k is not None)
        at = len(words)
        words.append(node.get(None, 0xFFFF) | (len(children) << 16))
        words.extend([0] * len(children))
        for i, k in enumerate(children):
            child = node[k]
            grand = [g for g in child if g is not None]
            if not grand and child[None] < 0x8000:
                words[at + 1 + i] = (k << 16) | child[None]
            else:
                index = place(child)
                assert index < 0x8000
                words[at + 1 + i] = (k << 16) | 0x8000 | index
        return at

    place(root)
    return words


def case_data():
    upper, lower, title = {}, {}, {}
    for line in open(UCD + 'UnicodeData.txt', encoding='utf-8'):
        f = line.split(';')
        c = int(f[0], 16)
        if f[12]:
            upper[c] = int(f[12], 16)
        if f[13]:
            lower[c] = int(f[13], 16)
    special = []
    for line in open(UCD + 'SpecialCasing.txt', encoding='utf-8'):
        line = line.split('#')[0].strip()
        if not line:
            continue
        f = [x.strip() for x in line.split(';')]
        c = int(f[0], 16)
        lo = [int(x, 16) for x in f[1].split()]
        up = [int(x, 16) for x in f[3].split()]
        condition = f[4] if len(f) > 4 and f[4] else ''
        flags = 0
        if condition:
            parts = condition.split()
            if parts[0] in ('tr', 'az'):
                flags = 1
            else:
                continue  # context-dependent rules (Final_Sigma, Lithuanian) are not applied
        special.append((c, flags, up, lo))
    return upper, lower, special


def emit(name, words, width=32):
    typ = 'uint32_t' if width == 32 else 'uint16_t'
    out.write('const %s %s[%d] = {\n' % (typ, name, len(words)))
    for i in range(0, len(words), 10):
        out.write('    ' + ', '.join('0x%X' % w for w in words[i:i + 10]) + ',\n')
    out.write('};\n\n')


def header(version):
    out.write('// Generated by tools/make-unicode-tables.py from the Unicode Character\n')
    out.write('// Database (%s). Do not edit.\n\n' % version)
    out.write('#include "player/fontengine/UnicodeTables.h"\n\nnamespace tuvo::unicode_tables {\n\n')


def main():
    global out
    folder = sys.argv[1] if len(sys.argv) > 1 else '..'
    version = open(UCD + 'DerivedAge.txt', encoding='utf-8').readline().strip('# \n')
    out = open(folder + '/UnicodeTables.cpp', 'w')
    header(version)
    out.write('const char kUnicodeDataVersion[] = "%s";\n\n' % version)
    emit('kGeneralCategory', general_category())
    out.write('const uint32_t kGeneralCategoryCount = sizeof(kGeneralCategory) / 4;\n\n')
    for name, words in (('kGraphemeBreak', grapheme()), ('kLineWordBreak', line_and_word()), ('kScript', script()),
                        ('kBidiClass', bidi()), ('kEastAsianWidth', east_asian_width()),
                        ('kJoiningType', joining()), ('kWhiteSpace', white_space()),
                        ('kIgnorables', ignorables()), ('kBracketPairs', brackets())):
        emit(name, words)
        out.write('const uint32_t %sCount = sizeof(%s) / 4;\n\n' % (name, name))
    adjacent, others = mirrors()
    emit('kMirrorAdjacent', adjacent)
    out.write('const uint32_t kMirrorAdjacentCount = sizeof(kMirrorAdjacent) / 4;\n\n')
    emit('kMirrorPairs', others)
    out.write('const uint32_t kMirrorPairsCount = sizeof(kMirrorPairs) / 4;\n\n')
    out.write('}  // namespace tuvo::unicode_tables\n')
    out.close()

    out = open(folder + '/UnicodeCaseTables.cpp', 'w')
    header(version)
    trie = composition_trie(decompositions())
    out.write('// Canonical composition: every full canonical decomposition of a BMP\n')
    out.write('// character (the lower code point where two share one) as a trie.\n')
    emit('kCompositionTrie', trie)
    out.write('const uint32_t kCompositionTrieCount = %d;\n\n' % len(trie))
    upper, lower, special = case_data()
    simple = sorted(set(upper) | set(lower))
    out.write('// Simple case mappings: code point, upper case, lower case.\n')
    out.write('const CaseMapping kCaseMappings[%d] = {\n' % len(simple))
    items = ['{0x%X, 0x%X, 0x%X}' % (c, upper.get(c, c), lower.get(c, c)) for c in simple]
    for i in range(0, len(items), 4):
        out.write('    ' + ', '.join(items[i:i + 4]) + ',\n')
    out.write('};\nconst uint32_t kCaseMappingCount = %d;\n\n' % len(simple))
    out.write('// SpecialCasing: code point, condition flags, upper and lower strings.\n')
    out.write('const SpecialCase kSpecialCases[%d] = {\n' % len(special))
    for c, flags, up, lo in sorted(special, key=lambda s: (s[0], -s[1])):
        u = list(up) + [0] * (3 - len(up))
        l = list(lo) + [0] * (3 - len(lo))
        out.write('    {0x%X, %d, %d, {0x%X, 0x%X, 0x%X}, %d, {0x%X, 0x%X, 0x%X}},\n'
                  % (c, flags, len(up), *u, len(lo), *l))
    out.write('};\nconst uint32_t kSpecialCaseCount = %d;\n\n' % len(special))
    out.write('}  // namespace tuvo::unicode_tables\n')
    out.close()


main()
