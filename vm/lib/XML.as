// XML, XMLList and QName: the E4X values. Property access, the methods and
// the conversions are native; this half adds the few methods written in
// script, the XML settings functions, and the prototype functions through
// which the methods are also reached dynamically.
package {
    [native(cls="XMLClass", instance="XMLObject", methods="auto")]
    public final class XML {
        public static const length:int = 1;

        public static native function get ignoreComments():Boolean;
        public static native function set ignoreComments(value:Boolean):void;
        public static native function get ignoreProcessingInstructions():Boolean;
        public static native function set ignoreProcessingInstructions(value:Boolean):void;
        public static native function get ignoreWhitespace():Boolean;
        public static native function set ignoreWhitespace(value:Boolean):void;
        public static native function get prettyPrinting():Boolean;
        public static native function set prettyPrinting(value:Boolean):void;
        public static native function get prettyIndent():int;
        public static native function set prettyIndent(value:int):void;

        public static function settings():Object {
            return {
                ignoreComments: XML.ignoreComments,
                ignoreProcessingInstructions: XML.ignoreProcessingInstructions,
                ignoreWhitespace: XML.ignoreWhitespace,
                prettyPrinting: XML.prettyPrinting,
                prettyIndent: XML.prettyIndent
            };
        }

        // Each setting takes a value of its own type only; absent names and
        // values of other types leave it unchanged.
        public static function setSettings(o:Object = null):void {
            if (o == null) {
                XML.ignoreComments = true;
                XML.ignoreProcessingInstructions = true;
                XML.ignoreWhitespace = true;
                XML.prettyPrinting = true;
                XML.prettyIndent = 2;
                return;
            }
            if ("ignoreComments" in o && o.ignoreComments is Boolean)
                XML.ignoreComments = o.ignoreComments;
            if ("ignoreProcessingInstructions" in o && o.ignoreProcessingInstructions is Boolean)
                XML.ignoreProcessingInstructions = o.ignoreProcessingInstructions;
            if ("ignoreWhitespace" in o && o.ignoreWhitespace is Boolean)
                XML.ignoreWhitespace = o.ignoreWhitespace;
            if ("prettyPrinting" in o && o.prettyPrinting is Boolean)
                XML.prettyPrinting = o.prettyPrinting;
            if ("prettyIndent" in o && o.prettyIndent is Number)
                XML.prettyIndent = int(o.prettyIndent);
        }

        public static function defaultSettings():Object {
            return {
                ignoreComments: true,
                ignoreProcessingInstructions: true,
                ignoreWhitespace: true,
                prettyPrinting: true,
                prettyIndent: 2
            };
        }

        // The value is built by the class's native construction.
        public function XML(value:* = undefined) {}

        AS3 native function toString():String;
        AS3 native function toXMLString():String;
        override AS3 native function hasOwnProperty(V:* = undefined):Boolean;
        override AS3 native function propertyIsEnumerable(V:* = undefined):Boolean;
        AS3 native function addNamespace(ns:*):XML;
        AS3 native function appendChild(child:*):XML;
        AS3 native function attribute(arg:*):XMLList;
        AS3 native function attributes():XMLList;
        AS3 native function child(propertyName:*):XMLList;
        AS3 native function childIndex():int;
        AS3 native function children():XMLList;
        AS3 native function comments():XMLList;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XML;
        AS3 native function descendants(name:* = "*"):XMLList;
        AS3 native function elements(name:* = "*"):XMLList;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        AS3 native function inScopeNamespaces():Array;
        AS3 native function insertChildAfter(child1:*, child2:*):*;
        AS3 native function insertChildBefore(child1:*, child2:*):*;
        AS3 function length():int { return 1; }
        AS3 native function localName():Object;
        AS3 native function name():Object;
        private native function _namespace(prefix:*, hasPrefix:int):*;
        AS3 function namespace(...args):* {
            return args.length > 0 ? _namespace(args[0], 1) : _namespace(null, 0);
        }
        AS3 native function namespaceDeclarations():Array;
        AS3 native function nodeKind():String;
        AS3 native function normalize():XML;
        AS3 native function parent():*;
        AS3 native function processingInstructions(name:* = "*"):XMLList;
        AS3 native function prependChild(value:*):XML;
        AS3 native function removeNamespace(ns:*):XML;
        AS3 native function replace(propertyName:*, value:*):XML;
        AS3 native function setChildren(value:*):XML;
        AS3 native function setLocalName(name:*):void;
        AS3 native function setName(name:*):void;
        AS3 native function setNamespace(ns:*):void;
        AS3 native function text():XMLList;
        AS3 native function notification():Function;
        AS3 native function setNotification(f:*):*;
        AS3 function valueOf():XML { return this; }
        AS3 function toJSON(k:String):* { return this.public::toJSON(k); }

        // The methods every XML and XMLList prototype function forwards to,
        // in the order they are installed.
        internal static const forwardedNames:Array = [
            "addNamespace", "appendChild", "attribute", "attributes", "child", "childIndex", "children",
            "comments", "contains", "copy", "descendants", "elements", "hasComplexContent", "hasSimpleContent",
            "inScopeNamespaces", "insertChildAfter", "insertChildBefore", "length", "localName", "name"];
        internal static const forwardedNamesAfterNamespace:Array = [
            "namespaceDeclarations", "nodeKind", "normalize", "parent", "processingInstructions", "prependChild",
            "removeNamespace", "replace", "setChildren", "setLocalName", "setName", "setNamespace", "text",
            "toXMLString"];

        private static function forwarder(name:String):Function {
            return function(...args):* {
                var x:XML = this;
                return x.AS3::[name].apply(x, args);
            };
        }

        prototype.valueOf = Object.prototype.valueOf;
        prototype.public::hasOwnProperty = function(P:* = undefined):Boolean {
            if (this === prototype)
                return Object.prototype.public::hasOwnProperty.call(this, P);
            var x:XML = this;
            return x.AS3::hasOwnProperty(P);
        };
        prototype.public::propertyIsEnumerable = function(P:* = undefined):Boolean {
            if (this === prototype)
                return Object.prototype.public::propertyIsEnumerable.call(this, P);
            var x:XML = this;
            return x.AS3::propertyIsEnumerable(P);
        };
        prototype.toString = function():String {
            if (this === prototype)
                return "";
            var x:XML = this;
            return x.AS3::toString();
        };
        for each (var before:String in forwardedNames)
            prototype[before] = forwarder(before);
        prototype.namespace = function(...args):* {
            var x:XML = this;
            return x.AS3::namespace.apply(x, args);
        };
        for each (var after:String in forwardedNamesAfterNamespace)
            prototype[after] = forwarder(after);
        prototype.toJSON = function(k:* = undefined):* { return "XML"; };
        _dontEnumPrototype(prototype);
    }

    [native(cls="XMLListClass", instance="XMLListObject", methods="auto")]
    public final class XMLList {
        public static const length:int = 1;

        // The value is built by the class's native construction.
        public function XMLList(value:* = undefined) {}

        AS3 native function toString():String;
        AS3 native function toXMLString():String;
        override AS3 native function hasOwnProperty(V:* = undefined):Boolean;
        override AS3 native function propertyIsEnumerable(V:* = undefined):Boolean;
        AS3 native function addNamespace(ns:*):XML;
        AS3 native function appendChild(child:*):XML;
        AS3 native function attribute(arg:*):XMLList;
        AS3 native function attributes():XMLList;
        AS3 native function child(propertyName:*):XMLList;
        AS3 native function childIndex():int;
        AS3 native function children():XMLList;
        AS3 native function comments():XMLList;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XMLList;
        AS3 native function descendants(name:* = "*"):XMLList;
        AS3 native function elements(name:* = "*"):XMLList;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        AS3 native function inScopeNamespaces():Array;
        AS3 native function insertChildAfter(child1:*, child2:*):*;
        AS3 native function insertChildBefore(child1:*, child2:*):*;
        AS3 native function length():int;
        AS3 native function localName():Object;
        AS3 native function name():Object;
        private native function _namespace(prefix:*, hasPrefix:int):*;
        AS3 function namespace(...args):* {
            return args.length > 0 ? _namespace(args[0], 1) : _namespace(null, 0);
        }
        AS3 native function namespaceDeclarations():Array;
        AS3 native function nodeKind():String;
        AS3 native function normalize():XMLList;
        AS3 native function parent():*;
        AS3 native function processingInstructions(name:* = "*"):XMLList;
        AS3 native function prependChild(value:*):XML;
        AS3 native function removeNamespace(ns:*):XML;
        AS3 native function replace(propertyName:*, value:*):XML;
        AS3 native function setChildren(value:*):XML;
        AS3 native function setLocalName(name:*):void;
        AS3 native function setName(name:*):void;
        AS3 native function setNamespace(ns:*):void;
        AS3 native function text():XMLList;
        AS3 function valueOf():XMLList { return this; }
        AS3 function toJSON(k:String):* { return this.public::toJSON(k); }

        private static function forwarder(name:String):Function {
            return function(...args):* {
                var l:XMLList = this;
                return l.AS3::[name].apply(l, args);
            };
        }

        prototype.valueOf = Object.prototype.valueOf;
        prototype.public::hasOwnProperty = function(P:* = undefined):Boolean {
            if (this === prototype)
                return Object.prototype.public::hasOwnProperty.call(this, P);
            var l:XMLList = this;
            return l.AS3::hasOwnProperty(P);
        };
        prototype.public::propertyIsEnumerable = function(P:* = undefined):Boolean {
            if (this === prototype)
                return Object.prototype.public::propertyIsEnumerable.call(this, P);
            var l:XMLList = this;
            return l.AS3::propertyIsEnumerable(P);
        };
        prototype.toString = function():String {
            if (this === prototype)
                return "";
            var l:XMLList = this;
            return l.AS3::toString();
        };
        for each (var before:String in XML.forwardedNames)
            prototype[before] = forwarder(before);
        prototype.namespace = function(...args):* {
            var l:XMLList = this;
            return l.AS3::namespace.apply(l, args);
        };
        for each (var after:String in XML.forwardedNamesAfterNamespace)
            prototype[after] = forwarder(after);
        prototype.toJSON = function(k:* = undefined):* { return "XMLList"; };
        _dontEnumPrototype(prototype);
    }

    [native(cls="QNameClass", instance="QNameObject", methods="auto")]
    public final class QName {
        public static const length:int = 2;

        // The QName is built by the class's native construction.
        public function QName(nsValue:* = undefined, name:* = undefined) {}

        public native function get localName():String;
        public native function get uri():*;

        AS3 function valueOf():QName { return this; }
        AS3 function toString():String {
            var u:* = uri;
            if (u === "")
                return localName;
            if (u === null)
                return "*::" + localName;
            var s:String = u;
            var last:Number = s.charCodeAt(s.length - 1);
            if (last >= 0xE000 && last <= 0xF8FF)
                s = s.substring(0, s.length - 1);
            return s == "" ? localName : s + "::" + localName;
        }

        prototype.toString = function():String {
            if (this === prototype)
                return "";
            if (!(this is QName))
                Error.throwError(TypeError, 1004, "QName.prototype.toString");
            var q:QName = this;
            return q.AS3::toString();
        };
        _dontEnumPrototype(prototype);
    }
}
