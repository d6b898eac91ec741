/*
 * Supplies the justifier engine that works through spaces, along with helpers shared by other
 * engines. createSpace fills a zeroed record with the callbacks below and their default spacing;
 * the classify callback then sorts text into classes, and the spacing callbacks look up records by
 * those classes. When two line ends compete, scoreOf measures each against the width and
 * chooseByScore takes the lower score. An engine keeps its allocator, which destroy needs to
 * release it.
 */
#include "player/fontengine/layout/JustifierEngine.h"

#include <climits>
#include <cstring>

#include "player/fontengine/layout/LayoutUnicode.h"

namespace tuvo {

namespace {

// Classes 3 and 4 are taken: assignBreakOpportunities gives them to graphics and groups.
enum SpaceClass : int32_t { kClassWordSpace = 5, kClassFixedSpace = 6, kClassThinSpace = 7 };

bool spaceDefers(const JustifierEngine* e, int32_t cls) {
    if (cls == kJustifyClassLineBreak || cls == kClassWordSpace) return true;
    return (cls == kClassFixedSpace || cls == kClassThinSpace) && e->spaceDeferral == 1;
}

// Index 0 belongs to class 6 and index 1 to class 5; setWordSpacing and createSpace rely on the
// same order.
const SpacingSpec* spaceClassSpec(const JustifierEngine* e, int32_t cls) {
    switch (cls) {
    case kClassFixedSpace: return &e->wordSpacing[0];
    case kClassWordSpace: return &e->wordSpacing[1];
    case kClassThinSpace: return &e->wordSpacing[2];
    default: return nullptr;
    }
}

// Tabs take their own width, nothing is added before a line break, and a
// fixed space keeps its neighbour where it is.
bool spaceJunctionOpen(int32_t first, int32_t second) {
    return first != kJustifyClassTab && second != kJustifyClassTab && second != kJustifyClassLineBreak &&
           first != kClassFixedSpace;
}

const SpacingSpec* spacePairSpec(const JustifierEngine* e, int32_t first, int32_t second, int32_t) {
    return spaceJunctionOpen(first, second) ? &e->letterSpacing : nullptr;
}

bool spaceTracks(const JustifierEngine*, int32_t first, int32_t second, int32_t) {
    return spaceJunctionOpen(first, second);
}

bool spaceRemeasure(const JustifierEngine* e) { return e->letterSpacing.maximum == 0; }

// Letter spacing has priority 2, so a line filled at priority 0 or 1 is refused, while one that
// needed no fill passes.
bool spaceAccepts(const JustifierEngine* e, const LineMeasure* m) {
    return m->fillPriority == kNoFillPriority || m->fillPriority >= e->letterSpacing.fillPriority;
}

const SpacingSpec* noExtraSpec(const JustifierEngine*) { return nullptr; }

bool isLineBreakCharacter(int32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void spaceClassify(const JustifierEngine* e, JustifierText* t) {
    // clusterLengthAt never returns less than 1 here, which keeps the loop moving.
    for (int32_t i = 0; i < t->count;) {
        int32_t length = justifier_detail::clusterLengthAt(t, i);
        int32_t c = t->codePoints[i];
        int32_t cls = 0;
        // Tabs and line breaks are tested before the cluster length, so a CR LF cluster is still a
        // line break; a space that carries a combining mark is not a word space and gets class 0.
        if (c == 0x09) {
            cls = kJustifyClassTab;
        } else if (isLineBreakCharacter(c)) {
            cls = kJustifyClassLineBreak;
        } else if (length > 1) {
            cls = 0;
        } else if (c == 0x20) {
            cls = kClassWordSpace;
            if (e->french) {
                int32_t before = i > 0 ? t->codePoints[i - 1] : -1;
                int32_t after = i + 1 < t->count ? t->codePoints[i + 1] : -1;
                // French sets a fixed space inside guillemets and before a
                // colon, a thin one before ! ; and ?; neither may end a line.
                if (before == 0xAB || after == 0xBB || after == 0x3A)
                    cls = kClassFixedSpace;
                else if (after == 0x21 || after == 0x3B || after == 0x3F)
                    cls = kClassThinSpace;
                // Replaces a 0 with 1 but keeps a value set earlier; classifyStretch writes the
                // result back to the junction.
                if (cls != kClassWordSpace && t->breaks && t->breaks[i] == 0) t->breaks[i] = 1;
            }
        } else if (layoutIsWhiteSpace(c)) {
            cls = kClassFixedSpace;
        }
        for (int32_t k = i; k < i + length; ++k) t->classes[k] = static_cast<uint8_t>(cls);
        i += length;
    }
}

int32_t spaceChooseBreak(const JustifierEngine* e, const BreakCandidate* first, const BreakCandidate* second,
                         int32_t width, const uint8_t*, int32_t, int32_t* secondResult) {
    return justifier_detail::chooseByScore(e, first, second, width, secondResult);
}

bool sameLanguage(const LocaleRecord* locale, const char* language) {
    return locale && std::strncmp(locale->language, language, sizeof locale->language) == 0;
}

struct Score {
    int32_t first, second;
};

// A candidate that reaches the width scores (fill priority + 1, fill amount)
// when fill was needed, else (0, how far up the priority axis it went); one
// that cannot reach it scores (max, shortfall), or (max, max) on overflow.
Score scoreOf(const BreakCandidate* c, int32_t width) {
    DistributionResult r;
    int32_t reached = measureFitInfo(c->measure, width, &r);
    if (reached == width) {
        // Adding 1 keeps 0 free for lines that needed no fill: priority 0 with amount 40 scores
        // (1, 40) and loses to any such line.
        if (r.fillPriority != kNoFillPriority) return {r.fillPriority + 1, r.fillAmount};
        return {0, r.position < 0 ? -r.position : r.position};
    }
    if (reached > width) return {INT32_MAX, INT32_MAX};
    return {INT32_MAX, width - reached};
}

}  // namespace

namespace justifier_detail {

int32_t chooseByScore(const JustifierEngine*, const BreakCandidate* first, const BreakCandidate* second,
                      int32_t width, int32_t* secondResult) {
    Score a = scoreOf(first, width), b = scoreOf(second, width);
    // The lower pair wins, compared by its first number and then by its second, and a tie goes to
    // the first candidate, as when both overflow.
    bool takeFirst = a.first < b.first || (a.first == b.first && a.second <= b.second);
    if (secondResult) *secondResult = takeFirst ? a.first : b.first;
    return takeFirst ? 1 : 0;
}

int32_t clusterLengthAt(const JustifierText* text, int32_t i) {
    // A stored 0 marks the inside of a cluster and counts as 1. With count 5, a length of 4 at
    // record 3 is cut to 2.
    int32_t length = text->clusterLengths ? text->clusterLengths[i] : 1;
    if (length < 1) length = 1;
    return length > text->count - i ? text->count - i : length;
}

JustifierEngine* allocateEngine(const EngineAllocator* allocator, int32_t* errorWord, int32_t module) {
    // Zeroed memory leaves the optional callbacks null, which callers such as classifyStretch test
    // for.
    auto* e = static_cast<JustifierEngine*>(engineAllocateZeroed(allocator, sizeof(JustifierEngine)));
    if (!e) {
        recordEngineError(errorWord, engineErrorCode(1, module, kEngineOutOfMemory));
        return nullptr;
    }
    e->allocator = allocator;
    e->lineJustification = kJustifyAllButLast;
    return e;
}

}  // namespace justifier_detail

JustifierEngine* JustifierEngine::createSpace(const EngineAllocator* allocator, int32_t* errorWord,
                                              const LocaleRecord* locale) {
    JustifierEngine* e = justifier_detail::allocateEngine(allocator, errorWord, kSpaceJustifierErrorModule);
    if (!e) return nullptr;
    e->kind = kSpaceJustifier;
    e->classify = spaceClassify;
    e->defers = spaceDefers;
    e->classSpec = spaceClassSpec;
    e->pairSpec = spacePairSpec;
    e->remeasure = spaceRemeasure;
    e->accepts = spaceAccepts;
    e->extraSpec = noExtraSpec;
    e->tracks = spaceTracks;
    e->chooseBreak = spaceChooseBreak;
    e->french = sameLanguage(locale, "fr") ? 1 : 0;
    // By default the fixed and thin spaces have equal minimum, optimum and maximum and so cannot
    // stretch; the word space ranges from 1536 to 3072 around 2048.
    e->wordSpacing[0] = {1, 2048, 2048, 2048, 1, 1};
    e->wordSpacing[1] = {0, 1536, 2048, 3072, 0, 0};
    e->wordSpacing[2] = {1, 1024, 1024, 1024, 1, 1};
    // Thai and Lao have no word spaces: their letters stretch instead.
    int32_t letterMaximum = sameLanguage(locale, "th") || sameLanguage(locale, "lo") ? 2048 : 0;
    e->letterSpacing = {2, 0, 0, letterMaximum, 2, 2};
    e->spaceDeferral = 1;
    return e;
}

void JustifierEngine::destroy(JustifierEngine* engine) {
    if (engine) engineFree(engine->allocator, engine);
}

void JustifierEngine::setWordSpacing(int32_t index, int32_t minimum, int32_t optimum, int32_t maximum) {
    // An index outside 0 to 2 changes nothing. Word spaces keep priority 0 and the others 1, as
    // createSpace set them.
    if (index < 0 || index > 2) return;
    int32_t priority = index == 1 ? 0 : 1;
    wordSpacing[index] = {priority, minimum, optimum, maximum, priority, priority};
}

void JustifierEngine::setLetterSpacing(int32_t minimum, int32_t optimum, int32_t maximum) {
    letterSpacing = {2, minimum, optimum, maximum, 2, 2};
}

void rotateBox(int32_t rotation, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) {
    // The inputs are copied first because the outputs overwrite them. One quarter turn maps the
    // box left 0, right 10, top 8, bottom -2 to left -8, right 2, top 10, bottom 0.
    int32_t l = *left, r = *right, t = *top, b = *bottom;
    switch (rotation & 3) {
    case 1: *left = -t; *top = r; *right = -b; *bottom = l; break;
    case 2: *left = -r; *right = -l; *top = -b; *bottom = -t; break;
    case 3: *left = b; *bottom = -r; *right = t; *top = -l; break;
    default: break;
    }
}

}  // namespace tuvo
