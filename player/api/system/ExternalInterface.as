// ExternalInterface: calls between content and the page that hosts the
// player, in the XML call format both sides share: content calls a page
// function with "<invoke name="f" returntype="xml"><arguments>...
// </arguments></invoke>" and reads back one value element; the page calls
// a function content registered the same way. The host is the shell's
// (player/core/ExternalHost.h); without one ExternalInterface is not
// available, as on a desktop no page holds the player.
package zarvel.external {
    import zarvel.utils.describeType;
    import zarvel.utils.getDefinitionByName;

    [native(cls="ExternalInterfaceClass", methods="auto")]
    public final class ExternalInterface {
        // Script errors of a callback go back to the page as "<exception>",
        // and an "<exception>" answer of the page is thrown as an Error.
        public static var marshallExceptions:Boolean = false;

        private static const NOT_AVAILABLE:String = "The ExternalInterface is not available in this container. " +
            "ExternalInterface requires Internet Explorer ActiveX, Firefox, Mozilla 1.7.5 and greater, or other " +
            "browsers that support NPRuntime.";
        private static var _callbacks:Object = {};

        public static native function get available():Boolean;
        public static native function get activeX():Boolean;
        public static native function get objectID():String;
        private static native function _initJS():void;
        private static native function _evalJS(expression:String):String;
        private static native function _callOut(request:String):String;
        private static native function _addCallback(functionName:String, closure:Function, flag:Boolean):void;
        private static native function _quotedStringFromString(string:String):String;
        private static native function _quotedStringFromError(error:Error):String;

        public static function addCallback(functionName:String, closure:Function):void {
            if (!available)
                throw new Error(NOT_AVAILABLE, 2067);
            if (functionName == null)
                throw new TypeError("Parameter functionName must be non-null.", 2007);
            _initJS();
            if (closure == null)
                delete _callbacks[functionName];
            else
                _callbacks[functionName] = closure;
            _addCallback(functionName, _callIn, closure == null);
        }

        public static function call(functionName:String, ... args):* {
            if (!available)
                throw new Error(NOT_AVAILABLE, 2067);
            if (functionName == null)
                throw new TypeError("Parameter functionName must be non-null.", 2007);
            _initJS();
            var request:String = "<invoke name=\"" + _escapeXML(functionName) + "\" returntype=\"xml\">" +
                _argumentsToXML(args) + "</invoke>";
            var answer:String = _callOut(request);
            if (answer == null)
                return null;
            return _toAS(_parse(answer));
        }

        // A call of the page: "<invoke name=...><arguments>...</arguments>
        // </invoke>" in; one value out, as an XML value element (or
        // "<exception>") or, when the request's returntype is "javascript",
        // as JavaScript text (an exception as a throw statement).
        private static function _callIn(request:String):String {
            var invoke:XML = _parse(request);
            var javascript:Boolean = invoke != null && String(invoke.@returntype) == "javascript";
            var f:Function = invoke == null ? null : _callbacks[String(invoke.@name)];
            if (f == null)
                return javascript ? "undefined" : "<undefined/>";
            var result:*;
            try {
                result = f.apply(null, _argumentsToAS(invoke.arguments[0]));
            } catch (e:Error) {
                if (!marshallExceptions)
                    throw e;
                result = e;
            }
            return javascript ? _toJS(result) : _toXML(result);
        }

        private static function _parse(text:String):XML {
            var saved:Object = XML.settings();
            XML.ignoreWhitespace = false;
            XML.ignoreComments = true;
            XML.ignoreProcessingInstructions = true;
            try {
                return new XML(text);
            } finally {
                XML.setSettings(saved);
            }
            return null;
        }

        // The public variables and readable accessors of the value's class
        // (constants left out), then its dynamic properties that are no
        // functions.
        private static function _getPropNames(o:Object):Array {
            var names:Array = [];
            if (o == null)
                return names;
            var type:XML = describeType(o);
            for each (var v:XML in type.variable)
                names.push(String(v.@name));
            for each (var a:XML in type.accessor)
                if (String(a.@access) != "writeonly")
                    names.push(String(a.@name));
            for (var k:String in o)
                if (!(o[k] is Function) && names.indexOf(k) < 0)
                    names.push(k);
            return names;
        }

        private static function _escapeXML(s:String):String {
            return s.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;")
                .split("\"").join("&quot;").split("'").join("&apos;");
        }

        private static function _argumentsToXML(args:Array):String {
            var s:String = "<arguments>";
            for (var i:int = 0; i < args.length; i++)
                s += _toXML(args[i]);
            return s + "</arguments>";
        }

        // A value of the page's XML format. Property names are escaped too,
        // so that no name can end its attribute.
        private static function _toXML(value:*):String {
            if (value is String)
                return "<string>" + _escapeXML(value) + "</string>";
            if (value === undefined)
                return "<undefined/>";
            if (value is Number)
                return "<number>" + String(value) + "</number>";
            if (value === null)
                return "<null/>";
            if (value is Boolean)
                return value ? "<true/>" : "<false/>";
            if (value is Function)
                return "<null/>";
            if (value is Array || (value is Object && value.hasOwnProperty("length")))
                return _arrayToXML(value);
            if (value is Date)
                return "<date>" + (value as Date).getTime() + "</date>";
            if (value is Error && marshallExceptions)
                return "<exception>" + _escapeXML(String(value)) + "</exception>";
            if (value is Object)
                return _objectToXML(value);
            return "<null/>";
        }

        private static function _arrayToXML(list:*):String {
            var s:String = "<array>";
            for (var i:int = 0; i < list.length; i++)
                s += "<property id=\"" + i + "\">" + _toXML(list[i]) + "</property>";
            return s + "</array>";
        }

        private static function _objectToXML(o:Object):String {
            var s:String = "<object>";
            for each (var name:String in _getPropNames(o))
                s += "<property id=\"" + _escapeXML(name) + "\">" + _toXML(o[name]) + "</property>";
            return s + "</object>";
        }

        // A value as JavaScript text the page evaluates. Property names are
        // quoted as strings: a name is data, and must not become code.
        private static function _toJS(value:*):String {
            if (value is Error && marshallExceptions)
                return "throw " + _quotedStringFromError(value);
            if (value is String)
                return _quotedStringFromString(value);
            if (value === null)
                return "null";
            if (value is Date)
                return "new Date (" + (value as Date).getTime() + ")";
            if (typeof value != "object")
                return String(value);
            if (value is Array)
                return _arrayToJS(value);
            return _objectToJS(value);
        }

        private static function _arrayToJS(list:Array):String {
            var parts:Array = [];
            for (var i:int = 0; i < list.length; i++)
                parts.push(_toJS(list[i]));
            return "[" + parts.join(",") + "]";
        }

        private static function _objectToJS(o:Object):String {
            var parts:Array = [];
            for each (var name:String in _getPropNames(o))
                parts.push(_quotedStringFromString(name) + ":" + _toJS(o[name]));
            return "({" + parts.join(",") + "})";
        }

        private static function _toAS(x:XML):* {
            if (x == null)
                return undefined;
            switch (String(x.localName())) {
            case "string": return x.text().length() ? String(x.text()) : "";
            case "number": return Number(String(x.text()));
            case "true": return true;
            case "false": return false;
            case "null": return null;
            case "undefined": return undefined;
            case "date": return new Date(Number(String(x.text())));
            case "array": return _arrayToAS(x);
            case "object": return _objectToAS(x);
            case "class": return getDefinitionByName(String(x.text()));
            case "exception":
                if (marshallExceptions)
                    throw new Error(String(x.text()));
                return undefined;
            }
            return undefined;
        }

        private static function _arrayToAS(x:XML):Array {
            var a:Array = [];
            for each (var p:XML in x.property)
                a[int(p.@id)] = _toAS(p.elements()[0]);
            return a;
        }

        private static function _objectToAS(x:XML):Object {
            var o:Object = {};
            for each (var p:XML in x.property)
                o[String(p.@id)] = _toAS(p.elements()[0]);
            return o;
        }

        // The values of an "<arguments>" element, in order (none without one).
        private static function _argumentsToAS(list:XML):Array {
            var args:Array = [];
            if (list != null)
                for each (var v:XML in list.elements())
                    args.push(_toAS(v));
            return args;
        }
    }
}
