// Accessibility, which this platform does not offer to assistive
// technology: it reads as inactive, updates and events are refused (a
// background worker's update passes silently), and the implementation
// and property classes are plain values a component may still fill.
package zarvel.accessibility {
    import zarvel.display.DisplayObject;
    import zarvel.errors.IllegalOperationError;
    import zarvel.geom.Rectangle;
    import zarvel.system.Worker;

    public final class Accessibility {
        public function Accessibility() { Error.throwError(ArgumentError, 2012, "Accessibility"); }
        public static function get active():Boolean { return false; }
        public static function updateProperties():void {
            if (!Worker.current.isPrimordial)
                return;
            Error.throwError(IllegalOperationError, 2014);
        }
        public static function sendEvent(source:DisplayObject, childID:uint, eventType:uint,
                                         nonHTML:Boolean = false):void {
            Error.throwError(IllegalOperationError, 2014);
        }
    }

    public class AccessibilityImplementation {
        public var stub:Boolean;
        public var errno:uint;

        public function AccessibilityImplementation() {
            stub = false;
            errno = 0;
        }
        public function get_accRole(childID:uint):uint { return Error.throwError(Error, 2143); }
        public function get_accState(childID:uint):uint { return Error.throwError(Error, 2144); }
        public function get_accName(childID:uint):String { return null; }
        public function get_accValue(childID:uint):String { return null; }
        public function get_accDefaultAction(childID:uint):String { return null; }
        public function accDoDefaultAction(childID:uint):void {}
        public function accSelect(operation:uint, childID:uint):void {}
        public function isLabeledBy(labelBounds:Rectangle):Boolean { return false; }
        public function getChildIDArray():Array { return null; }
        public function get_accSelection():Array { return null; }
        public function accLocation(childID:uint):* { return null; }
        public function get_accFocus():uint { return 0; }
        // Answered by subclasses that implement ISimpleTextSelection.
        public function get_selectionAnchorIndex():* { return this["selectionAnchorIndex"]; }
        public function get_selectionActiveIndex():* { return this["selectionActiveIndex"]; }
    }

    public final class AccessibilityProperties {
        public var name:String = "";
        public var description:String = "";
        public var shortcut:String = "";
        public var silent:Boolean = false;
        public var forceSimple:Boolean = false;
        public var noAutoLabeling:Boolean = false;
        public function AccessibilityProperties() {}
    }

    public interface ISearchableText {
        function get searchText():String;
    }

    public interface ISimpleTextSelection {
        function get selectionAnchorIndex():int;
        function get selectionActiveIndex():int;
    }
}
