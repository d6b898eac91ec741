#pragma once
// Justifier engines tell the line breaker how a script family's text may be
// spaced: they sort clusters into justification classes, say which classes
// wait at a line end, and hand out spacing records for a class's own advance
// and for the junction between two classes. The space engine widens word
// spaces (and letters, for Thai and Lao); the East Asian engine spaces
// Chinese and Japanese text by character-class pairs. An engine is a record
// of callbacks and settings; every callback receives the engine first.

#include <cstdint>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/layout/LineMeasure.h"
#include "player/fontengine/layout/LocaleRecord.h"

namespace tuvo {

constexpr int32_t kSpaceJustifierErrorModule = 55;
constexpr int32_t kEastAsianJustifierErrorModule = 56;

enum JustifierKind : int32_t { kSpaceJustifier = 0, kEastAsianJustifier = 1 };

enum LineJustification : int32_t {
    kJustifyNone = 0,
    kJustifyAllButLast = 1,
    kJustifyAll = 2,
    kJustifyAllButMandatoryBreaks = 3,
};

// Justification classes the line breaker itself relies on.
enum JustificationClass : uint8_t { kJustifyClassTab = 1, kJustifyClassLineBreak = 2 };

// A stretch of text records as a justifier classifies it.
struct JustifierText {
    const int32_t* codePoints;      // the first character of each record
    const int32_t* clusterLengths;  // records of the cluster a record starts; 0 for the rest of a cluster
    int32_t count;
    bool vertical;
    uint8_t* classes;  // receives the class of every record (a cluster's records share it)
    uint8_t* breaks;   // break value of the junction after each record, or null
};

// A candidate line end for the choice between two breaks.
struct BreakCandidate {
    const LineMeasure* measure;
    int32_t end;  // index of the first record after the line
};

struct JustifierEngine {
    const EngineAllocator* allocator;
    int32_t kind;
    int32_t lineJustification;
    // Optional: character -> line-break class (null in both engines).
    int32_t (*lineBreakOverride)(const JustifierEngine*, int32_t codePoint);
    // Optional: East Asian punctuation width 0..3 (3 when the character is
    // none of the punctuation the engine narrows).
    int32_t (*punctuationWidth)(const JustifierEngine*, int32_t codePoint, bool vertical);
    void (*classify)(const JustifierEngine*, JustifierText* text);
    bool (*defers)(const JustifierEngine*, int32_t cls);
    const SpacingSpec* (*classSpec)(const JustifierEngine*, int32_t cls);
    // side 0 is the left side of the junction, 1 the right.
    const SpacingSpec* (*pairSpec)(const JustifierEngine*, int32_t first, int32_t second, int32_t side);
    bool (*remeasure)(const JustifierEngine*);
    bool (*accepts)(const JustifierEngine*, const LineMeasure* measure);
    const SpacingSpec* (*extraSpec)(const JustifierEngine*);
    bool (*tracks)(const JustifierEngine*, int32_t first, int32_t second, int32_t side);
    // 1 takes the first candidate, 0 the second; *secondResult receives the
    // engine's second answer. classes are the records' justification classes.
    int32_t (*chooseBreak)(const JustifierEngine*, const BreakCandidate* first, const BreakCandidate* second,
                           int32_t width, const uint8_t* classes, int32_t classCount, int32_t* secondResult);

    // East Asian settings.
    uint8_t style;  // 0, 1 or 2
    int32_t compositionMode;
    int32_t tableSelector;
    int32_t class24Deferral;
    // Space settings.
    uint8_t french;
    SpacingSpec wordSpacing[3];  // classes 6, 5 and 7
    SpacingSpec letterSpacing;
    int32_t spaceDeferral;  // classes 6 and 7 wait at line ends when 1

    static JustifierEngine* createSpace(const EngineAllocator* allocator, int32_t* errorWord,
                                        const LocaleRecord* locale);
    static JustifierEngine* createEastAsian(const EngineAllocator* allocator, int32_t* errorWord,
                                            const LocaleRecord* locale);
    static void destroy(JustifierEngine* engine);

    void setLineJustification(int32_t mode) { lineJustification = mode; }
    int32_t getLineJustification() const { return lineJustification; }
    void setStyle(uint8_t value) { style = value; }
    void setClass24Deferral(int32_t value) { class24Deferral = value; }
    // index 0, 1, 2 for classes 6, 5, 7.
    void setWordSpacing(int32_t index, int32_t minimum, int32_t optimum, int32_t maximum);
    void setLetterSpacing(int32_t minimum, int32_t optimum, int32_t maximum);
};

// The East Asian engine's class of a character (before the cluster rule).
int32_t eastAsianJustificationClass(const JustifierEngine* engine, int32_t codePoint, bool vertical);

// Rotations are quarter turns 0..3.
inline int32_t combineRotation(int32_t a, int32_t b) { return (a + b) & 3; }
inline bool isQuarterTurn(int32_t rotation) { return (rotation & 1) != 0; }
void rotateBox(int32_t rotation, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom);

namespace justifier_detail {
// The space engine's choice, shared with the East Asian engine's style 2.
int32_t chooseByScore(const JustifierEngine* engine, const BreakCandidate* first, const BreakCandidate* second,
                      int32_t width, int32_t* secondResult);
JustifierEngine* allocateEngine(const EngineAllocator* allocator, int32_t* errorWord, int32_t module);
// Records of the cluster starting at record i, at least 1 and never past the end.
int32_t clusterLengthAt(const JustifierText* text, int32_t i);
}  // namespace justifier_detail

}  // namespace tuvo
