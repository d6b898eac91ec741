// The Stage's script half: the runtime makes the one Stage of a display
// list; script refuses the setters that make no sense for it, and guards
// children and listeners with the stage owner's permission. Its own
// natives (frame rate, scale mode, sizes, focus, ...) belong to the
// display list core.
package zarvel.display {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.Event;
    import zarvel.events.StageVideoAvailabilityEvent;
    import zarvel.geom.Rectangle;
    import zarvel.geom.Transform;
    import zarvel.media.StageVideo;
    import zarvel.text.TextSnapshot;

    public class Stage extends DisplayObjectContainer {
        public static const kInvalidParamError:uint = 2004;

        public function Stage() { super(); }

        // SecurityError 2070 unless the calling content may reach the
        // content that owns the stage.
        private native function requireOwnerPermissions():void;

        // The stage sends "render" to its listeners before it is drawn next.
        public native function invalidate():void;

        private static function refuse():void { Error.throwError(IllegalOperationError, 2071); }

        public native function get frameRate():Number;
        public native function set frameRate(value:Number):void;
        public native function get quality():String;
        public native function set quality(value:String):void;
        public native function get scaleMode():String;
        public native function set scaleMode(value:String):void;
        public native function get align():String;
        public native function set align(value:String):void;
        public native function get stageWidth():int;
        public native function set stageWidth(value:int):void;
        public native function get stageHeight():int;
        public native function set stageHeight(value:int):void;
        public native function get showDefaultContextMenu():Boolean;
        public native function set showDefaultContextMenu(value:Boolean):void;
        // The object with keyboard focus (natives in InteractiveFocus.cpp).
        public native function get focus():InteractiveObject;
        public native function set focus(value:InteractiveObject):void;
        public native function isFocusInaccessible():Boolean;
        // Hands the stage over from a preloading root to the movie's main
        // class (natives in StagePreload.cpp).
        public native function preloadComplete(className:String):Boolean;
        public native function get stageFocusRect():Boolean;
        public native function set stageFocusRect(value:Boolean):void;
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get contentsScaleFactor():Number;
        public native function get browserZoomFactor():Number;
        public native function get displayState():String;
        public native function set displayState(value:String):void;
        public native function get fullScreenSourceRect():Rectangle;
        public native function set fullScreenSourceRect(value:Rectangle):void;
        public native function get fullScreenWidth():uint;
        public native function get fullScreenHeight():uint;
        public native function get allowsFullScreen():Boolean;
        public native function get allowsFullScreenInteractive():Boolean;
        public native function get wmodeGPU():Boolean;
        public native function get mouseLock():Boolean;
        public native function set mouseLock(value:Boolean):void;
        // The orientation of the stage's window (StageOrientation names).
        public native function get orientation():String;
        public native function get deviceOrientation():String;
        public native function get autoOrients():Boolean;
        public function set autoOrients(value:Boolean):void { setAutoOrients(value); }
        private native function setAutoOrients(value:Boolean):void;
        public static function get supportsOrientationChange():Boolean { return true; }
        public function get supportedOrientations():Vector.<String> {
            return Vector.<String>([StageOrientation.DEFAULT, StageOrientation.ROTATED_LEFT,
                                    StageOrientation.ROTATED_RIGHT, StageOrientation.UPSIDE_DOWN]);
        }
        // ArgumentError 2004 for anything but the four orientations (unknown
        // included).
        public function setOrientation(newOrientation:String):void {
            if (newOrientation != StageOrientation.DEFAULT && newOrientation != StageOrientation.ROTATED_LEFT &&
                newOrientation != StageOrientation.ROTATED_RIGHT && newOrientation != StageOrientation.UPSIDE_DOWN)
                Error.throwError(ArgumentError, kInvalidParamError);
            applyOrientation(newOrientation);
        }
        private native function applyOrientation(value:String):void;
        // ArgumentError 2004 for anything but portrait, landscape and any.
        public function setAspectRatio(newAspectRatio:String):void {
            if (newAspectRatio != StageAspectRatio.PORTRAIT && newAspectRatio != StageAspectRatio.LANDSCAPE &&
                newAspectRatio != StageAspectRatio.ANY)
                Error.throwError(ArgumentError, kInvalidParamError);
            applyAspectRatio(newAspectRatio);
        }
        private native function applyAspectRatio(value:String):void;
        // Focus for an object, entered from the given side (FocusDirection
        // names, compared exactly).
        public function assignFocus(objectToFocus:InteractiveObject, direction:String):void {
            if (direction != FocusDirection.TOP && direction != FocusDirection.BOTTOM &&
                direction != FocusDirection.NONE)
                Error.throwError(ArgumentError, kInvalidParamError);
            applyFocus(objectToFocus, direction);
        }
        private native function applyFocus(objectToFocus:InteractiveObject, direction:String):void;
        // The application's window when this is the stage it shows, else
        // null.
        public native function get nativeWindow():NativeWindow;
        // Script cannot reach the Stage class through the stage.
        public function get constructor():* { return null; }
        public function set constructor(value:*):void {}
        public native function get vsyncEnabled():Boolean;
        public native function set vsyncEnabled(value:Boolean):void;

        // Colour correction is not offered.
        public function get colorCorrection():String { return null; }
        public function set colorCorrection(value:String):void {}
        public function get colorCorrectionSupport():String { return ColorCorrectionSupport.UNSUPPORTED; }
        // The description of the display's graphics context is given only to
        // content from domains the player trusts, and it trusts none.
        public function get displayContextInfo():String { return null; }
        // The area the soft keyboard covers: none on this platform.
        public function get softKeyboardRect():Rectangle { return new Rectangle(0, 0, 0, 0); }

        // SecurityError 2047 (naming api) unless the caller may reach the
        // child's content.
        private native function requireChildAccess(child:DisplayObject, api:String):void;

        override public function removeChildAt(index:int):DisplayObject {
            var child:DisplayObject = super.getChildAt(index);
            if (child == null)
                return null;
            requireChildAccess(child, "Stage.removeChildAt");
            return super.removeChildAt(index);
        }

        // Both children are checked before anything moves.
        override public function swapChildrenAt(index1:int, index2:int):void {
            var first:DisplayObject = super.getChildAt(index1);
            if (first == null)
                return;
            requireChildAccess(first, "Stage.swapChildrenAt");
            var second:DisplayObject = super.getChildAt(index2);
            if (second != null)
                requireChildAccess(second, "Stage.swapChildrenAt");
            super.swapChildrenAt(index1, index2);
        }

        override public function set name(value:String):void { refuse(); }
        override public function set mask(value:DisplayObject):void { refuse(); }
        override public function set visible(value:Boolean):void { refuse(); }
        override public function set x(value:Number):void { refuse(); }
        override public function set y(value:Number):void { refuse(); }
        override public function set scaleX(value:Number):void { refuse(); }
        override public function set scaleY(value:Number):void { refuse(); }
        override public function set rotation(value:Number):void { refuse(); }
        override public function set alpha(value:Number):void { refuse(); }
        override public function set cacheAsBitmap(value:Boolean):void { refuse(); }
        override public function set blendMode(value:String):void { refuse(); }
        override public function set scale9Grid(value:Rectangle):void { refuse(); }
        override public function set width(value:Number):void { refuse(); }
        override public function set height(value:Number):void { refuse(); }
        override public function set z(value:Number):void { refuse(); }
        override public function set scaleZ(value:Number):void { refuse(); }
        override public function set rotationX(value:Number):void { refuse(); }
        override public function set rotationY(value:Number):void { refuse(); }
        override public function set rotationZ(value:Number):void { refuse(); }
        override public function set opaqueBackground(value:Object):void { refuse(); }
        override public function set scrollRect(value:Rectangle):void { refuse(); }
        override public function set filters(value:Array):void { refuse(); }
        override public function set transform(value:Transform):void { refuse(); }
        override public function set accessibilityProperties(value:Object):void { refuse(); }
        override public function set tabEnabled(value:Boolean):void { refuse(); }
        override public function set tabIndex(value:int):void { refuse(); }
        override public function set focusRect(value:Object):void { refuse(); }
        override public function set mouseEnabled(value:Boolean):void { refuse(); }
        override public function set accessibilityImplementation(value:Object):void { refuse(); }
        override public function set contextMenu(value:NativeMenu):void { refuse(); }
        override public function get textSnapshot():TextSnapshot {
            refuse();
            return null;
        }

        override public function get width():Number {
            requireOwnerPermissions();
            return super.width;
        }
        override public function get height():Number {
            requireOwnerPermissions();
            return super.height;
        }
        override public function get numChildren():int {
            requireOwnerPermissions();
            return super.numChildren;
        }
        override public function addChild(child:DisplayObject):DisplayObject {
            requireOwnerPermissions();
            return super.addChild(child);
        }
        override public function addChildAt(child:DisplayObject, index:int):DisplayObject {
            requireOwnerPermissions();
            return super.addChildAt(child, index);
        }
        override public function setChildIndex(child:DisplayObject, index:int):void {
            requireOwnerPermissions();
            super.setChildIndex(child, index);
        }
        override public function get mouseChildren():Boolean {
            requireOwnerPermissions();
            return super.mouseChildren;
        }
        override public function set mouseChildren(value:Boolean):void {
            requireOwnerPermissions();
            super.mouseChildren = value;
        }
        override public function get tabChildren():Boolean {
            requireOwnerPermissions();
            return super.tabChildren;
        }
        override public function set tabChildren(value:Boolean):void {
            requireOwnerPermissions();
            super.tabChildren = value;
        }
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            requireOwnerPermissions();
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            if (type == StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY)
                stageVideoListenerAdded();
        }

        // ---- stage video ----
        // One StageVideo per video plane the display offers, made again
        // (the old ones released) when that number changes.
        private var m_stageVideos:Vector.<StageVideo> = null;
        private var m_stageVideoPending:Boolean = false;

        public function get stageVideos():Vector.<StageVideo> {
            requireOwnerPermissions();
            var count:int = stageVideoPlaneCount();
            if (m_stageVideos == null || m_stageVideos.length != count) {
                if (m_stageVideos != null)
                    for (var old:int = 0; old < m_stageVideos.length; old++)
                        releaseStageVideo(m_stageVideos[old]);
                var list:Vector.<StageVideo> = new Vector.<StageVideo>();
                for (var i:int = 0; i < count; i++) {
                    var video:StageVideo = new StageVideo();
                    bindStageVideo(video, i);
                    list.push(video);
                }
                m_stageVideos = list;
            }
            return m_stageVideos;
        }

        // A new availability listener hears the current availability on the
        // next frame.
        private function stageVideoListenerAdded():void {
            stageVideos;
            if (m_stageVideoPending)
                return;
            m_stageVideoPending = true;
            super.addEventListener(Event.ENTER_FRAME, sendStageVideoAvailability);
        }

        private function sendStageVideoAvailability(event:Event):void {
            super.removeEventListener(Event.ENTER_FRAME, sendStageVideoAvailability);
            m_stageVideoPending = false;
            var available:Boolean = stageVideoPlaneCount() > 0;
            var version:int = rootSwfVersion();
            var reason:String = version >= 20 ? (available ? "noError" : "userDisabled") : null;
            var driver:String = version >= 26 ? (available ? stageVideoDriverName() : "unknown") : null;
            super.dispatchEvent(new StageVideoAvailabilityEvent(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY,
                                                                false, false, available ? "available" : "unavailable",
                                                                reason, driver));
        }

        private native function stageVideoPlaneCount():int;
        private native function stageVideoDriverName():String;

        // ---- Stage3D ----
        // The stage's one Stage3D, made when the list is first read; its
        // requests are served at the stage's frames.
        private var m_stage3Ds:Vector.<Stage3D> = null;

        public function get stage3Ds():Vector.<Stage3D> {
            requireOwnerPermissions();
            if (m_stage3Ds == null) {
                m_stage3Ds = new Vector.<Stage3D>();
                m_stage3Ds.push(Stage3D.make());
                super.addEventListener(Event.ENTER_FRAME, serveStage3Ds);
            }
            return m_stage3Ds;
        }

        private function serveStage3Ds(event:Event):void {
            for (var i:int = 0; i < m_stage3Ds.length; i++)
                m_stage3Ds[i].serviceContextRequest();
        }
        private native function rootSwfVersion():int;
        private native function bindStageVideo(video:StageVideo, index:int):void;
        private native function releaseStageVideo(video:StageVideo):void;
        override public function dispatchEvent(event:Event):Boolean {
            requireOwnerPermissions();
            return super.dispatchEvent(event);
        }
        override public function hasEventListener(type:String):Boolean {
            requireOwnerPermissions();
            return super.hasEventListener(type);
        }
        override public function willTrigger(type:String):Boolean {
            requireOwnerPermissions();
            return super.willTrigger(type);
        }
    }

    public final class FocusDirection {
        public static const TOP:String = "top";
        public static const BOTTOM:String = "bottom";
        public static const NONE:String = "none";
    }

    public final class StageAlign {
        public static const TOP:String = "T";
        public static const LEFT:String = "L";
        public static const BOTTOM:String = "B";
        public static const RIGHT:String = "R";
        public static const TOP_LEFT:String = "TL";
        public static const TOP_RIGHT:String = "TR";
        public static const BOTTOM_LEFT:String = "BL";
        public static const BOTTOM_RIGHT:String = "BR";
    }

    public final class StageAspectRatio {
        public static const PORTRAIT:String = "portrait";
        public static const LANDSCAPE:String = "landscape";
        public static const ANY:String = "any";
    }

    public final class StageOrientation {
        public static const DEFAULT:String = "default";
        public static const ROTATED_RIGHT:String = "rotatedRight";
        public static const ROTATED_LEFT:String = "rotatedLeft";
        public static const UPSIDE_DOWN:String = "upsideDown";
        public static const UNKNOWN:String = "unknown";
    }

    public final class StageQuality {
        public static const LOW:String = "low";
        public static const MEDIUM:String = "medium";
        public static const HIGH:String = "high";
        public static const BEST:String = "best";
        public static const HIGH_8X8:String = "8x8";
        public static const HIGH_8X8_LINEAR:String = "8x8linear";
        public static const HIGH_16X16:String = "16x16";
        public static const HIGH_16X16_LINEAR:String = "16x16linear";
    }

    public final class StageScaleMode {
        public static const SHOW_ALL:String = "showAll";
        public static const EXACT_FIT:String = "exactFit";
        public static const NO_BORDER:String = "noBorder";
        public static const NO_SCALE:String = "noScale";
    }

    public final class StageDisplayState {
        public static const FULL_SCREEN:String = "fullScreen";
        public static const FULL_SCREEN_INTERACTIVE:String = "fullScreenInteractive";
        public static const NORMAL:String = "normal";
    }

    public final class ColorCorrection {
        public static const DEFAULT:String = "default";
        public static const ON:String = "on";
        public static const OFF:String = "off";
    }

    public final class ColorCorrectionSupport {
        public static const UNSUPPORTED:String = "unsupported";
        public static const DEFAULT_ON:String = "defaultOn";
        public static const DEFAULT_OFF:String = "defaultOff";
    }

    public final class SWFVersion {
        public static const ZARVEL1:uint = 1;
        public static const ZARVEL2:uint = 2;
        public static const ZARVEL3:uint = 3;
        public static const ZARVEL4:uint = 4;
        public static const ZARVEL5:uint = 5;
        public static const ZARVEL6:uint = 6;
        public static const ZARVEL7:uint = 7;
        public static const ZARVEL8:uint = 8;
        public static const ZARVEL9:uint = 9;
        public static const ZARVEL10:uint = 10;
        public static const ZARVEL11:uint = 11;
        public static const ZARVEL12:uint = 12;
    }

    public final class ActionScriptVersion {
        public static const ACTIONSCRIPT2:uint = 2;
        public static const ACTIONSCRIPT3:uint = 3;
    }
}
