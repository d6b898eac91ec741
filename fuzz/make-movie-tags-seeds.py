#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_movie_tags: movies that moviec compiles
from the descriptions below, each as the target reads it: a byte of version
and kind, a byte of choices, then the movie's records after its header.

    make-movie-tags-seeds.py MOVIEC OUTPUT_DIR

The pictures and sounds the descriptions use are made here (a PNG by zlib,
a WAV of a tone); the fonts are Debian's DejaVu.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
ABC = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_abc_loader', 'classes.abc')

MOVIES = {
    # Shapes, morphs, sprites, exports, imports, clip actions, stream sound
    # heads and blocks, legacy actions (legacy content, version 8).
    'legacy_timeline': (0x28, '''movie width=200 height=200 rate=12 version=8
shape Box
  fill f solid #ff0000
  line l width=2 color=#000000
  path fill=f line=l "M 0 0 L 40 0 Q 60 20 40 40 H 0 Z"
end
morph Grow
  fill f solid #ff0000 #00ff00
  from fill=f "M 0 0 H 10 V 10 H 0 Z"
  to "M 0 0 H 50 V 50 H 0 Z"
end
sprite Clip
  frame label=a
    place Box depth=1
  frame
    move depth=1 x=5
end
export Box "box"
import Lib url="app:/lib.swf" name="thing"
frame label=start
  place Clip depth=1 name=c actions=0000010000000100000002000000010200000000
  place Grow depth=2 ratio=30000
  tag 18 hex="0E 3E 10 00"
  tag 19 hex="00 00 00 00"
frame
  move depth=1 x=30
  remove depth=2
  action hex="07 00"
  tabindex depth=1 index=3
  background #336699
frame
  place Box depth=3
'''),
    # Texts, fonts, edit texts and buttons with sounds (ActionScript 3, 10).
    'texts_buttons': (0x0A, f'''movie width=300 height=200 version=10
font Sans file={FONT} name="Sans" chars="0123"
text Label
  run font=Sans size=12 color=#000000 x=0 y=12 "Hello"
end
edittext Field rect=0,0,200,30 font=Sans size=12 text="<b>bold</b> text" html multiline wordwrap leftmargin=2 indent=4 leading=1
shape Up
  fill f solid #00ff00
  path fill=f "M 0 0 H 20 V 20 H 0 Z"
end
sound Beep file=@WAV@
button Press
  state Up up over down hit depth=1 alpha=0.5 filter=glow(color=#ff0000,blurx=4,blury=4)
  sounds over=Beep down=Beep
  transform alpha=0.5
end
frame
  place Label depth=1
  place Field depth=2 name=field
  place Press depth=3 name=press x=50 y=50
  sound Beep loops=2
'''),
    # PlaceObject3 with filters, blend modes, caching, class names; bitmaps,
    # binary data, scaling grids, metadata, limits and the debug id (10).
    'place_filters': (0x0A, '''movie width=300 height=300 version=10
attributes as3 metadata
limits recursion=500 timeout=5
metadata "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>"
debugid hex="00112233445566778899aabbccddeeff"
bitmap Pic file=@PNG@
binary Blob hex="00 01 02 03 04 05"
shape Frame
  fill f bitmap Pic clip
  fill g linear stops=0:#ff0000,255:#0000ff box=0,0,100,100 spread=reflect
  path fill=f "M 0 0 H 40 V 40 H 0 Z"
  path fill=g "M 50 0 H 90 V 40 H 50 Z"
end
sprite Panel
  frame
    place Frame depth=1
end
scale9 Panel rect=5,5,35,35
frame
  place Frame depth=1 name=a blend=multiply filter=dropshadow(distance=4,angle=45) filter=blur(x=3,y=3,quality=2) cache
  place Frame depth=2 name=b filter=bevel(distance=2,ontop) filter=gradientglow(colors=#ff0000|#0000ff,ratios=0|255) filter=convolution(m=0|1|0|1|1|1|0|1|0,clamp) filter=colormatrix(m=1|0|0|0|0|0|1|0|0|0|0|0|1|0|0|0|0|0|1|0)
  place Panel depth=3 classname=pkg.Thing visible=no background=#11223344
  placebitmap Pic depth=4 rect=0,0,10,10
frame
  replace Frame depth=2 x=10
  remove depth=1
'''),
    # A script block with symbol classes and a document class (10).
    'script_symbols': (0x0A, f'''movie width=100 height=100 version=10 class=Main
script file={ABC} lazy name="frame1"
shape Dot
  fill f solid #000000
  path fill=f "M 0 0 H 5 V 5 H 0 Z"
end
symbol Dot class=pkg.Dot
frame
  place Dot depth=1
'''),
    # Legacy buttons, init actions and a long sound stream (version 6).
    'legacy_sound': (0x26, '''movie width=100 height=100 version=6
sound Tone file=@WAV@
shape S
  fill f solid #ff00ff
  path fill=f "M 0 0 H 10 V 10 H 0 Z"
end
sprite Holder
  frame
    place S depth=1
end
button B
  state S up over down hit depth=1
end
frame
  stream Tone
  initaction Holder hex="07 00"
  place Holder depth=1 name=h
  place B depth=2
frame count=3
'''),
}


def png(path):
    raw = b''.join(b'\x00' + b''.join(bytes([x * 60, y * 60, 128, 255]) for x in range(4)) for y in range(4))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def wav(path):
    samples = b''.join(struct.pack('<h', int(6000 * math.sin(i * 0.2))) for i in range(300))
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 1, 11025, 22050, 2, 16) + b'data' + struct.pack('<I', len(samples)) +
                samples)


def first_tag(movie):
    nbits = movie[8] >> 3
    return 8 + (5 + 4 * nbits + 7) // 8 + 4


def main():
    moviec, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        png(os.path.join(work, 'pic.png'))
        wav(os.path.join(work, 'tone.wav'))
        for name, (kind, text) in MOVIES.items():
            text = text.replace('@PNG@', os.path.join(work, 'pic.png')).replace('@WAV@', os.path.join(work, 'tone.wav'))
            source = os.path.join(work, name + '.movie')
            swf = os.path.join(work, name + '.swf')
            with open(source, 'w') as f:
                f.write(text)
            subprocess.run([moviec, '-o', swf, source], check=True)
            with open(swf, 'rb') as f:
                movie = f.read()
            assert movie[:3] == b'FWS', name
            with open(os.path.join(out, name), 'wb') as f:
                f.write(bytes([kind, 0x25]) + movie[first_tag(movie):])
            print(name, len(movie))


if __name__ == '__main__':
    main()
