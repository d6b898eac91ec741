// The option vocabularies of the text engine: each class holds only the
// constant strings that the engine's setters accept.
package zarvel.text.engine {
    public final class BreakOpportunity {
        public static const AUTO:String = "auto";
        public static const ANY:String = "any";
        public static const NONE:String = "none";
        public static const ALL:String = "all";
    }

    public final class CFFHinting {
        public static const NONE:String = "none";
        public static const HORIZONTAL_STEM:String = "horizontalStem";
    }

    public final class DigitCase {
        public static const DEFAULT:String = "default";
        public static const LINING:String = "lining";
        public static const OLD_STYLE:String = "oldStyle";
    }

    public final class DigitWidth {
        public static const DEFAULT:String = "default";
        public static const PROPORTIONAL:String = "proportional";
        public static const TABULAR:String = "tabular";
    }

    public final class FontLookup {
        public static const DEVICE:String = "device";
        public static const EMBEDDED_CFF:String = "embeddedCFF";
    }

    public final class FontPosture {
        public static const NORMAL:String = "normal";
        public static const ITALIC:String = "italic";
    }

    public final class FontWeight {
        public static const NORMAL:String = "normal";
        public static const BOLD:String = "bold";
    }

    public final class JustificationStyle {
        public static const PUSH_IN_KINSOKU:String = "pushInKinsoku";
        public static const PUSH_OUT_ONLY:String = "pushOutOnly";
        public static const PRIORITIZE_LEAST_ADJUSTMENT:String = "prioritizeLeastAdjustment";
    }

    public final class Kerning {
        public static const ON:String = "on";
        public static const OFF:String = "off";
        public static const AUTO:String = "auto";
    }

    public final class LigatureLevel {
        public static const NONE:String = "none";
        public static const MINIMUM:String = "minimum";
        public static const COMMON:String = "common";
        public static const UNCOMMON:String = "uncommon";
        public static const EXOTIC:String = "exotic";
    }

    public final class LineJustification {
        public static const UNJUSTIFIED:String = "unjustified";
        public static const ALL_BUT_LAST:String = "allButLast";
        public static const ALL_INCLUDING_LAST:String = "allIncludingLast";
        public static const ALL_BUT_MANDATORY_BREAK:String = "allButMandatoryBreak";
    }

    public final class RenderingMode {
        public static const NORMAL:String = "normal";
        public static const CFF:String = "cff";
    }

    public final class TabAlignment {
        public static const START:String = "start";
        public static const CENTER:String = "center";
        public static const END:String = "end";
        public static const DECIMAL:String = "decimal";
    }

    public final class TextBaseline {
        public static const ROMAN:String = "roman";
        public static const ASCENT:String = "ascent";
        public static const DESCENT:String = "descent";
        public static const IDEOGRAPHIC_TOP:String = "ideographicTop";
        public static const IDEOGRAPHIC_CENTER:String = "ideographicCenter";
        public static const IDEOGRAPHIC_BOTTOM:String = "ideographicBottom";
        public static const USE_DOMINANT_BASELINE:String = "useDominantBaseline";
    }

    public final class TextLineCreationResult {
        public static const SUCCESS:String = "success";
        public static const EMERGENCY:String = "emergency";
        public static const COMPLETE:String = "complete";
        public static const INSUFFICIENT_WIDTH:String = "insufficientWidth";
    }

    public final class TextLineValidity {
        public static const VALID:String = "valid";
        public static const POSSIBLY_INVALID:String = "possiblyInvalid";
        public static const INVALID:String = "invalid";
        public static const STATIC:String = "static";
    }

    public final class TextRotation {
        public static const ROTATE_0:String = "rotate0";
        public static const ROTATE_90:String = "rotate90";
        public static const ROTATE_180:String = "rotate180";
        public static const ROTATE_270:String = "rotate270";
        public static const AUTO:String = "auto";
    }

    public final class TypographicCase {
        public static const DEFAULT:String = "default";
        public static const TITLE:String = "title";
        public static const CAPS:String = "caps";
        public static const SMALL_CAPS:String = "smallCaps";
        public static const UPPERCASE:String = "uppercase";
        public static const LOWERCASE:String = "lowercase";
        public static const CAPS_AND_SMALL_CAPS:String = "capsAndSmallCaps";
    }
}
