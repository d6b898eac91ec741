// The constant classes of zarvel.globalization: the status strings every
// globalization object reports, the collator modes, the date and time
// styles, name styles and contexts, and the code points of the zero digits
// of national digit sets.
package zarvel.globalization {
    public final class LastOperationStatus {
        public static const NO_ERROR:String = "noError";
        public static const USING_FALLBACK_WARNING:String = "usingFallbackWarning";
        public static const USING_DEFAULT_WARNING:String = "usingDefaultWarning";
        public static const PARSE_ERROR:String = "parseError";
        public static const UNSUPPORTED_ERROR:String = "unsupportedError";
        public static const ERROR_CODE_UNKNOWN:String = "errorCodeUnknown";
        public static const PATTERN_SYNTAX_ERROR:String = "patternSyntaxError";
        public static const MEMORY_ALLOCATION_ERROR:String = "memoryAllocationError";
        public static const ILLEGAL_ARGUMENT_ERROR:String = "illegalArgumentError";
        public static const BUFFER_OVERFLOW_ERROR:String = "bufferOverflowError";
        public static const INVALID_ATTR_VALUE:String = "invalidAttrValue";
        public static const NUMBER_OVERFLOW_ERROR:String = "numberOverflowError";
        public static const INVALID_CHAR_FOUND:String = "invalidCharFound";
        public static const TRUNCATED_CHAR_FOUND:String = "truncatedCharFound";
        public static const INDEX_OUT_OF_BOUNDS_ERROR:String = "indexOutOfBoundsError";
        public static const PLATFORM_API_FAILED:String = "platformAPIFailed";
        public static const UNEXPECTED_TOKEN:String = "unexpectedToken";
    }

    public final class CollatorMode {
        public static const SORTING:String = "sorting";
        public static const MATCHING:String = "matching";
    }

    public final class DateTimeStyle {
        public static const CUSTOM:String = "custom";
        public static const LONG:String = "long";
        public static const MEDIUM:String = "medium";
        public static const SHORT:String = "short";
        public static const NONE:String = "none";
    }

    public final class DateTimeNameStyle {
        public static const FULL:String = "full";
        public static const LONG_ABBREVIATION:String = "longAbbreviation";
        public static const SHORT_ABBREVIATION:String = "shortAbbreviation";
    }

    public final class DateTimeNameContext {
        public static const FORMAT:String = "format";
        public static const STANDALONE:String = "standalone";
    }

    public final class NationalDigitsType {
        public static const EUROPEAN:uint = 48;
        public static const ARABIC_INDIC:uint = 1632;
        public static const EXTENDED_ARABIC_INDIC:uint = 1776;
        public static const NKO:uint = 1984;
        public static const DEVANAGARI:uint = 2406;
        public static const BENGALI:uint = 2534;
        public static const GURMUKHI:uint = 2662;
        public static const GUJARATI:uint = 2790;
        public static const ORIYA:uint = 2918;
        public static const TAMIL:uint = 3046;
        public static const TELUGU:uint = 3174;
        public static const KANNADA:uint = 3302;
        public static const MALAYALAM:uint = 3430;
        public static const THAI:uint = 3664;
        public static const LAO:uint = 3792;
        public static const TIBETAN:uint = 3872;
        public static const MYANMAR:uint = 4160;
        public static const MYANMAR_SHAN:uint = 4240;
        public static const KHMER:uint = 6112;
        public static const MONGOLIAN:uint = 6160;
        public static const LIMBU:uint = 6470;
        public static const NEW_TAI_LUE:uint = 6608;
        public static const BALINESE:uint = 6992;
        public static const SUNDANESE:uint = 7088;
        public static const LEPCHA:uint = 7232;
        public static const OL_CHIKI:uint = 7248;
        public static const VAI:uint = 42528;
        public static const SAURASHTRA:uint = 43216;
        public static const KAYAH_LI:uint = 43264;
        public static const CHAM:uint = 43600;
        public static const FULL_WIDTH:uint = 65296;
        public static const OSMANYA:uint = 66720;
    }
}
