// The engine object of a classic text field: the text as display lines of
// character records, the interned character and paragraph formats, the caret
// formats, the view rectangle and device transform, scrolling, and the
// layout operations (line geometry, wrapping, metrics and point queries).
//
// Units: text positions count UTF-16 code units of the whole text. Formats
// hold twips. Layout values (x and y, widths, the view rectangle, line
// metrics) are the field's twips for embedded fonts and device pixels for
// device fonts; toDevice maps a twip value of a format into layout units.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/text/ELine.h"
#include "player/text/FormatTable.h"
#include "player/text/TextFormatRecords.h"
#include "player/text/TextMarkup.h"

namespace tuvo {

class DeviceTextRenderer;
class String;
class TelemetrySink;
struct EditKey;
struct Utf16Buffer;
struct TextFormatRecord;

// Where a field's HTML import finds the styles of its style sheet: the
// format of a tag name ("p") or a class (".note"), keys in lower case.
class TextStyleSource {
public:
    virtual ~TextStyleSource() = default;
    virtual bool findStyle(const std::string& key, TextFormatRecord* style) = 0;
};

class RichEdit;

// Installs a field's style source for one call (the source lives only as
// long as the call).
class StyleSourceScope {
public:
    StyleSourceScope(RichEdit& edit, TextStyleSource* source);
    ~StyleSourceScope();
    StyleSourceScope(const StyleSourceScope&) = delete;
    StyleSourceScope& operator=(const StyleSourceScope&) = delete;

private:
    RichEdit& edit_;
};

// The low 16 bits are the flags word of DefineEditText; the engine adds the
// high ones.
enum EditTextFlags : uint32_t {
    kEditHasMaxLength = 0x02,
    kEditHasTextColor = 0x04,
    kEditReadOnly = 0x08,
    kEditPassword = 0x10,
    kEditMultiline = 0x20,
    kEditWordWrap = 0x40,
    kEditUseOutlines = 0x100,
    kEditHtml = 0x200,
    kEditBorder = 0x800,
    kEditNoSelect = 0x1000,
    kEditHasLayout = 0x2000,
    kEditAutoSize = 0x4000,
    kEditHasFontClass = 0x8000,
    kEditScrollHSetByScript = 0x80000,
    kEditRichClipboard = 0x100000,
    kEditBackground = 0x200000,
};

enum class Axis : uint8_t { Horizontal, Vertical };
// Whether an x position includes the line's alignment offset.
enum class Alignment : uint8_t { Apply, Ignore };
// Character boxes span a character; caret boxes have no width and may sit at
// a line's end.
enum class BoundsMode : uint8_t { Character, Caret };
enum class AutoSizeMode : int32_t { None = 0, Left = 1, Center = 2, Right = 3 };
// Typed input (keys, paste) goes through the restriction, maxChars and the
// overwrite mode; text from script does not.
enum class TextInput : uint8_t { Script, Typed };
enum class SelectionScroll : uint8_t { Scroll, Quiet };
// Whether a new selection makes the caret format that of the text there.
enum class CaretFormat : uint8_t { Keep, Take };
// Whether a caret movement keeps the selection's start.
enum class Extend : uint8_t { No, Yes };
enum class MoveUnit : uint8_t { Character, Word };
enum class Edge : uint8_t { Start, End };
enum class HitRounding : uint8_t { Nearest, Down };
// Strict point tests answer nothing outside the lines.
enum class HitArea : uint8_t { Anywhere, Strict };
enum class PointerKind : uint8_t { Down, Move, Up, Cancel };
// Whether the pointer's button is held, for link styles.
enum class LinkPress : uint8_t { Up, Down };

// An object an img element puts into the text: a library symbol or an
// image loaded from a URL, floating at the left or right edge beside the
// lines after its placeholder character, which get extra margins so that
// the text flows around it.
struct InlineObject {
    int64_t anchor = 0;  // text position of the placeholder
    std::u16string src;
    bool loadable = false;  // a URL (its name has an image or movie ending), else a symbol
    bool loaded = false;
    bool loadRequested = false;  // a URL's load was asked for (once)
    int32_t width = 0, height = 0;  // pixels; 0: not given (a loaded image reports its own)
    std::u16string alt, id;
    std::string linkUrl, linkTarget;  // the link in effect at the element
    int32_t align = 0;                // 0 left, 1 right
    int32_t hspace = 8, vspace = 8;   // pixels
    bool checkPolicyFile = false;
    bool atStart = false;  // no text or image came before it
    bool placed = false;
    int32_t y = 0;       // layout units below the top of the text
    int32_t offset = 0;  // the paragraph's margin on its side, pixels
    void* clip = nullptr;  // the host's display object
    // The host's clip that masks a symbol's object to the field, and the
    // field bounds (twips) it was made for: new bounds make a new one.
    void* mask = nullptr;
    SRECT maskBounds = SRECT::empty();
};

// The side that makes, places and removes the display objects of inline
// objects (the text field's script object).
class InlineObjectHost {
public:
    virtual ~InlineObjectHost() = default;
    // Whether an img element may name src at all (the sandbox's rule).
    virtual bool allowsImage(const std::u16string& src) = 0;
    // Makes the object's display object (stored in clip); a symbol without
    // a given size reports its own into width and height.
    virtual void load(InlineObject& object) = 0;
    // Moves it to (x, y) pixels of the field (and keeps the clip that
    // masks it to the field's bounds).
    virtual void place(InlineObject& object, double x, double y) = 0;
    // Removes the object's display object and its mask.
    virtual void remove(InlineObject& object) = 0;
};

struct LinePosition {
    int32_t line = 0;
    int32_t offset = 0;
    friend bool operator==(const LinePosition&, const LinePosition&) = default;
};

// Where a line starts and what bounds it, in layout units.
struct LineFrame {
    const EParaFormat* para = nullptr;
    int32_t firstLineOffset = 0;  // indent (first line of a paragraph), block indent, bullet
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t startX = 0;
    int32_t availableWidth = 0;
};

struct LineMetricsPixels {
    double x = 0;
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double height = 0;
    double leading = 0;
};

// A rectangle in the field's own twips with double coordinates.
struct TextBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

class RichEdit {
public:
    RichEdit(DeviceTextRenderer* renderer, uint32_t swfVersion);
    ~RichEdit();
    RichEdit(const RichEdit&) = delete;
    RichEdit& operator=(const RichEdit&) = delete;

    // --- Settings ----------------------------------------------------------
    bool hasFlags(uint32_t mask) const { return (flags & mask) == mask; }
    bool wordWrap() const { return (flags & kEditWordWrap) != 0; }
    bool embedFonts() const { return (flags & kEditUseOutlines) != 0; }
    bool readOnly() const { return (flags & kEditReadOnly) != 0; }
    bool password() const { return (flags & kEditPassword) != 0; }
    uint32_t swfVersion() const { return swfVersion_; }
    DeviceTextRenderer* renderer() const { return renderer_; }
    void setRenderer(DeviceTextRenderer* renderer) { renderer_ = renderer; }
    // The device transform (twips to device pixels) of a device-font field.
    void setDeviceMatrix(const SMATRIX& matrix);

    // --- Device transform (RichEditTransform.cpp) ----------------------------
    // The layout matrix (twips to device pixels) of a field whose node maps
    // its twips to raster units (aaFactor of them per device pixel) under
    // `raster`. Embedded fonts take that matrix as it is (their layout stays
    // in twips; advanced anti-aliasing reads its scales and rotation). Device
    // fonts are laid out in device pixels: a node upright on the pixel grid
    // at one scale takes that scale and its translation in whole pixels;
    // any other (turned, skewed, mirrored or unequally scaled) is laid out
    // upright at its largest scale, as its picture is painted before it is
    // resampled. False when the matrix flattens the node or its scale is
    // beyond any device's.
    static bool layoutMatrixFor(const SMATRIX& raster, int32_t aaFactor, bool embeddedFonts, SMATRIX* out);
    // Switches between embedded and device fonts: the layout matrix and the
    // view change units with it and the text is laid out again.
    void setEmbedFonts(bool on);
    // Takes a new layout matrix: a moved field gets a new view; a scaled
    // one (or one whose autoSize fitting is pending) also measures its
    // formats and lines again. True when the transform or the view changed.
    bool updateTransform(const SMATRIX& matrix, int32_t aaFactor = 1);
    // Decides useAdvancedAntiAliasing for the current transform: asked for
    // by the owner, embedded fonts from SWF 8, a matrix made of scales and
    // a rotation alone, and no line from scrollV on taller than 256 device
    // pixels.
    void updateAdvancedAntiAliasing();
    bool advancedAntiAliasingAsked = false;
    // While set (the player closes or quits) the decision stays as it is.
    bool advancedAntiAliasingHeld = false;
    bool useAdvancedAntiAliasing = false;
    // The tallest line shown, in twentieths of a device pixel.
    int32_t cachedMaxLineHeight = 0;
    // Layout units per twip (1 for embedded fonts).
    double layoutScale(Axis axis) const;
    // A layout coordinate (x for Horizontal, y for Vertical) as the field's
    // twips; device-font layout matrices are upright, so each axis maps on
    // its own.
    double layoutToTwips(double value, Axis axis) const;
    // A coordinate of the field's twips as a layout coordinate.
    double twipsToLayout(double value, Axis axis) const;
    // A layout length as script pixels of the field along an axis.
    double layoutToPixels(double length, Axis axis) const;
    // A layout length as scripts read it: an embedded-font field's twips
    // truncated to whole twips, then / 20; a device-font field's device
    // pixels through its scale on that axis.
    double scriptPixels(double length, Axis axis) const {
        return embedFonts() ? double(int64_t(length)) / 20.0 : layoutToPixels(length, axis);
    }

    uint32_t flags = 0;
    PlayerRules playerRules = PlayerRules::Swf8;
    // Language code of the field's font (set by whoever knows the field's
    // definition; script-created fields answer Latin).
    int32_t fontLanguage = 1;
    // The field came from a DefineEditText tag (its gutter counts in point
    // queries from SWF 9).
    bool definedByTag = false;
    bool hasStyleSheet = false;
    // The styles of the field's style sheet (null without one).
    TextStyleSource* styleSource = nullptr;
    bool htmlParagraphBehavior = false;
    AutoSizeMode autoSize = AutoSizeMode::None;
    SRECT bounds = SRECT::empty();
    SRECT viewRect = SRECT::empty();
    SMATRIX deviceMatrix{};
    SMATRIX inverseMatrix{};
    bool matrixInvertible = true;
    bool wordWrapAtLayout = false;
    int32_t scrollV = 0;
    int32_t scrollH = 0;
    int64_t selectionStart = 0;
    int64_t selectionEnd = 0;
    bool autoSizePending = false;
    // The formats in effect at the caret.
    ECharFormat charFormat;
    EParaFormat paraFormat;
    // The formats of the field's definition (the fallback format for a
    // field made by script), which HTML import starts from for defined
    // fields and before SWF 8.
    ECharFormat tagCharFormat;
    EParaFormat tagParaFormat;
    bool condenseWhite = false;
    // The HTML last set on a field with a style sheet.
    std::u16string styleSheetSource;
    // The most characters typing may leave (0: no limit).
    int32_t maxChars = 0;
    // 1: the pointer and the character moves always extend the selection
    // (set through setInteractionMode).
    int32_t interactionMode = 0;
    bool selecting = false;
    // Up and down moves keep the caret's x across short lines.
    bool keepCaretX = false;
    double caretX = 0;
    // Typed text and paste go to the script first (false: cancelled); a
    // link opened by the pointer goes to the owner.
    std::function<bool(const std::u16string&)> onTextInput;
    std::function<void(const std::string& url, const std::string& target)> onLink;
    // The field's script object hears that interactionMode changed; a field
    // without one keeps its mode.
    std::function<void()> onInteractionModeChange;
    // The rich-text clipboard's export of the selection (false: none) and
    // import of rich text at the selection (false: not taken, the plain
    // text goes in instead).
    std::function<bool(std::u16string* richText)> onRichCopy;
    std::function<bool(const std::u16string& richText)> onRichPaste;
    // The telemetry session of the field's player (none: null, or no
    // function), where setting the whole text is the span ".rend.text.set".
    std::function<TelemetrySink*()> telemetry;
    // Writes the field's text to the legacy variable it is bound to; set
    // while the field is bound.
    std::function<void()> variableWriter;
    // The text an edit left goes to the bound variable, when there is one.
    void updateBoundVariable() {
        if (variableWriter)
            variableWriter();
    }

    // --- Inline objects (RichEditInlineObjects.cpp) ----------------------------
    InlineObjectHost* objectHost = nullptr;
    const std::vector<std::unique_ptr<InlineObject>>& inlineObjects() const { return inlineObjects_; }
    // A loaded image reports its natural size: without a given size it is
    // adopted and the text flows around it anew.
    void inlineObjectLoaded(void* clip, int32_t naturalWidth, int32_t naturalHeight);
    // Hands every object's position to the host (after layout or scrolling).
    void placeInlineObjects();
    // Where an object stands, pixels of the field.
    void inlineObjectPosition(const InlineObject& object, double* x, double* y);
    // The object whose box (with its spaces) holds a point in layout units.
    const InlineObject* objectAtPoint(double x, double y);
    // The object of an id, or null.
    const InlineObject* inlineObjectById(const std::u16string& id) const;

    // --- Line store --------------------------------------------------------
    int32_t lineCount() const { return int32_t(lines_.size()); }
    ELine& line(int32_t index) { return *lines_[size_t(index)]; }
    const ELine& line(int32_t index) const { return *lines_[size_t(index)]; }
    int64_t length() const { return length_; }
    void adjustLength(int64_t delta) { length_ += delta; }
    // Inserts an empty line at index (clamped to 0..lineCount).
    bool insertLine(int32_t index);
    // Deletes lines first..last inclusive.
    void deleteLines(int32_t first, int32_t last);
    void invalidateMetrics();

    // --- Positions ---------------------------------------------------------
    LinePosition positionToLine(int64_t position) const;
    int64_t lineToPosition(int32_t line, int32_t offset) const;
    const EChar* charAt(int64_t position) const;
    // -1 for a line outside; line -1 is the caret's line.
    int32_t lineLength(int32_t line) const;
    int32_t lineOfChar(int64_t position) const;
    int64_t paragraphStart(int64_t position) const;
    int64_t paragraphEnd(int64_t position) const;
    int64_t paragraphLength(int64_t position) const;
    // A line's units with a run of trailing paragraph breaks as one CR.
    std::u16string lineText(int32_t line) const;
    // First position of a line; -1 for a line outside.
    int64_t lineOffset(int32_t line) const;

    // --- Formats -----------------------------------------------------------
    uint16_t internCharFormat(const ECharFormat& format) { return charFormats_.intern(format); }
    uint16_t internParaFormat(const EParaFormat& format) { return paraFormats_.intern(format); }
    ECharFormat& charFormatAt(uint16_t index) { return charFormats_[index]; }
    EParaFormat& paraFormatAt(uint16_t index) { return paraFormats_[index]; }
    uint32_t charFormatCount() const { return charFormats_.count(); }
    uint32_t paraFormatCount() const { return paraFormats_.count(); }
    // A format with its metrics made valid by the renderer.
    ECharFormat& measuredCharFormat(uint16_t index);
    // The line's ascent, descent, leading and height (computed when stale).
    const ELine& lineMetrics(int32_t line);
    // The paragraph format of a line: its first character's, the caret's for
    // an empty line.
    const EParaFormat& lineParaFormat(int32_t line) const;
    int32_t toDevice(int32_t twips, Axis axis) const;
    // A length of a format (margin, indent, tab stop, letter spacing: any
    // int32 a script, markup or a style sheet gave) in layout units, bounded
    // to +-kMaxLayoutLength so that layout's sums of a few of them and a
    // view edge cannot overflow.
    static constexpr int32_t kMaxLayoutLength = 1 << 28;
    int32_t layoutLength(int64_t twips, Axis axis) const;
    // A horizontal layout length as pixels of the field.
    double toPixels(double length) const;

    // --- Text --------------------------------------------------------------
    // The characters of [start, end) as 8-bit text: LF becomes separator (CR
    // when null), CR is left out; UTF-8 from SWF 6, legacy bytes before.
    std::string getText(int64_t start, int64_t end, const char* separator) const;
    // The characters of [start, end) as UTF-16, paragraph breaks as CR.
    std::u16string getTextUtf16(int64_t start, int64_t end) const;
    // Replaces the whole text with plain text in the caret formats (every CR
    // becomes LF); the format tables start over.
    void setPlainText(const char16_t* units, int64_t count);
    // Replaces [start, end) with units in the caret formats and rewraps.
    void replaceText(int64_t start, int64_t end, const char16_t* units, int64_t count);
    // Applies a character format (and optionally a paragraph format to the
    // paragraphs touched) to [start, end) by a callback per distinct format.
    template <typename Change>
    void changeCharFormats(int64_t start, int64_t end, Change&& change);
    template <typename Change>
    void changeParaFormats(int64_t start, int64_t end, Change&& change);

    // --- Setting text and HTML (RichEditHtml.cpp) ----------------------------
    // Replaces the whole text, plain or as HTML (HTML only when the html
    // flag is set or a style sheet is); false when the text was unchanged.
    bool setText(const char16_t* units, int64_t count, TextMarkup markup);
    // The style sheet's source, the HTML of the whole text, or the plain
    // text (breaks as CR), by the field's kind.
    std::u16string htmlText();
    std::u16string getHtmlText(int64_t start, int64_t end);
    // Sets the field's HTML again (the source last set, else the HTML of
    // its text), so that its style sheet applies anew.
    void reapplyStyleSheet();

    // --- Editing (RichEditEditing.cpp) ---------------------------------------
    // null removes the restriction.
    void setRestrict(const char16_t* units, int64_t count);
    bool restrictGiven() const { return restrictGiven_; }
    const std::u16string& restrictString() const { return restrict_; }
    // Whether typing count units would keep them all (an on-screen keyboard
    // asks before it takes input): a letter passes in either case, CR and
    // LF always do; true without check, without units or without a
    // restriction.
    bool restrictAllows(const char16_t* units, int64_t count, bool check);
    // start may exceed end: end is the caret.
    void setSelection(int64_t start, int64_t end, SelectionScroll scroll, CaretFormat take);
    // A new interaction mode (0 normal, 1 selection) of a field with a
    // script object: stored, told to the script object, and selecting
    // follows it.
    void setInteractionMode(int32_t mode);
    bool isSelectable() const { return !(flags & kEditNoSelect); }
    // Typing and the edit commands leave such a field's text alone.
    bool isReadOnlyOrStyled() const { return readOnly() || hasStyleSheet; }
    // Replaces the selection in the caret formats; answers the units
    // inserted. The caret ends after them.
    int64_t replaceSel(const char16_t* units, int64_t count, TextInput input,
                       SelectionScroll scroll = SelectionScroll::Quiet);
    // Text in the field's 8-bit encoding put in at the selection: before
    // SWF 6 the legacy text (a lead byte of the system's double-byte
    // encoding and its trail byte make one unit, any other byte is one
    // unit), from SWF 6 UTF-8 (malformed bytes read as Latin-1). Answers
    // the units inserted.
    int64_t insertBytes(const uint8_t* bytes, int64_t length, TextInput input);
    // A VM string's units (null: nothing).
    int64_t insertString(const String* string, TextInput input);
    // A ready buffer (null: empty); the caret is placed with scroll.
    int64_t insertUnits(const Utf16Buffer* units, TextInput input, SelectionScroll scroll);
    void deleteRange(int64_t start, int64_t end);
    void deleteSelection();
    // One typed unit; false when the script cancelled it.
    bool typeChar(char16_t c);
    bool editable() const;

    // --- Caret and words (RichEditCaret.cpp) ---------------------------------
    int64_t wordStartBefore(int64_t position) const;
    int64_t wordEndAfter(int64_t position) const;
    int64_t wordStart(int64_t position) const;
    int64_t wordEnd(int64_t position) const;
    void moveLeft(MoveUnit unit, Extend extend);
    void moveRight(MoveUnit unit, Extend extend);
    void moveVertically(int32_t lines, Extend extend);
    void moveByPage(int32_t pages, Extend extend);
    void moveToLineEdge(Edge edge, Extend extend);
    void moveToParagraphEdge(Edge edge, Extend extend);
    void moveToDocumentEdge(Edge edge, Extend extend);
    void selectAll();
    int32_t nearestOffsetAtX(int32_t line, double x);
    void deleteForward();
    void deleteBackward();
    void deleteWordForward();
    void deleteWordBackward();

    // --- Commands, keys and clipboard (EditCommands.cpp) ---------------------
    bool canCopy() const;
    bool canCut() const;
    bool canPaste() const;
    bool canClear() const;
    // 1 when the command ran and handled; 0 for an unknown name or a failed
    // can-do test.
    int32_t runEditCommand(const char* name);
    int32_t handleKey(const EditKey& key);
    // A key a user pressed in the focused field: handleKey, and what it did
    // to the text and the selection; an edit of the text goes on to the
    // bound variable.
    struct KeyEdit {
        int32_t handled = 0;
        bool textChanged = false;
        bool selectionMoved = false;
    };
    KeyEdit userKey(const EditKey& key);
    void copy();
    void cut();
    int32_t paste();

    // --- Pointer (RichEditPointer.cpp); layout units ---------------------------
    LinePosition hitTest(double x, double y, HitRounding rounding, HitArea area);
    int64_t indexAtPoint(double x, double y);
    bool linkAtPoint(double x, double y, std::string* url, std::string* target);
    // 0 characters, 1 words, 2 paragraphs.
    void selectByUnit(int32_t unit, int64_t start, int64_t end);
    // A double click's selection: the word around the point (the whole
    // text of a password field).
    void selectWordAt(double x, double y);
    bool pointerEvent(double x, double y, PointerKind kind, int32_t clickCount);
    // The same at a point of the field's own twips; *selectionMoved tells
    // whether the selection changed.
    bool pointerAtTwips(double x, double y, PointerKind kind, int32_t clickCount, bool* selectionMoved);

    // --- Composition, focus, link styles, autoscroll (RichEditInteraction.cpp)
    // The text an input method is still composing: [compositionStart,
    // compositionEnd).
    int64_t compositionStart = 0;
    int64_t compositionEnd = 0;
    // While a composition is shown: the text before it began (what the
    // field's script last heard of).
    bool compositionShown = false;
    std::u16string textBeforeComposition;
    bool composing = false;
    // The selection stays shown (and kept) when the field loses focus.
    bool alwaysShowSelection = false;
    // The selection saved when the field lost focus (-1: none).
    int64_t lastSelectionStart = -1;
    int64_t lastSelectionEnd = -1;
    // Replaces the composition with text and selects [from, to) inside it.
    void setComposition(const std::u16string& text, int32_t selectionFrom, int32_t selectionTo);
    // Selects the composition, when there is one.
    void selectComposition();
    // Replaces the composition with the final text, typed.
    void commitComposition(const std::u16string& text);
    void setFocus(bool focused);
    void saveSelection();
    void restoreSelection();
    enum class LinkHover : uint8_t { None, Hover, Active };
    // The link under the point takes the style sheet's "a:hover" style (or
    // "a:active" while pressed); the link it leaves gets its own formats
    // back. True when the styled range changed.
    bool updateLinkHover(double x, double y, LinkPress press);
    void resetLinkHover();
    LinkHover linkHover() const { return link_.kind; }
    // One step of scrolling while a drag is held outside the view (at most
    // one per 100 ms of nowMs); true when the field scrolled.
    bool dragAutoScroll(int64_t nowMs);
    // Whether scrollV, maxScrollV, scrollH or maxScrollH changed since the
    // last call.
    bool takeScrollChange();

    // --- Line geometry -----------------------------------------------------
    LineFrame lineFrame(int32_t line);
    const std::vector<TextRun>& lineRuns(int32_t line);
    // x of the left edge of the character at offset; lineEnd (optional)
    // receives the x of the line's end. Both include alignment unless
    // alignment is ignored.
    double charX(int32_t line, int32_t offset, double* lineEnd, Alignment alignment);
    // x after characters first..end-1 measured from x.
    double measureFrom(int32_t line, int32_t first, int32_t end, double x);
    int32_t findOffsetAtX(int32_t line, double x, Alignment alignment);
    int32_t textWidth();

    // --- Wrapping ----------------------------------------------------------
    void relayout(int32_t fromLine, int32_t keepTail);
    // The reflow of fields before SWF 7 after an edit, from the line to the
    // end of its paragraph: the limit is the view's right edge less the
    // right margin only, and a character whose left edge lies left of it
    // stays on the line.
    void rewrapLegacy(int32_t line);
    void fullRelayout();
    // Answers whether the lines were laid out again.
    bool setViewRect(const SRECT& rect);

    // --- Field bounds --------------------------------------------------------
    // The field's rectangle; for an autoSize field first fitted to the text
    // (growing from the side its mode keeps).
    SRECT layoutBounds();
    // Sets the field's rectangle; the view is the rectangle inset by the
    // 2-pixel gutter.
    void setBounds(const SRECT& rect);
    // Fits an autoSize field's rectangle and view to its text.
    void syncAutoSize();
    // The view of a rectangle: inset by the 2-pixel gutter, in layout units.
    SRECT viewFor(const SRECT& rect) const;

    // --- Scrolling, metrics and point queries -------------------------------
    int32_t maxScrollV();
    void setScrollV(int32_t line);
    void scrollVBy(int32_t delta);
    int32_t visibleLineCount();
    int32_t heightAboveScroll();
    int32_t maxScrollH();
    void setScrollH(int32_t x);
    void scrollToCaret();
    int32_t textHeight();
    int32_t uniformLineHeight();
    bool lineMetricsPixels(int32_t line, LineMetricsPixels* out);
    bool charBoundaries(int64_t position, BoundsMode mode, TextBox* out);
    int64_t charIndexAtPoint(double x, double y);
    int64_t insertionIndexAtPoint(double x, double y);
    int32_t lineIndexAtPoint(double x, double y);

    // The field's break test between a and b (b is 0 at a line's end).
    bool breakTest(uint16_t a, uint16_t b, uint16_t charFormatOfA) const;
    bool breakAllowedAfter(int64_t position) const;
    bool isWordBreakAt(int64_t position) const;

private:
    class HtmlImport;
    struct LineWalk;
    struct Pointer {
        bool down = false;
        bool dragged = false;
        bool inSelection = false;
        double downX = 0;
        double downY = 0;
        int64_t anchor = 0;
        int32_t unit = 0;
        double x = 0;  // the last point while down
        double y = 0;
    };
    struct LinkState {
        LinkHover kind = LinkHover::None;
        int64_t start = -1;
        int64_t end = -1;
        std::vector<EChar> saved;  // the link's own character records
    };
    void restoreCharRecords(int64_t start, const std::vector<EChar>& records);
    // A press moved less than this (4 pixels, in twips; times the layout
    // scale in layout units) is no drag.
    static constexpr double kPointerSlop = 80;

    void replaceAllChars(const std::vector<EChar>& chars);
    void replaceRange(int64_t start, int64_t end, const char16_t* units, int64_t count, InsertMode mode);
    void buildRestrictSet();
    bool restrictAdmits(char16_t c);
    bool restrictApplies() const;
    uint16_t unitAt(int64_t position) const;
    int64_t keepPairForward(int64_t position) const;
    int64_t keepPairBackward(int64_t position) const;
    bool isSeparatorAt(int64_t position) const;
    void moveTo(int64_t end, Extend extend);
    bool isEmptyView() const { return viewRect.isEmpty(); }
    int32_t viewXmin() const;
    int32_t viewXmax() const;
    bool isFirstOfParagraph(int32_t line) const;
    bool isLastOfParagraph(int32_t line) const;
    double measureStretch(const ELine& l, int32_t first, int32_t end, double x, const LineFrame& frame);
    class LinePrefixes;
    double tabEnd(const ELine& l, int32_t index, double x, const LineFrame& frame);
    double alignmentOffset(int32_t line, const LineFrame& frame, double end, double trailingWidth,
                           int32_t trailingCount, int32_t spacesBefore, int32_t spacesTotal);
    void selectFormat(uint16_t index, int32_t* current);
    // The reflow of a line and the lines it runs on, from SWF 8 (wrapFrom)
    // and before (wrapLineLegacy): the same splitting and joining of lines
    // around a break chooser of the version. Each answers the last line
    // touched.
    int32_t wrapFrom(int32_t line, int32_t estimate);
    int32_t wrapLineLegacy(int32_t line, int32_t estimate);
    using BreakChooser = int32_t (RichEdit::*)(int32_t line, int32_t estimate, int32_t left, int32_t right);
    int32_t wrapLines(int32_t line, int32_t estimate, BreakChooser choose);
    int32_t chooseBreak(int32_t line, int32_t estimate, int32_t left, int32_t right);
    int32_t chooseBreakLegacy(int32_t line, int32_t estimate, int32_t left, int32_t right);
    // Once what stays on a line is decided: true when its paragraph is done
    // (line is the last one touched), false when line (moved on to a split
    // line, or the same one with the next pulled up) is to be wrapped again.
    bool finishLine(int32_t& line);
    // Line positions and widths measured before a reflow no longer hold.
    void forgetLineGeometry();
    void moveTailToNewLine(int32_t line, int32_t from);
    // Inline objects: the extra margin of a line about to be wrapped, and
    // the objects' anchors and lives across an edit of [start, end).
    void applyObjectMargins(int32_t line);
    void shiftInlineObjects(int64_t start, int64_t end, int64_t inserted);
    void clearInlineObjects();
    int32_t objectBlockHeight(const InlineObject& object) const;
    void point(double x, double y, int32_t* X, int32_t* Y) const;
    int32_t lineAtY(int32_t Y);
    void ensureOneLine();

    DeviceTextRenderer* renderer_;
    uint32_t swfVersion_;
    int32_t deviceAaFactor_ = 1;  // raster units per device pixel at the last transform
    std::vector<std::unique_ptr<ELine>> lines_;
    int64_t length_ = 0;
    FormatTable<ECharFormat> charFormats_;
    FormatTable<EParaFormat> paraFormats_;
    int32_t cachedTextWidth_ = -1;
    bool boundsValid_ = false;
    bool htmlImportActive_ = false;
    std::u16string restrict_;
    bool restrictGiven_ = false;
    std::vector<uint8_t> restrictTable_;  // one bit per code unit, built on use
    Pointer pointer_;
    LinkState link_;
    int64_t lastAutoScrollMs_ = -1000000;
    int32_t reportedScroll_[4] = {0, 0, 0, 0};
    std::vector<std::unique_ptr<InlineObject>> inlineObjects_;
    // While the host is called (it may run script that changes the text),
    // records that leave the list are kept here until the calls are over.
    std::vector<std::unique_ptr<InlineObject>> retiredObjects_;
    int32_t placingObjects_ = 0;
    // The tops (layout units) and first positions of the lines of the
    // wrap pass under way, as far as it got: a pass wraps lines in order.
    std::vector<int64_t> passTops_;
    std::vector<int64_t> passStarts_;
    void retireObject(std::unique_ptr<InlineObject> object);
};

// The tab stops of a tabstops attribute: one per comma-separated item, the
// number its digits make.
std::vector<int32_t> parseTabStops(const std::u16string& text);

template <typename Change>
void RichEdit::changeCharFormats(int64_t start, int64_t end, Change&& change) {
    int64_t position = 0;
    for (auto& l : lines_) {
        int32_t n = l->count();
        int64_t a = std::max<int64_t>(start - position, 0);
        int64_t b = std::min<int64_t>(end - position, n);
        for (int64_t i = a; i < b; ++i) {
            ECharFormat format = charFormats_[l->at(int32_t(i)).charFormat];
            change(format);
            format.invalidateMetrics();
            l->setCharFormat(int32_t(i), int32_t(i + 1), charFormats_.intern(format));
        }
        position += n;
    }
    invalidateMetrics();
}

template <typename Change>
void RichEdit::changeParaFormats(int64_t start, int64_t end, Change&& change) {
    int64_t first = paragraphStart(start);
    int64_t last = paragraphEnd(end);
    if (first < 0 || last < 0)
        return;
    int64_t position = 0;
    for (auto& l : lines_) {
        int32_t n = l->count();
        int64_t a = std::max<int64_t>(first - position, 0);
        int64_t b = std::min<int64_t>(last + 1 - position, n);
        for (int64_t i = a; i < b; ++i) {
            EParaFormat format = paraFormats_[l->at(int32_t(i)).paraFormat];
            change(format);
            l->setParaFormat(int32_t(i), int32_t(i + 1), paraFormats_.intern(format));
        }
        position += n;
    }
    invalidateMetrics();
}

}  // namespace tuvo
