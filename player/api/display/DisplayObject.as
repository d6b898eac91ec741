// DisplayObject and its containers over the display tree (natives in
// DisplayObject.cpp). Positions are pixels; the tree keeps twips.
package zarvel.display {
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.MouseEvent;
    import zarvel.net.URLRequest;
    import zarvel.ui.ContextMenu;
    import zarvel.ui.ContextMenuClipboardItems;
    import zarvel.geom.Matrix;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.geom.Transform;
    import zarvel.geom.Vector3D;
    import zarvel.media.SoundTransform;
    import zarvel.text.TextSnapshot;

    [native(cls="DisplayObjectClass", instance="DisplayObject", methods="auto")]
    public class DisplayObject extends EventDispatcher implements IBitmapDrawable {
        public function DisplayObject() { super(); }
        public native function get name():String;
        public native function set name(value:String):void;
        public native function get parent():DisplayObjectContainer;
        public native function get stage():Stage;
        public native function get root():DisplayObject;
        public native function get metaData():Object;
        public native function set metaData(value:Object):void;
        public native function get mouseX():Number;
        public native function get mouseY():Number;
        public native function get loaderInfo():LoaderInfo;
        public native function get x():Number;
        public native function set x(value:Number):void;
        public native function get y():Number;
        public native function set y(value:Number):void;
        public native function get visible():Boolean;
        public native function set visible(value:Boolean):void;
        public native function get scaleX():Number;
        public native function set scaleX(value:Number):void;
        public native function get scaleY():Number;
        public native function set scaleY(value:Number):void;
        public native function get rotation():Number;
        public native function set rotation(value:Number):void;
        public native function get width():Number;
        public native function set width(value:Number):void;
        public native function get height():Number;
        public native function set height(value:Number):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        public native function globalToLocal(point:Point):Point;
        public native function localToGlobal(point:Point):Point;
        public native function getBounds(targetCoordinateSpace:DisplayObject):Rectangle;
        public native function getRect(targetCoordinateSpace:DisplayObject):Rectangle;
        private native function _hitTest(usePoint:Boolean, x:Number, y:Number, shapeFlag:Boolean,
                                         other:DisplayObject):Boolean;
        public function hitTestPoint(x:Number, y:Number, shapeFlag:Boolean = false):Boolean {
            return _hitTest(true, x, y, shapeFlag, null);
        }
        public function hitTestObject(obj:DisplayObject):Boolean { return _hitTest(false, 0, 0, false, obj); }

        public native function get blendMode():String;
        public native function set blendMode(value:String):void;
        public native function get cacheAsBitmap():Boolean;
        public native function set cacheAsBitmap(value:Boolean):void;
        public native function get mask():DisplayObject;
        public native function set mask(value:DisplayObject):void;
        public native function get scale9Grid():Rectangle;
        public native function set scale9Grid(value:Rectangle):void;
        public native function get transform():Transform;
        public native function set transform(value:Transform):void;
        public native function get filters():Array;
        public native function set filters(value:Array):void;
        public native function get cacheAsBitmapMatrix():Matrix;
        public native function set cacheAsBitmapMatrix(value:Matrix):void;
        public native function get opaqueBackground():Object;
        public native function set opaqueBackground(value:Object):void;
        public native function get scrollRect():Rectangle;
        public native function set scrollRect(value:Rectangle):void;
        public native function get z():Number;
        public native function set z(value:Number):void;
        public native function get rotationX():Number;
        public native function set rotationX(value:Number):void;
        public native function get rotationY():Number;
        public native function set rotationY(value:Number):void;
        public native function get rotationZ():Number;
        public native function set rotationZ(value:Number):void;
        public native function get scaleZ():Number;
        public native function set scaleZ(value:Number):void;
        public native function local3DToGlobal(point3d:Vector3D):Point;
        public native function globalToLocal3D(point:Point):Vector3D;

        // A shader whose kernel runs blends the object with what lies below
        // it (its inputs 0 and 1: the background and the object) and sets
        // the "shader" mode; one without a program leaves the mode.
        public function set blendShader(value:Shader):void {
            if (value == null)
                Error.throwError(TypeError, 2007, "blendShader");
            if (value.data == null)
                Error.throwError(TypeError, 2007, "data");
            storeBlendShader(value);
        }
        private native function storeBlendShader(value:Shader):void;

        // Kept for accessibility tools; nothing here reads them.
        public native function get accessibilityProperties():Object;
        public native function set accessibilityProperties(value:Object):void;
    }

    // The names of the blend modes.
    public final class BlendMode {
        public static const NORMAL:String = "normal";
        public static const LAYER:String = "layer";
        public static const MULTIPLY:String = "multiply";
        public static const SCREEN:String = "screen";
        public static const LIGHTEN:String = "lighten";
        public static const DARKEN:String = "darken";
        public static const ADD:String = "add";
        public static const SUBTRACT:String = "subtract";
        public static const DIFFERENCE:String = "difference";
        public static const INVERT:String = "invert";
        public static const OVERLAY:String = "overlay";
        public static const HARDLIGHT:String = "hardlight";
        public static const ALPHA:String = "alpha";
        public static const ERASE:String = "erase";
        public static const SHADER:String = "shader";
    }

    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject() {
            super();
            // Containers listen only once a menu is set.
            if (!(this is DisplayObjectContainer))
                listenForContextMenu();
        }
        private function listenForContextMenu():void {
            addEventListener(MouseEvent.CONTEXT_MENU, onContextMenuEvent, false, -1, true);
        }

        // Keyboard focus and the tab order (natives in InteractiveFocus.cpp).
        public native function get tabEnabled():Boolean;
        public native function set tabEnabled(value:Boolean):void;
        public native function get tabIndex():int;
        public native function set tabIndex(value:int):void;
        public native function get focusRect():Object;
        public native function set focusRect(value:Object):void;
        // Pointer input and the soft keyboard (natives in InteractiveObject.cpp).
        public native function get mouseEnabled():Boolean;
        public native function set mouseEnabled(value:Boolean):void;
        public native function get doubleClickEnabled():Boolean;
        public native function set doubleClickEnabled(value:Boolean):void;
        public native function get needsSoftKeyboard():Boolean;
        public native function set needsSoftKeyboard(value:Boolean):void;
        public native function requestSoftKeyboard():Boolean;
        public native function get softKeyboard():String;
        public native function set softKeyboard(value:String):void;
        // The Rectangle object assigned, not a copy.
        public native function get softKeyboardInputAreaOfInterest():Rectangle;
        public native function set softKeyboardInputAreaOfInterest(value:Rectangle):void;
        // Kept for accessibility tools; nothing here reads it.
        public native function get accessibilityImplementation():Object;
        public native function set accessibilityImplementation(value:Object):void;

        // A text field whose text can be selected makes its menu on the first
        // read: a context menu that offers the clipboard's commands (the
        // context menu of this platform always has the clipboard items), the
        // same object on every read after. The four accesses go by name, as
        // a menu of another kind would take them.
        public function get contextMenu():NativeMenu {
            if (_isRichTextEditor() && storedContextMenu() == null) {
                var menu:Object = new ContextMenu();
                storeContextMenu(NativeMenu(menu));
                menu["clipboardItems"] = clipboardItems;
                menu["clipboardMenu"] = true;
                this["configureClipboardItems"](menu["clipboardItems"]);
            }
            return storedContextMenu();
        }
        public function set contextMenu(value:NativeMenu):void {
            listenForContextMenu();
            storeContextMenu(value);
        }
        private native function storedContextMenu():NativeMenu;
        private native function storeContextMenu(value:NativeMenu):void;
        public function get clipboardItems():ContextMenuClipboardItems { return new ContextMenuClipboardItems(); }
        public function configureClipboardItems(items:ContextMenuClipboardItems):void {
            items.cut = _textCanCut();
            items.copy = _textCanCopy();
            items.paste = _textCanPaste();
            items.clear = _textCanClear();
            items.selectAll = true;
        }
        // Shows the object's menu for a "contextMenu" press nobody prevented.
        private function onContextMenuEvent(event:MouseEvent):void {
            if (event.isDefaultPrevented())
                return;
            var menu:NativeMenu = contextMenu;
            if (menu == null)
                return;
            _setContextMenuOwner();
            // A text field's clipboard menu is brought up to date: what its
            // commands can do now, and the link under the pointer.
            var shown:Object = menu;
            if (_isRichTextEditor() && shown.hasOwnProperty("clipboardItems")) {
                if (shown["clipboardItems"] != null)
                    this["configureClipboardItems"](shown["clipboardItems"]);
                var url:String = _getTextLinkAtMouse(event);
                shown["link"] = url ? new URLRequest(url) : null;
            }
            menu.dispatchContextMenuSelect(event);
            menu.display(stage, event.stageX, event.stageY);
            event.stopPropagation();
        }
        private native function _setContextMenuOwner():void;
        // Runs "cut", "copy", "paste", "clear" or "selectAll" as the
        // application's edit command; other names do nothing.
        private native function _doCommand(command:String):void;
        // The edit commands of the focused text field.
        private native function _isRichTextEditor():Boolean;
        // The URL of the link at the event's stage point in the focused text
        // field; null when there is none.
        private native function _getTextLinkAtMouse(event:MouseEvent):String;
        private native function _textCanCut():Boolean;
        private native function _textCanCopy():Boolean;
        private native function _textCanPaste():Boolean;
        private native function _textCanClear():Boolean;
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
        public native function setChildIndex(child:DisplayObject, index:int):void;
        public native function swapChildren(child1:DisplayObject, child2:DisplayObject):void;
        public native function swapChildrenAt(index1:int, index2:int):void;
        public native function removeChildren(beginIndex:int = 0, endIndex:int = 2147483647):void;
        public native function get tabChildren():Boolean;
        public native function set tabChildren(value:Boolean):void;
        public native function get mouseChildren():Boolean;
        public native function set mouseChildren(value:Boolean):void;
        public native function getObjectsUnderPoint(point:Point):Array;
        public native function areInaccessibleObjectsUnderPoint(point:Point):Boolean;
        public native function stopAllMovieClips():void;
        // The static text of the container's timeline (natives in
        // player/display/TextSnapshotObject.cpp).
        public native function get textSnapshot():TextSnapshot;
    }

    public class Sprite extends DisplayObjectContainer {
        private var m_graphics:Graphics;
        public function get graphics():Graphics {
            if (!m_graphics)
                m_graphics = Graphics.forOwner(this);
            return m_graphics;
        }
        public function Sprite() {
            super();
            constructChildren();
        }
        // Makes the objects of the children the symbol's first frame placed,
        // so that they exist when a subclass's constructor goes on.
        private native function constructChildren():void;
        // Dragging with the pointer (natives in SpriteDrag.cpp).
        public native function startDrag(lockCenter:Boolean = false, bounds:Rectangle = null):void;
        public native function stopDrag():void;
        public native function get dropTarget():DisplayObject;
        // Dragging with one finger of the touch-point mode, while it is down.
        public native function startTouchDrag(touchPointID:int, lockCenter:Boolean = false, bounds:Rectangle = null):void;
        public native function stopTouchDrag(touchPointID:int):void;
        public native function get buttonMode():Boolean;
        public native function set buttonMode(value:Boolean):void;
        public native function get useHandCursor():Boolean;
        public native function set useHandCursor(value:Boolean):void;
        public native function get hitArea():Sprite;
        public native function set hitArea(value:Sprite):void;
        // The sound transform of the stream sound the sprite's timeline
        // plays: defaults while there is none, and setting it then keeps
        // nothing (natives in SoundTransformNatives.cpp).
        public function get soundTransform():SoundTransform {
            return hasStreamSound() ? SimpleButton.soundTransformOf(streamSound) : new SoundTransform();
        }
        public function set soundTransform(value:SoundTransform):void {
            SimpleButton.keepSoundTransform(value, "soundTransform", setStreamSound);
        }
        private native function hasStreamSound():Boolean;
        private native function streamSound(part:int):int;
        private native function setStreamSound(volume:int, leftToLeft:int, rightToLeft:int, leftToRight:int,
                                                rightToRight:int):void;
    }
}
