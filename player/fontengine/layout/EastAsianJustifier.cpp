// The East Asian justifier: character classes for Chinese and Japanese
// composition, the narrowing of punctuation, and spacing by class pairs in
// two composition modes.

#include "player/fontengine/layout/JustifierEngine.h"

namespace tuvo {

namespace {

// Supplies the East Asian behaviour of a JustifierEngine as a set of functions over constant
// tables. Text is first classified, one class per unit, by a binary search over code point ranges.
// For spacing, two classes are mapped to columns, the columns index a pair matrix, and its entry
// leads to a SpacingSpec, or to null for no spacing. compositionMode picks the family of tables,
// and style picks how two candidate line breaks are compared. The functions keep no state of their
// own: what varies is read from engine fields, which createEastAsian sets along with the function
// pointers.
constexpr uint32_t kHorizontalOnly = 1u << 27;
// The two flags sit directly above the six-bit class in bits 21 to 26, so a class above 63 would
// spill into them. A flagged range keeps its class in one text direction only;
// eastAsianJustificationClass answers kClassIdeograph in the other.
constexpr uint32_t kVerticalOnly = 1u << 28;
// Both packed tables keep the code point in the low 21 bits, so one mask serves both searches:
// 0x0440201d masks to U+201D. Compare masked values only, since the bits above would upset the
// order.
constexpr uint32_t kCodeMask = 0x1FFFFF;

// Punctuation widths: code point, horizontal width << 21, vertical width << 25.
constexpr uint32_t kPunctuationWidths[] = {
    0x02202010, 0x00002018, 0x04402019, 0x0000201c, 0x0440201d, 0x04403001,
    0x04403002, 0x00003008, 0x04403009, 0x0000300a, 0x0440300b, 0x0000300c,
    0x0440300d, 0x0000300e, 0x0440300f, 0x00003010, 0x04403011, 0x00003014,
    0x04403015, 0x00003016, 0x04403017, 0x00003018, 0x04403019, 0x0000301a,
    0x0440301b, 0x0000301d, 0x0440301e, 0x0440301f, 0x022030fb, 0x0060fe17,
    0x0460fe18, 0x0060fe35, 0x0460fe36, 0x0060fe37, 0x0460fe38, 0x0060fe39,
    0x0460fe3a, 0x0060fe3b, 0x0460fe3c, 0x0060fe3d, 0x0460fe3e, 0x0060fe3f,
    0x0460fe40, 0x0060fe41, 0x0460fe42, 0x0060fe43, 0x0460fe44, 0x0060fe47,
    0x0460fe48, 0x0000ff08, 0x0440ff09, 0x0440ff0c, 0x0440ff0e, 0x0620ff1a,
    0x0620ff1b, 0x0000ff3b, 0x0440ff3d, 0x0000ff5b, 0x0440ff5d, 0x0000ff5f,
    0x0440ff60,
};
// Classes by range: first code point, class << 21, kHorizontalOnly or kVerticalOnly.
constexpr uint32_t kEastAsianClasses[] = {
    0x00000 |  0 << 21, 0x00009 |  1 << 21, 0x0000a |  2 << 21, 0x0000b |  0 << 21,
    0x0000d |  2 << 21, 0x0000e |  0 << 21, 0x00020 | 38 << 21, 0x00021 | 37 << 21 | kHorizontalOnly,
    0x00030 | 36 << 21 | kHorizontalOnly, 0x0003a | 37 << 21 | kHorizontalOnly, 0x00085 |  2 << 21, 0x00086 | 37 << 21 | kHorizontalOnly,
    0x000a0 | 38 << 21, 0x000a1 | 37 << 21 | kHorizontalOnly, 0x000a2 | 23 << 21, 0x000a3 | 22 << 21,
    0x000a4 | 37 << 21 | kHorizontalOnly, 0x000ad |  0 << 21, 0x000ae | 37 << 21 | kHorizontalOnly, 0x000b0 | 23 << 21,
    0x000b1 | 37 << 21 | kHorizontalOnly, 0x003a2 | 30 << 21, 0x003a3 | 37 << 21 | kHorizontalOnly, 0x01100 | 30 << 21,
    0x0115a | 37 << 21 | kHorizontalOnly, 0x0115f | 30 << 21, 0x011a3 | 37 << 21 | kHorizontalOnly, 0x011a8 | 30 << 21,
    0x011fa | 37 << 21 | kHorizontalOnly, 0x01680 | 38 << 21, 0x01681 | 37 << 21 | kHorizontalOnly, 0x0180e | 38 << 21,
    0x0180f | 37 << 21 | kHorizontalOnly, 0x02000 | 38 << 21, 0x0200b |  0 << 21, 0x0200e | 30 << 21,
    0x02010 | 15 << 21, 0x02011 | 37 << 21 | kHorizontalOnly, 0x02014 | 21 << 21, 0x02016 | 37 << 21 | kHorizontalOnly,
    0x02018 |  7 << 21, 0x02019 | 10 << 21, 0x0201a | 37 << 21 | kHorizontalOnly, 0x0201c |  7 << 21,
    0x0201d | 10 << 21, 0x0201e | 37 << 21 | kHorizontalOnly, 0x02025 | 21 << 21, 0x02027 | 37 << 21 | kHorizontalOnly,
    0x02028 |  2 << 21, 0x0202a | 30 << 21, 0x0202f | 38 << 21, 0x02030 | 23 << 21,
    0x02031 | 37 << 21 | kHorizontalOnly, 0x02032 | 23 << 21, 0x02034 | 37 << 21 | kHorizontalOnly, 0x02044 | 30 << 21,
    0x02045 | 37 << 21 | kHorizontalOnly, 0x02052 | 30 << 21, 0x02053 | 37 << 21 | kHorizontalOnly, 0x0205f | 38 << 21,
    0x02060 | 30 << 21, 0x02063 |  0 << 21, 0x02064 | 30 << 21, 0x02071 | 37 << 21 | kHorizontalOnly,
    0x02072 | 30 << 21, 0x0207d | 37 << 21 | kHorizontalOnly, 0x02080 | 30 << 21, 0x0208d | 37 << 21 | kHorizontalOnly,
    0x0208f | 30 << 21, 0x02090 | 37 << 21 | kHorizontalOnly, 0x02095 | 30 << 21, 0x02102 | 37 << 21 | kHorizontalOnly,
    0x02103 | 23 << 21, 0x02104 | 30 << 21, 0x02107 | 37 << 21 | kHorizontalOnly, 0x02108 | 30 << 21,
    0x0210a | 37 << 21 | kHorizontalOnly, 0x02114 | 30 << 21, 0x02115 | 37 << 21 | kHorizontalOnly, 0x02116 | 30 << 21,
    0x02119 | 37 << 21 | kHorizontalOnly, 0x0211e | 30 << 21, 0x02124 | 37 << 21 | kHorizontalOnly, 0x02125 | 30 << 21,
    0x02126 | 37 << 21 | kHorizontalOnly, 0x02127 | 30 << 21, 0x02128 | 37 << 21 | kHorizontalOnly, 0x02129 | 30 << 21,
    0x0212a | 37 << 21 | kHorizontalOnly, 0x0212e | 30 << 21, 0x0212f | 37 << 21 | kHorizontalOnly, 0x02132 | 30 << 21,
    0x02133 | 37 << 21 | kHorizontalOnly, 0x0213a | 30 << 21, 0x0213c | 37 << 21 | kHorizontalOnly, 0x02140 | 30 << 21,
    0x02145 | 37 << 21 | kHorizontalOnly, 0x0214a | 30 << 21, 0x022ef | 21 << 21, 0x022f0 | 30 << 21,
    0x02329 | 37 << 21 | kHorizontalOnly, 0x0232b | 30 << 21, 0x023b4 | 37 << 21 | kHorizontalOnly, 0x023b7 | 30 << 21,
    0x02768 | 37 << 21 | kHorizontalOnly, 0x02776 | 30 << 21, 0x027c5 | 37 << 21 | kHorizontalOnly, 0x027c7 | 30 << 21,
    0x027e6 | 37 << 21 | kHorizontalOnly, 0x027ec | 30 << 21, 0x02983 | 37 << 21 | kHorizontalOnly, 0x02999 | 30 << 21,
    0x029d8 | 37 << 21 | kHorizontalOnly, 0x029dc | 30 << 21, 0x029fc | 37 << 21 | kHorizontalOnly, 0x029fe | 30 << 21,
    0x02c00 | 37 << 21 | kHorizontalOnly, 0x02c2f | 30 << 21, 0x02c30 | 37 << 21 | kHorizontalOnly, 0x02c5f | 30 << 21,
    0x02c80 | 37 << 21 | kHorizontalOnly, 0x02ce5 | 30 << 21, 0x02cf9 | 37 << 21 | kHorizontalOnly, 0x02cfd | 30 << 21,
    0x02cfe | 37 << 21 | kHorizontalOnly, 0x02d26 | 30 << 21, 0x02d30 | 37 << 21 | kHorizontalOnly, 0x02d66 | 30 << 21,
    0x02d6f | 37 << 21 | kHorizontalOnly, 0x02d70 | 30 << 21, 0x02d80 | 37 << 21 | kHorizontalOnly, 0x02d97 | 30 << 21,
    0x02da0 | 37 << 21 | kHorizontalOnly, 0x02da7 | 30 << 21, 0x02da8 | 37 << 21 | kHorizontalOnly, 0x02daf | 30 << 21,
    0x02db0 | 37 << 21 | kHorizontalOnly, 0x02db7 | 30 << 21, 0x02db8 | 37 << 21 | kHorizontalOnly, 0x02dbf | 30 << 21,
    0x02dc0 | 37 << 21 | kHorizontalOnly, 0x02dc7 | 30 << 21, 0x02dc8 | 37 << 21 | kHorizontalOnly, 0x02dcf | 30 << 21,
    0x02dd0 | 37 << 21 | kHorizontalOnly, 0x02dd7 | 30 << 21, 0x02dd8 | 37 << 21 | kHorizontalOnly, 0x02ddf | 30 << 21,
    0x02e00 | 37 << 21 | kHorizontalOnly, 0x02e18 | 30 << 21, 0x02e1c | 37 << 21 | kHorizontalOnly, 0x02e1e | 30 << 21,
    0x03000 | 24 << 21, 0x03001 | 11 << 21, 0x03002 | 13 << 21, 0x03003 | 30 << 21,
    0x03005 | 25 << 21, 0x03006 | 30 << 21, 0x03008 |  7 << 21, 0x03009 | 10 << 21,
    0x0300a |  7 << 21, 0x0300b | 10 << 21, 0x0300c |  5 << 21, 0x0300d |  8 << 21,
    0x0300e |  5 << 21, 0x0300f |  8 << 21, 0x03010 |  7 << 21, 0x03011 | 10 << 21,
    0x03012 | 30 << 21, 0x03014 |  7 << 21, 0x03015 | 10 << 21, 0x03016 |  7 << 21,
    0x03017 | 10 << 21, 0x03018 |  7 << 21, 0x03019 | 10 << 21, 0x0301a |  7 << 21,
    0x0301b | 10 << 21, 0x0301c | 17 << 21, 0x0301d |  7 << 21, 0x0301e | 10 << 21,
    0x03020 | 30 << 21, 0x0303b | 25 << 21, 0x0303c | 30 << 21, 0x03040 | 28 << 21,
    0x03041 | 27 << 21, 0x03042 | 28 << 21, 0x03043 | 27 << 21, 0x03044 | 28 << 21,
    0x03045 | 27 << 21, 0x03046 | 28 << 21, 0x03047 | 27 << 21, 0x03048 | 28 << 21,
    0x03049 | 27 << 21, 0x0304a | 28 << 21, 0x03063 | 27 << 21, 0x03064 | 28 << 21,
    0x03083 | 27 << 21, 0x03084 | 28 << 21, 0x03085 | 27 << 21, 0x03086 | 28 << 21,
    0x03087 | 27 << 21, 0x03088 | 28 << 21, 0x0308e | 27 << 21, 0x0308f | 28 << 21,
    0x03095 | 27 << 21, 0x03097 | 28 << 21, 0x0309d | 25 << 21, 0x0309f | 28 << 21,
    0x030a0 | 16 << 21, 0x030a1 | 27 << 21, 0x030a2 | 29 << 21, 0x030a3 | 27 << 21,
    0x030a4 | 29 << 21, 0x030a5 | 27 << 21, 0x030a6 | 29 << 21, 0x030a7 | 27 << 21,
    0x030a8 | 29 << 21, 0x030a9 | 27 << 21, 0x030aa | 29 << 21, 0x030c3 | 27 << 21,
    0x030c4 | 29 << 21, 0x030e3 | 27 << 21, 0x030e4 | 29 << 21, 0x030e5 | 27 << 21,
    0x030e6 | 29 << 21, 0x030e7 | 27 << 21, 0x030e8 | 29 << 21, 0x030ee | 27 << 21,
    0x030ef | 29 << 21, 0x030f5 | 27 << 21, 0x030f7 | 29 << 21, 0x030fb | 19 << 21,
    0x030fc | 26 << 21, 0x030fd | 25 << 21, 0x030ff | 29 << 21, 0x03100 | 30 << 21,
    0x031f0 | 27 << 21, 0x03200 | 30 << 21, 0x0a800 | 37 << 21 | kHorizontalOnly, 0x0a802 | 30 << 21,
    0x0a803 | 37 << 21 | kHorizontalOnly, 0x0a806 | 30 << 21, 0x0a807 | 37 << 21 | kHorizontalOnly, 0x0a80b | 30 << 21,
    0x0a80c | 37 << 21 | kHorizontalOnly, 0x0a823 | 30 << 21, 0x0fb00 | 37 << 21 | kHorizontalOnly, 0x0fe10 | 30 << 21,
    0x0fe17 |  7 << 21 | kVerticalOnly, 0x0fe18 | 10 << 21 | kVerticalOnly, 0x0fe19 | 30 << 21, 0x0fe1a | 37 << 21 | kHorizontalOnly,
    0x0fe20 | 30 << 21, 0x0fe30 | 21 << 21 | kVerticalOnly, 0x0fe32 | 30 << 21, 0x0fe35 |  6 << 21 | kVerticalOnly,
    0x0fe36 |  9 << 21 | kVerticalOnly, 0x0fe37 |  7 << 21 | kVerticalOnly, 0x0fe38 | 10 << 21 | kVerticalOnly, 0x0fe39 |  7 << 21 | kVerticalOnly,
    0x0fe3a | 10 << 21 | kVerticalOnly, 0x0fe3b |  7 << 21 | kVerticalOnly, 0x0fe3c | 10 << 21 | kVerticalOnly, 0x0fe3d |  7 << 21 | kVerticalOnly,
    0x0fe3e | 10 << 21 | kVerticalOnly, 0x0fe3f |  7 << 21 | kVerticalOnly, 0x0fe40 | 10 << 21 | kVerticalOnly, 0x0fe41 |  5 << 21 | kVerticalOnly,
    0x0fe42 |  8 << 21 | kVerticalOnly, 0x0fe43 |  5 << 21 | kVerticalOnly, 0x0fe44 |  8 << 21 | kVerticalOnly, 0x0fe45 | 30 << 21,
    0x0fe47 |  7 << 21 | kVerticalOnly, 0x0fe48 | 10 << 21 | kVerticalOnly, 0x0fe49 | 30 << 21, 0x0fe53 | 37 << 21 | kHorizontalOnly,
    0x0fe54 | 30 << 21, 0x0fe67 | 37 << 21 | kHorizontalOnly, 0x0fe68 | 30 << 21, 0x0fe6c | 37 << 21 | kHorizontalOnly,
    0x0feff |  0 << 21, 0x0ff00 | 30 << 21, 0x0ff01 | 20 << 21, 0x0ff02 | 30 << 21,
    0x0ff04 | 22 << 21, 0x0ff05 | 23 << 21, 0x0ff06 | 30 << 21, 0x0ff08 |  6 << 21,
    0x0ff09 |  9 << 21, 0x0ff0a | 30 << 21, 0x0ff0c | 12 << 21, 0x0ff0d | 30 << 21,
    0x0ff0e | 14 << 21, 0x0ff0f | 30 << 21, 0x0ff10 | 31 << 21, 0x0ff1a | 18 << 21 | kHorizontalOnly,
    0x0ff1c | 30 << 21, 0x0ff1f | 20 << 21, 0x0ff20 | 30 << 21, 0x0ff3b |  7 << 21,
    0x0ff3c | 30 << 21, 0x0ff3d | 10 << 21, 0x0ff3e | 30 << 21, 0x0ff5b |  7 << 21,
    0x0ff5c | 30 << 21, 0x0ff5d | 10 << 21, 0x0ff5e | 27 << 21, 0x0ff5f |  6 << 21,
    0x0ff60 |  9 << 21, 0x0ff61 | 37 << 21 | kHorizontalOnly, 0x0ff66 | 29 << 21, 0x0ffa0 | 30 << 21,
    0x0ffe0 | 23 << 21, 0x0ffe1 | 22 << 21, 0x0ffe2 | 30 << 21, 0x0ffe5 | 22 << 21,
    0x0ffe6 | 30 << 21, 0x0fffd | 37 << 21 | kHorizontalOnly, 0x0fffe | 30 << 21, 0x10000 | 37 << 21 | kHorizontalOnly,
    0x20000 | 30 << 21, 0x2fffe | 37 << 21 | kHorizontalOnly, 0x30000 | 30 << 21, 0x3fffe | 37 << 21 | kHorizontalOnly,
};
// Maps a class to its row and column in kMode1Pairs, so values must stay at 16 or below. Classes
// with the same number space alike: 5, 6 and 7 share column 3, and 28, 29 and 30 share column 2.
// The length of 40 is the bound that validClass checks.
constexpr uint8_t kMode1Columns[40] = {0, 0, 0, 0, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 12, 13, 8, 7, 9, 10, 11, 12, 13, 14, 14, 14, 2, 2, 2, 15, 0, 0, 0, 0, 1, 1, 16, 9};
// The same mapping for kMode0Pairs, with values up to 21. The grouping differs from mode 1: class
// 31 shares column 15 with 28 to 30 here but has a column of its own there, so a new class needs a
// decision in both arrays.
constexpr uint8_t kMode0Columns[40] = {0, 1, 1, 0, 2, 3, 3, 3, 4, 4, 4, 9, 9, 8, 8, 5, 5, 5, 7, 7, 6, 10, 12, 13, 14, 11, 11, 11, 15, 15, 15, 15, 16, 17, 18, 19, 21, 21, 20, 0};
// Each byte holds two indices into kMode1Specs. The high nibble is for side 0 with the row taken
// from the first class; the low nibble is for side 1 with the row taken from the second. A nibble
// must not exceed 7, the last record, and 0 means no spacing.
constexpr uint8_t kMode1Pairs[17][17] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00},
    {0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
    {0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};
// Entries are indices into kMode0Words, not into the spacing records, and must stay below 25. The
// frequent value 10 selects the word that is zero on both sides, so such a pair gets no spacing.
constexpr uint8_t kMode0Pairs[22][22] = {
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {10, 10, 23, 15, 10, 10, 10,  8, 10, 10, 23, 23, 23, 23, 10, 23, 10, 18, 18, 18, 24, 18},
    {10, 10, 10, 10, 10, 10, 10,  8, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {10, 11, 14, 14, 10,  2,  2,  8, 10, 10, 14,  2, 14, 14, 24, 14, 10, 14, 14, 14, 14, 14},
    {10, 10, 24, 15, 10, 10, 10,  8, 10, 10, 24, 10, 24, 24, 24, 24, 10, 24, 24, 24, 24, 24},
    {10, 10, 24, 15, 10, 10, 10,  8, 10, 10, 24, 10, 24, 24, 24, 24, 10, 18, 18, 18, 24, 18},
    {10, 13, 16, 16,  5,  5,  5,  4,  5,  5, 16,  5, 16, 16, 16, 16,  5, 16, 16, 16, 16, 16},
    {10,  0, 20, 20, 10,  3,  3,  1, 10, 10, 20,  3, 20, 20, 20, 20, 10, 20, 20, 20, 20, 20},
    {10, 11, 14, 14, 10,  2,  2, 12, 10, 10, 14,  2, 14, 14, 14, 14, 10, 14, 14, 14, 14, 14},
    {10, 10, 23, 15, 10, 10, 10,  8, 10, 10, 23, 23, 23, 23, 24, 23, 10, 23, 24, 24, 24, 23},
    {10, 10, 23, 15, 10, 10, 10,  8, 10, 10, 24, 23, 23, 23, 24, 23, 10, 18, 18, 18, 24, 18},
    {10, 10, 23,  7, 10, 10, 10,  8, 10, 10, 23, 23, 23, 23, 10, 23, 10, 23, 10, 23, 24, 23},
    {10, 10, 23, 15, 10, 10, 10,  8, 10, 10, 23, 23, 23, 23, 24, 23, 10, 23, 23, 23, 24, 23},
    {10, 10, 24, 24, 10, 10, 10,  8, 10, 10, 24, 10, 24, 24, 24, 24, 10, 24, 24, 24, 24, 24},
    {10, 10, 23, 15, 10, 10, 10,  8, 10, 10, 23, 23, 23, 23, 24, 23, 10, 18, 18, 18, 24, 18},
    {10, 10, 23, 15, 10, 10, 10,  8, 10, 10, 23, 23, 23, 23, 24, 23, 10, 23, 23, 23, 24, 23},
    {10, 10, 19, 15, 10, 10, 10,  8, 10, 10, 23, 19, 23, 23, 24, 19, 10, 23, 23, 23, 24, 23},
    {10, 10, 19, 15, 10, 10, 10,  8, 10, 10, 23, 19, 23, 10, 24, 19, 10, 23, 10, 22, 24, 10},
    {10, 10, 19, 15, 10, 10, 10,  8, 10, 10, 23, 19, 23, 23, 24, 19, 10, 23, 21, 10, 24, 10},
    {10, 10, 10, 15, 10, 24, 24, 17, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24},
    {10, 10,  9, 15, 10, 10, 10,  8, 10, 10, 23, 19, 23, 23, 10, 19, 10, 10, 10,  6, 24, 10},
};
// Side 1 in bits 0-4, side 0 in bits 15-19.
constexpr uint32_t kMode0Words[25] = {0 | 14 << 15, 8 | 17 << 15, 0 | 17 << 15, 0 | 20 << 15, 8 | 8 << 15, 0 | 8 << 15, 0 | 12 << 15, 17 | 0 << 15, 8 | 0 << 15, 12 | 0 << 15, 0 | 0 << 15, 0 | 14 << 15, 8 | 17 << 15, 0 | 6 << 15, 2 | 15 << 15, 15 | 2 << 15, 2 | 7 << 15, 7 | 2 << 15, 0 | 13 << 15, 13 | 0 << 15, 2 | 19 << 15, 2 | 11 << 15, 2 | 4 << 15, 1 | 1 << 15, 2 | 2 << 15};
// Index 0 is unused (0 selects no spacing record).
constexpr SpacingSpec kMode1Specs[8] = {
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 2048, 0, 0},
    {0, 0, 0, 1024, 0, 0},
    {0, 256, 512, 1024, 0, 0},
    {1, 0, 512, 512, 1, 1},
    {0, 0, 1024, 1024, 0, 0},
    {2, 0, 1024, 1024, 2, 2},
    {3, 0, 1024, 1024, 3, 3},
};
// Index 0 is unused (0 selects no spacing record).
constexpr SpacingSpec kMode0Specs[21] = {
    {0, 0, 0, 0, 0, 0},
    {-1, 0, 0, 256, 2, 0},
    {-1, 0, 0, 0, -1, 0},
    {-1, 512, 512, 512, -1, -1},
    {-1, 512, 512, 512, -1, 0},
    {-1, 512, 512, 1024, 1, 0},
    {2, 0, 512, 512, -1, -1},
    {3, 0, 512, 512, -1, 0},
    {3, 0, 512, 512, -1, -1},
    {3, 256, 512, 512, -1, 0},
    {3, 256, 512, 512, -1, -1},
    {5, 256, 512, 512, -1, 0},
    {5, 256, 512, 512, -1, -1},
    {5, 256, 512, 1024, 1, 0},
    {1, 0, 1024, 1024, -1, -1},
    {4, 0, 1024, 1024, -1, 0},
    {4, 512, 1024, 1024, -1, 0},
    {4, 0, 1024, 1024, -1, -1},
    {4, 512, 1024, 1024, -1, -1},
    {-1, 1024, 1024, 1024, -1, 0},
    {-1, 1024, 1024, 1024, -1, -1},
};

// Names for class numbers that the code tests directly. The same numbers are packed in
// kEastAsianClasses and index both column arrays, so renumbering one means changing all of these
// together.
enum EastAsianClass : int32_t {
    kClassLineBreak = 2,
    kClassOpeningFirst = 5,
    kClassOpeningLast = 7,
    kClassIdeographicSpace = 24,
    kClassIdeograph = 30,
    kClassWestern = 37,
    kClassSpace = 38,
};

// The word of the last entry whose first code point is at or below c.
uint32_t lastAtOrBelow(const uint32_t* table, int32_t count, int32_t c) {
    // Needs at least one entry and a first entry at or below c. kEastAsianClasses starts at code
    // point 0, so any c from 0 up meets this. table[count] is never read; it only stands for an
    // end above every c.
    int32_t lo = 0, hi = count;  // table[lo] <= c < table[hi]
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        // An equal code point moves lo, so a range includes its first code point. For U+3001 the
        // search ends on the entry 0x03001 (class 11), not on the one for U+3000 before it.
        if (static_cast<int32_t>(table[mid] & kCodeMask) <= c)
            lo = mid;
        else
            hi = mid;
    }
    // Returns the whole word, flags included, because the caller still has to test them against
    // the text direction.
    return table[lo];
}

// An exact-match binary search, unlike the range search above: kPunctuationWidths must stay sorted
// by code point and hold each one once. The engine is not used, so the widths are the same in both
// composition modes.
int32_t punctuationWidthOf(const JustifierEngine*, int32_t c, bool vertical) {
    int32_t lo = 0, hi = static_cast<int32_t>(sizeof kPunctuationWidths / sizeof kPunctuationWidths[0]);
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t code = static_cast<int32_t>(kPunctuationWidths[mid] & kCodeMask);
        // Two bits per direction. U+FF1A is stored as 0x0620ff1a: the shift by 21 gives 1 for
        // horizontal text, and the shift by 25 gives 3 for vertical text.
        if (code == c) return static_cast<int32_t>((kPunctuationWidths[mid] >> (vertical ? 25 : 21)) & 3);
        if (code < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Characters outside the table get 3, the same value the table itself uses for U+FF1A in
    // vertical text, so a caller can't tell the two cases apart.
    return 3;
}

// Fills t->classes for all t->count units, cluster by cluster, judging each cluster by its first
// code point. The loop advances by the cluster length, so that length must be at least 1 and must
// not run past the count.
void eastAsianClassify(const JustifierEngine* e, JustifierText* t) {
    for (int32_t i = 0; i < t->count;) {
        int32_t length = justifier_detail::clusterLengthAt(t, i);
        int32_t cls = eastAsianJustificationClass(e, t->codePoints[i], t->vertical);
        // A space that carries further units is no longer a plain gap. As kClassWestern it is not
        // deferred by eastAsianDefers and does not get kSpaceSpec.
        if (cls == kClassSpace && length > 1) cls = kClassWestern;
        // Every unit of the cluster gets the class, so a lookup at any index, such as the ones in
        // eastAsianChooseBreak, finds a class even in the middle of a cluster.
        for (int32_t k = i; k < i + length; ++k) t->classes[k] = static_cast<uint8_t>(cls);
        i += length;
    }
}

// Line breaks and spaces always defer. The ideographic space, U+3000, does so only while
// class24Deferral is exactly 1, the value createEastAsian sets.
bool eastAsianDefers(const JustifierEngine* e, int32_t cls) {
    return cls == kClassLineBreak || cls == kClassSpace || (cls == kClassIdeographicSpace && e->class24Deferral == 1);
}

const SpacingSpec kSpaceSpec = {0, 1024, 2048, 3072, 0, 0};

// Only composition mode 0 gives the space a record of its own. In mode 1 this returns null, and
// the space gets its spacing through row 16 of kMode1Pairs, whose 0x20 entries select
// kMode1Specs[2] for side 0.
const SpacingSpec* eastAsianClassSpec(const JustifierEngine* e, int32_t cls) {
    return cls == kClassSpace && e->compositionMode == 0 ? &kSpaceSpec : nullptr;
}

// Guards the 40-entry column arrays. The limit must grow with them if classes are added.
bool validClass(int32_t cls) { return cls >= 0 && cls < 40; }

// Finds the spacing record for two classes in order; side 1 reads the matrix with the classes
// swapped, and any other side value counts as side 0. Null means no spacing, which is also the
// answer for a class out of range. The records are static constants, so the caller must not free
// them.
const SpacingSpec* eastAsianPairSpec(const JustifierEngine* e, int32_t first, int32_t second, int32_t side) {
    if (!validClass(first) || !validClass(second)) return nullptr;
    if (e->compositionMode == 1) {
        int32_t a = kMode1Columns[first], b = kMode1Columns[second];
        // For first class 5 (column 3) and second class 30 (column 2), side 0 reads
        // kMode1Pairs[3][2] = 0x10 and gets record 1, while side 1 reads kMode1Pairs[2][3] = 0x07
        // and gets record 7.
        int32_t n = side == 1 ? kMode1Pairs[b][a] & 0x0F : kMode1Pairs[a][b] >> 4;
        return n != 0 ? &kMode1Specs[n] : nullptr;
    }
    // Every compositionMode other than 1 ends up here, not just 0.
    int32_t a = kMode0Columns[first], b = kMode0Columns[second];
    // Two units of class 30 both map to column 15, and kMode0Pairs[15][15] is 23. Word 23 holds 1
    // for both sides, so either side returns kMode0Specs[1].
    int32_t index = side == 1 ? kMode0Pairs[b][a] : kMode0Pairs[a][b];
    // Each word has room for three five-bit fields per side, chosen by tableSelector. kMode0Words
    // fills only the fields of selector 0; selectors 1 and 2 read zero bits and give no spacing.
    int32_t shift = (side == 1 ? 0 : 15) + 5 * e->tableSelector;
    // A five-bit field that starts at bit 27 is the last to fit in 32 bits. The test also keeps
    // the shift below from being negative or 32 and more, which C++ leaves undefined.
    if (shift < 0 || shift > 27) return nullptr;
    int32_t n = static_cast<int32_t>((kMode0Words[index] >> shift) & 31);
    // Five bits can express up to 31 but there are 21 records, so the index is checked against the
    // table's size as well as against 0.
    return n != 0 && n < static_cast<int32_t>(sizeof kMode0Specs / sizeof kMode0Specs[0]) ? &kMode0Specs[n] : nullptr;
}

// A constant answer: this justifier never asks for a second measurement.
bool eastAsianRemeasure(const JustifierEngine*) { return false; }
// Accepts any line without reading the measure.
bool eastAsianAccepts(const JustifierEngine*, const LineMeasure*) { return true; }
// Gives the same record in both composition modes, although it comes from the mode 0 table. It is
// the record that two class 30 units get there, so editing it changes both uses.
const SpacingSpec* eastAsianExtraSpec(const JustifierEngine*) { return &kMode0Specs[1]; }

// A tab on either side rules the pair out, but a line break does so only as the second class. The
// last parameter has no influence.
bool eastAsianTracks(const JustifierEngine*, int32_t first, int32_t second, int32_t) {
    return first != kJustifyClassTab && second != kJustifyClassTab && second != kClassLineBreak;
}

// Returns -1 for a null array or an index outside it. No class test in eastAsianChooseBreak
// matches -1, so a break at the end of the text, or a call without classes, needs no special case
// there.
int32_t classAt(const uint8_t* classes, int32_t count, int32_t index) {
    return classes && index >= 0 && index < count ? classes[index] : -1;
}

// Returns 1 to take the first candidate and 0 to take the second. Styles above 2 take the first
// without looking at either; style 1 compares the ends only; style 0 also looks at the classes
// around the breaks and may switch once.
int32_t eastAsianChooseBreak(const JustifierEngine* e, const BreakCandidate* first, const BreakCandidate* second,
                             int32_t width, const uint8_t* classes, int32_t classCount, int32_t* secondResult) {
    // Cleared before any return, so styles that don't compute a second result still leave a
    // defined value. The pointer may be null.
    if (secondResult) *secondResult = 0;
    if (e->style == 2) return justifier_detail::chooseByScore(e, first, second, width, secondResult);
    if (e->style > 2) return 1;
    // Mode 1 always starts from the first candidate. Other modes start from the one that ends
    // earlier, and equal ends give the second, because the comparison is strict.
    bool takeFirst = first->end < second->end || e->compositionMode == 1;
    if (e->style == 1) return takeFirst ? 1 : 0;
    // Style 0: reconsider when the chosen end would start a line with an
    // opening bracket or leave one of the classes that must not end a line.
    const BreakCandidate* chosen = takeFirst ? first : second;
    const BreakCandidate* other = takeFirst ? second : first;
    // An end is exclusive, so the class at chosen->end belongs to the unit that would start the
    // next line, and end - 1 below is the last unit that the other candidate would keep. When the
    // other break lies one unit later, both lookups hit the same unit.
    int32_t atChosen = classAt(classes, classCount, chosen->end);
    int32_t beforeOther = classAt(classes, classCount, other->end - 1);
    // Say the chosen break is at 10, the other at 11, and unit 10 is a fullwidth comma of class
    // 12. beforeOther is then 12, inside 5 to 21, so the later break is considered, which would
    // keep the comma on its line. Classes 22 to 24 and 28 to 30 as beforeOther don't trigger this.
    // The last condition covers a break with kClassWestern at both places, in mode 0 only.
    bool reconsider = (atChosen >= kClassOpeningFirst && atChosen <= kClassOpeningLast) ||
                      (beforeOther >= 5 && beforeOther <= 21) || (beforeOther >= 25 && beforeOther <= 27) ||
                      (atChosen == kClassWestern && beforeOther == kClassWestern && e->compositionMode == 0);
    // The switch happens only if the other line fits the width; otherwise the first choice stands
    // despite its classes. The new choice is not tested again, so the two can't alternate.
    if (reconsider && measureFits(other->measure, width)) takeFirst = !takeFirst;
    return takeFirst ? 1 : 0;
}

}  // namespace

// The class of one character for the given direction. It is usable without an engine: e is read
// only for U+2013 and may be null, which then counts as not being in mode 1.
int32_t eastAsianJustificationClass(const JustifierEngine* e, int32_t c, bool vertical) {
    if (c == 0x2013) {
        // Mode 1 gives just what the range table would, as U+2013 lies in the horizontal-only
        // range of class 37 that starts at U+2011. The special case matters for the other modes,
        // where the dash is class 17 in both directions.
        if (e && e->compositionMode == 1) return vertical ? kClassIdeograph : kClassWestern;
        return 17;
    }
    // The range search needs a code point of 0 or more. Class 0 maps to column 0 in both modes,
    // where no pair has spacing.
    if (c < 0) return 0;
    uint32_t word = lastAtOrBelow(kEastAsianClasses, static_cast<int32_t>(sizeof kEastAsianClasses / sizeof kEastAsianClasses[0]), c);
    // A range used in the direction it isn't meant for falls back to kClassIdeograph. The letter
    // U+0041 is class 37 in horizontal text but 30 in vertical text, and U+FE30 is 21 in vertical
    // text but 30 in horizontal.
    if (((word & kHorizontalOnly) && vertical) || ((word & kVerticalOnly) && !vertical)) return kClassIdeograph;
    // The six-bit mask drops the direction flags, which lie just above the class.
    return static_cast<int32_t>((word >> 21) & 0x3F);
}

// Builds an engine and points its hooks at the functions above. The locale record is ignored, so
// the locale has no effect here. The result is null when the allocation fails, and the caller has
// to check for that.
JustifierEngine* JustifierEngine::createEastAsian(const EngineAllocator* allocator, int32_t* errorWord,
                                                  const LocaleRecord*) {
    JustifierEngine* e = justifier_detail::allocateEngine(allocator, errorWord, kEastAsianJustifierErrorModule);
    if (!e) return nullptr;
    e->kind = kEastAsianJustifier;
    e->punctuationWidth = punctuationWidthOf;
    e->classify = eastAsianClassify;
    e->defers = eastAsianDefers;
    e->classSpec = eastAsianClassSpec;
    e->pairSpec = eastAsianPairSpec;
    e->remeasure = eastAsianRemeasure;
    e->accepts = eastAsianAccepts;
    e->extraSpec = eastAsianExtraSpec;
    e->tracks = eastAsianTracks;
    e->chooseBreak = eastAsianChooseBreak;
    e->style = 0;
    // Value 1 selects the mode 1 tables and any other value the mode 0 pair tables. kSpaceSpec and
    // the Western test in eastAsianChooseBreak need exactly 0, so a value such as 2 would get the
    // mode 0 pairs without those two.
    e->compositionMode = engineQuery(allocator, 1);
    // Selector 0 makes eastAsianPairSpec shift by 0 for side 1 and by 15 for side 0, the two
    // places where kMode0Words holds values.
    e->tableSelector = 0;
    e->class24Deferral = 1;
    return e;
}

}  // namespace tuvo
