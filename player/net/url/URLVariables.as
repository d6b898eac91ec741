// URLVariables: form fields as the dynamic properties of an object, encoded
// as and decoded from application/x-www-form-urlencoded text. A repeated
// name holds an Array of its values.
package zarvel.net {
    import zarvel.utils.escapeMultiByte;
    import zarvel.utils.unescapeMultiByte;

    public dynamic class URLVariables {
        public function URLVariables(source:String = null) {
            if (source != null)
                decode(source);
        }

        // Pieces decoded before a malformed one stay stored.
        public function decode(source:String):void {
            var pieces:Array = source.split("&");
            for (var i:int = 0; i < pieces.length; i++) {
                var piece:String = pieces[i];
                var equals:int = piece.indexOf("=");
                if (equals == -1)
                    Error.throwError(Error, 2101);
                var name:String = _unescape(piece.substring(0, equals));
                var value:String = _unescape(piece.substring(equals + 1));
                var old:* = this[name];
                if (old == undefined) {
                    this[name] = value;
                } else {
                    if (!(old is Array))
                        this[name] = old = [old];
                    old.push(value);
                }
            }
        }

        // Blanks stay "%20": the encoding is escapeMultiByte's throughout.
        public function toString():String {
            var text:String = "";
            var first:Boolean = true;
            for (var name:String in this) {
                var key:String = escapeMultiByte(name);
                var value:* = this[name];
                if (value is Array) {
                    var list:Array = value;
                    for (var i:int = 0; i < list.length; i++) {
                        text += (first ? "" : "&") + key + "=" + escapeMultiByte(String(list[i]));
                        first = false;
                    }
                } else {
                    text += (first ? "" : "&") + key + "=" + escapeMultiByte(String(value));
                    first = false;
                }
            }
            return text;
        }

        private function _unescape(text:String):String {
            return unescapeMultiByte(text.replace(/\+/g, " "));
        }
    }
}
