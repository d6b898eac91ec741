// NumberFormatter and CurrencyFormatter: numbers and amounts formatted and
// parsed by a locale, and the results of parsing (NumberFormatterObjects.cpp
// over the number format core).
package zarvel.globalization {
    [native(cls="NumberFormatterClass", instance="NumberFormatterObject", methods="auto")]
    public final class NumberFormatter {
        public function NumberFormatter(requestedLocaleIDName:String) {
            ctor(requestedLocaleIDName);
        }
        private native function ctor(requestedLocaleIDName:String):void;
        public native function get fractionalDigits():int;
        public native function set fractionalDigits(value:int):void;
        public native function get useGrouping():Boolean;
        public native function set useGrouping(value:Boolean):void;
        public native function get groupingPattern():String;
        public native function set groupingPattern(value:String):void;
        public native function get digitsType():uint;
        public native function set digitsType(value:uint):void;
        public native function get decimalSeparator():String;
        public native function set decimalSeparator(value:String):void;
        public native function get groupingSeparator():String;
        public native function set groupingSeparator(value:String):void;
        public native function get negativeSymbol():String;
        public native function set negativeSymbol(value:String):void;
        public native function get negativeNumberFormat():uint;
        public native function set negativeNumberFormat(value:uint):void;
        public native function get leadingZero():Boolean;
        public native function set leadingZero(value:Boolean):void;
        public native function get trailingZeros():Boolean;
        public native function set trailingZeros(value:Boolean):void;
        public native function formatInt(value:int):String;
        public native function formatUint(value:uint):String;
        public native function formatNumber(value:Number):String;
        public native function parse(parseString:String):NumberParseResult;
        public native function parseNumber(parseString:String):Number;
        public native function get lastOperationStatus():String;
        public native function get requestedLocaleIDName():String;
        public native function get actualLocaleIDName():String;
        public static native function getAvailableLocaleIDNames():Vector.<String>;
    }

    [native(cls="CurrencyFormatterClass", instance="CurrencyFormatterObject", methods="auto")]
    public final class CurrencyFormatter {
        public function CurrencyFormatter(requestedLocaleIDName:String) {
            ctor(requestedLocaleIDName);
        }
        private native function ctor(requestedLocaleIDName:String):void;
        public native function get fractionalDigits():int;
        public native function set fractionalDigits(value:int):void;
        public native function get useGrouping():Boolean;
        public native function set useGrouping(value:Boolean):void;
        public native function get groupingPattern():String;
        public native function set groupingPattern(value:String):void;
        public native function get digitsType():uint;
        public native function set digitsType(value:uint):void;
        public native function get decimalSeparator():String;
        public native function set decimalSeparator(value:String):void;
        public native function get groupingSeparator():String;
        public native function set groupingSeparator(value:String):void;
        public native function get negativeSymbol():String;
        public native function set negativeSymbol(value:String):void;
        public native function get negativeCurrencyFormat():uint;
        public native function set negativeCurrencyFormat(value:uint):void;
        public native function get positiveCurrencyFormat():uint;
        public native function set positiveCurrencyFormat(value:uint):void;
        public native function get leadingZero():Boolean;
        public native function set leadingZero(value:Boolean):void;
        public native function get trailingZeros():Boolean;
        public native function set trailingZeros(value:Boolean):void;
        public native function get currencyISOCode():String;
        public native function get currencySymbol():String;
        public function format(value:Number, withCurrencySymbol:Boolean = false):String {
            return formatImplementation(value, withCurrencySymbol);
        }
        private native function formatImplementation(value:Number, withCurrencySymbol:Boolean):String;
        public native function setCurrency(currencyISOCode:String, currencySymbol:String):void;
        public native function formattingWithCurrencySymbolIsSafe(requestedISOCode:String):Boolean;
        public native function parse(inputString:String):CurrencyParseResult;
        public native function get lastOperationStatus():String;
        public native function get requestedLocaleIDName():String;
        public native function get actualLocaleIDName():String;
        public static native function getAvailableLocaleIDNames():Vector.<String>;
    }

    [native(cls="NumberParseResultClass", instance="NumberParseResultObject", methods="auto")]
    public final class NumberParseResult {
        public function NumberParseResult(value:Number = NaN, startIndex:int = 2147483647,
                                          endIndex:int = 2147483647) {
            ctor(value, startIndex, endIndex);
        }
        private native function ctor(value:Number, startIndex:int, endIndex:int):void;
        public native function get value():Number;
        public native function get startIndex():int;
        public native function get endIndex():int;
    }

    [native(cls="CurrencyParseResultClass", instance="CurrencyParseResultObject", methods="auto")]
    public final class CurrencyParseResult {
        public function CurrencyParseResult(value:Number = NaN, symbol:String = "") {
            ctor(value, symbol);
        }
        private native function ctor(value:Number, symbol:String):void;
        public native function get value():Number;
        public native function get currencyString():String;
    }
}
