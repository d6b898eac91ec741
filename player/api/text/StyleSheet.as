// StyleSheet: named styles read from CSS text or set by script. Each style
// is kept twice: as the script's style object (CSS property names in camel
// case, string values) and as the TextFormat made from it, which the HTML
// import of a field using the sheet applies to a tag ("p") or a class
// (".note"). Style names are kept in lower case. A change re-applies the
// sheet to every field on the stage that uses it (natives in
// StyleSheetNatives.cpp).
package zarvel.text {
    import zarvel.events.EventDispatcher;

    public dynamic class StyleSheet extends EventDispatcher {
        private var _css:Object;
        private var _styleFormats:Object;

        public function StyleSheet() {
            _css = {};
            super();
            _styles = {};
        }

        public function getStyle(styleName:String):Object {
            return _copy(_css[styleName.toLowerCase()]);
        }

        public function setStyle(styleName:String, styleObject:Object):void {
            var key:String = styleName.toLowerCase();
            _css[key] = _copy(styleObject);
            doTransform(key);
            _update();
        }

        public function clear():void {
            _css = {};
            _styles = {};
            _update();
        }

        public function get styleNames():Array {
            var names:Array = [];
            for (var name:String in _css) names.push(name);
            return names;
        }

        public function parseCSS(CSSText:String):void {
            var css:Object = _parseCSSInternal(CSSText);
            if (css != null) {
                for (var name:String in css) {
                    _css[name] = _copy(css[name]);
                    doTransform(name);
                }
            }
            _update();
        }

        public function transform(formatObject:Object):TextFormat {
            if (formatObject == null) return null;
            var f:TextFormat = new TextFormat();
            var v:*;
            if ((v = formatObject.textAlign)) f.align = String(v);
            if ((v = formatObject.fontSize)) {
                var size:Number = parseInt(String(v), 0);
                if (size > 0) f.size = size;
            }
            v = formatObject.textDecoration;
            if (v == "none") f.underline = false;
            else if (v == "underline") f.underline = true;
            if ((v = formatObject.marginLeft)) f.leftMargin = parseInt(String(v), 0);
            if ((v = formatObject.marginRight)) f.rightMargin = parseInt(String(v), 0);
            if ((v = formatObject.leading)) f.leading = parseInt(String(v), 0);
            v = formatObject.kerning;
            f.kerning = v == "true" ? 1 : v == "false" ? 0 : parseInt(String(v), 0);
            if ((v = formatObject.letterSpacing)) f.letterSpacing = parseFloat(String(v));
            if ((v = formatObject.fontFamily)) f.font = _parseCSSFontFamily(String(v));
            if ((v = formatObject.display)) f.display = String(v);
            v = formatObject.fontWeight;
            if (v == "bold") f.bold = true;
            else if (v == "normal") f.bold = false;
            v = formatObject.fontStyle;
            if (v == "italic") f.italic = true;
            else if (v == "normal") f.italic = false;
            if ((v = formatObject.textIndent)) f.indent = parseInt(String(v), 0);
            if ((v = formatObject.color)) f.color = _parseColor(String(v));
            return f;
        }

        public function get _styles():Object {
            return _styleFormats;
        }

        public function set _styles(styles:Object):void {
            if (styles == null || typeof styles != "object") Error.throwError(ArgumentError, 2005, 0, "Object");
            _styleFormats = styles;
        }

        private function doTransform(name:String):void {
            _styles[name] = transform(_css[name]);
        }

        private function _copy(o:*):Object {
            if (typeof o != "object") return null;
            var copy:Object = {};
            for (var key:String in o) copy[key] = o[key];
            return copy;
        }

        private function _parseCSSInternal(text:String):Object {
            var rules:Array = _readCss(text);
            if (rules == null) return null;
            var css:Object = {};
            for each (var rule:Array in rules) {
                var style:Object = {};
                for (var i:int = 1; i + 1 < rule.length; i += 2) style[rule[i]] = rule[i + 1];
                css[rule[0]] = style;
            }
            return css;
        }

        private native function _update():void;
        // The styles of a CSS text, each [selector, name, value, name,
        // value, ...], in the order met; null when the text does not parse.
        private native function _readCss(text:String):Array;
        private native function _parseCSSFontFamily(list:String):String;
        private native function _parseColor(text:String):uint;
    }
}
