// DisplayObject and its containers over the display tree (natives in
// DisplayObject.cpp). Positions are pixels; the tree keeps twips.
package zarvel.display {
    import zarvel.events.EventDispatcher;

    [native(cls="DisplayObjectClass", instance="DisplayObject", methods="auto")]
    public class DisplayObject extends EventDispatcher {
        public function DisplayObject() { super(); }
        public native function get name():String;
        public native function set name(value:String):void;
        public native function get parent():DisplayObjectContainer;
        public native function get x():Number;
        public native function set x(value:Number):void;
        public native function get y():Number;
        public native function set y(value:Number):void;
        public native function get visible():Boolean;
        public native function set visible(value:Boolean):void;
    }

    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject() { super(); }
    }

    public class DisplayObjectContainer extends InteractiveObject {
        public function DisplayObjectContainer() { super(); }
        public function addChild(child:DisplayObject):DisplayObject { return addChildAt(child, numChildren); }
        public native function addChildAt(child:DisplayObject, index:int):DisplayObject;
        public native function removeChild(child:DisplayObject):DisplayObject;
        public native function removeChildAt(index:int):DisplayObject;
        public native function getChildAt(index:int):DisplayObject;
        public native function getChildIndex(child:DisplayObject):int;
        public native function get numChildren():int;
        public native function contains(child:DisplayObject):Boolean;
        public native function getChildByName(name:String):DisplayObject;
    }

    public class Sprite extends DisplayObjectContainer {
        public function Sprite() { super(); }
    }
}
