#!/usr/bin/python3
"""Prints what fontTools reads from a font's layout tables, for the layout
tests to compare with: usage  layout-tables-oracle.py FONT GSUB|GPOS|GDEF

  glyphs N
  schedule SCRIPT LANG TAGS PAIRS   one line per language system (tags as
      8 hex digits): the system's feature tags (first occurrence, reversed),
      and the lookups
      that request yields as lookupIndex:tagPosition in lookup-list order
  coverage LOOKUP SUBTABLE GLYPHS   coverage of each substitution subtable
      of types 1-4 (extension subtables unwrapped), in coverage order
  class GLYPH CLASS                 the GDEF glyph classes that are not 0
  markclass GLYPH CLASS             the GDEF mark attachment classes that are not 0
"""
import sys
from fontTools.ttLib import TTFont



def hexTag(t):
    return '%08x' % int.from_bytes(t.encode('latin-1'), 'big')


font = TTFont(sys.argv[1])
tag = sys.argv[2]
print('glyphs', len(font.getGlyphOrder()))
table = font[tag].table if tag in ('GSUB', 'GPOS') and tag in font else None
if table is not None and table.ScriptList is not None:
    features = table.FeatureList.FeatureRecord if table.FeatureList else []
    for record in table.ScriptList.ScriptRecord:
        script = record.Script
        systems = [('dflt', script.DefaultLangSys)]
        seen = set()
        for lang in script.LangSysRecord:
            if lang.LangSysTag not in seen and lang.LangSysTag != 'dflt':
                seen.add(lang.LangSysTag)
                systems.append((lang.LangSysTag, lang.LangSys))
        for lang, system in systems:
            if system is None:
                continue
            records = [features[i] for i in system.FeatureIndex if i < len(features)]
            tags = []
            for r in records:
                if r.FeatureTag not in tags:
                    tags.append(r.FeatureTag)
            tags.reverse()
            pairs = []
            for position, t in enumerate(tags):
                first = next(r for r in records if r.FeatureTag == t)
                for index in sorted(first.Feature.LookupListIndex):
                    pairs.append((index, position))
            pairs.sort(key=lambda p: p[0])
            print('schedule', hexTag(record.ScriptTag), hexTag(lang), ','.join(hexTag(t) for t in tags) or '-',
                  ' '.join('%d:%d' % p for p in pairs) or '-')
if tag == 'GSUB' and table is not None and table.LookupList is not None:
    for li, lookup in enumerate(table.LookupList.Lookup):
        for si, sub in enumerate(lookup.SubTable):
            kind = lookup.LookupType
            if kind == 7:
                kind = sub.ExtensionLookupType
                sub = sub.ExtSubTable
            if kind not in (1, 2, 3, 4):
                continue
            # fontTools folds the coverage into the subtable's mapping; a
            # valid coverage lists its glyphs in glyph-id order.
            covered = {1: 'mapping', 2: 'mapping', 3: 'alternates', 4: 'ligatures'}[kind]
            glyphs = sorted(font.getGlyphID(g) for g in getattr(sub, covered))
            print('coverage', li, si, ' '.join(str(g) for g in glyphs))
if 'GDEF' in font and font['GDEF'].table.GlyphClassDef is not None:
    for name, cls in sorted(font['GDEF'].table.GlyphClassDef.classDefs.items()):
        if cls:
            print('class', font.getGlyphID(name), cls)
if 'GDEF' in font and font['GDEF'].table.MarkAttachClassDef is not None:
    for name, cls in sorted(font['GDEF'].table.MarkAttachClassDef.classDefs.items()):
        if cls:
            print('markclass', font.getGlyphID(name), cls)
