package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.GesturePhase;
    import zarvel.events.MouseEvent;
    import zarvel.events.TouchEvent;
    import zarvel.events.TransformGestureEvent;
    import zarvel.geom.Matrix;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.ui.Multitouch;
    import zarvel.ui.MultitouchInputMode;
    import zl.motion.MatrixTransformer;

    // Pinch zoom and drag of the current screen's `content`. It draws
    // nothing; its listeners sit on the content. Touch points while nothing
    // happens, gestures from the first touch until the pinch or the drag
    // ends. The scale stays within 1 and 1.7, and the point under the first
    // touch stays under it: both points are taken from the touch's stage
    // position, in the content's own and in its screen's coordinates (the
    // space the content's matrix maps into).
    public class ZoomerClass extends MovieClip {
        internal var mat:Matrix = null;
        internal var internalPoint:Point = null;
        internal var externalPoint:Point = null;
        internal var dragbounds:Rectangle = null;

        Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;

        public function ZoomerClass() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onStage);
        }

        private function screen():MovieClip {
            return parent ? MovieClip(MovieClip(parent).getChildAt(0)) : null;
        }

        internal function onStage(event:Event):void {
            // A drag or pinch left unfinished on the screen before must not
            // keep the gesture mode, which would hold back touch events.
            Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
            screen().content.addEventListener(TouchEvent.TOUCH_BEGIN, onTouchBegin);
        }

        internal function onTouchBegin(event:TouchEvent):void {
            var view:MovieClip = screen();
            if (!view)
                return;
            var content:MovieClip = view.content;
            content.removeEventListener(TouchEvent.TOUCH_BEGIN, onTouchBegin);
            content.addEventListener(MouseEvent.MOUSE_DOWN, startdrag);
            content.addEventListener(MouseEvent.MOUSE_UP, stopdrag);
            stage.frameRate = 30;
            mat = content.transform.matrix;
            var touched:Point = new Point(event.stageX, event.stageY);
            internalPoint = content.globalToLocal(touched);
            externalPoint = view.globalToLocal(touched);
            Multitouch.inputMode = MultitouchInputMode.GESTURE;
            content.addEventListener(TransformGestureEvent.GESTURE_ZOOM, onZoom);
        }

        internal function onZoom(event:TransformGestureEvent):void {
            var view:MovieClip = screen();
            if (!view)
                return;
            var content:MovieClip = view.content;
            content.scaleX = content.scaleX * event.scaleX;
            content.scaleY = content.scaleY * event.scaleY;
            if (content.scaleX < 1) {
                content.scaleX = 1;
                content.scaleY = 1;
            }
            if (content.scaleY > 1.7) {
                content.scaleX = 1.7;
                content.scaleY = 1.7;
            }
            mat = content.transform.matrix;
            MatrixTransformer.matchInternalPointWithExternal(mat, internalPoint, externalPoint);
            content.transform.matrix = mat;
            if (event.phase == GesturePhase.END) {
                content.removeEventListener(TransformGestureEvent.GESTURE_ZOOM, onZoom);
                Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
                content.addEventListener(TouchEvent.TOUCH_BEGIN, onTouchBegin);
            }
        }

        // The release may come over the map or the navigation bar, above
        // the content: the stage hears it wherever it is.
        internal function startdrag(event:MouseEvent):void {
            var view:MovieClip = screen();
            if (!view)
                return;
            view.cacheAsBitmap = true;
            view.content.startDrag(false, dragbounds);
            stage.addEventListener(MouseEvent.MOUSE_UP, stopdrag);
        }

        internal function stopdrag(event:MouseEvent):void {
            if (stage)
                stage.removeEventListener(MouseEvent.MOUSE_UP, stopdrag);
            var view:MovieClip = screen();
            if (!view)
                return;
            view.content.stopDrag();
            view.cacheAsBitmap = false;
            Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
            view.content.addEventListener(TouchEvent.TOUCH_BEGIN, onTouchBegin);
        }
    }
}
