// Stage3D: the stage's one Stage3D (Stage.stage3Ds) through which content
// requests a Context3D. A request is stored; the stage serves it at its
// next frame (serviceContextRequest): the device is made there and announced with
// "context3DCreate", or an "error" event with 3702 says none could be.
package zarvel.display {
    import zarvel.display3D.Context3D;
    import zarvel.events.ErrorEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;

    public class Stage3D extends EventDispatcher {
        private static var s_making:Boolean = false;
        private static const kRenderModes:Object = {auto: 0, software: 1, opengl: 2, directx9: 3, directx10: 6,
                                                    opengles2: 4, empty: 23};
        private static const kProfiles:Object = {baselineConstrained: 0, baseline: 1, baselineExtended: 2,
                                                 standardConstrained: 3, standard: 4, standardExtended: 5,
                                                 enhanced: 6};

        private var m_context:Context3D = null;
        private var m_requestPending:Boolean = false;
        private var m_renderMode:int = 0;
        private var m_profile:int = 1;
        private var m_acceptedProfiles:uint = 0;
        private var m_x:Number = 0;
        private var m_y:Number = 0;
        private var m_visible:Boolean = true;

        public function Stage3D() {
            if (!s_making)
                Error.throwError(ArgumentError, 2012, "Stage3D");
            super(null);
        }

        // The stage's own: made once, when its list is first read.
        internal static function make():Stage3D {
            s_making = true;
            var made:Stage3D = new Stage3D();
            s_making = false;
            return made;
        }

        internal static function codeOf(table:Object, name:String, parameter:String):int {
            if (name == null)
                Error.throwError(TypeError, 2007, parameter);
            if (!table.hasOwnProperty(name))
                Error.throwError(ArgumentError, 2008, parameter);
            return table[name];
        }

        public function get context3D():Context3D { return m_context; }

        public function requestContext3D(context3DRenderMode:String = "auto", profile:String = "baseline"):void {
            if (!hasEventListener(Event.CONTEXT3D_CREATE))
                Error.throwError(ArgumentError, 3688);
            var mode:int = codeOf(kRenderModes, context3DRenderMode, "renderMode");
            var code:int = profile == null ? 1 : codeOf(kProfiles, profile, "profile");
            if (m_requestPending) {
                if (mode != m_renderMode || code != m_profile)
                    Error.throwError(ArgumentError, 3685);
            } else {
                m_renderMode = mode;
                m_profile = code;
                m_requestPending = true;
                dropContext();
            }
            m_acceptedProfiles = 0;
            Context3D.captureRequest(mode, code);
        }

        public function requestContext3DMatchingProfiles(profiles:Vector.<String>):void {
            m_renderMode = 0;
            m_profile = -1;
            if (m_requestPending)
                Error.throwError(ArgumentError, 3685);
            if (!hasEventListener(Event.CONTEXT3D_CREATE))
                Error.throwError(ArgumentError, 3688);
            if (profiles == null)
                Error.throwError(ArgumentError, 1508, "profiles");
            var mask:uint = 0;
            for (var i:int = 0; i < profiles.length; i++)
                mask |= uint(1) << codeOf(kProfiles, profiles[i], "profile");
            if (mask == 0)
                Error.throwError(ArgumentError, 2008, "profiles");
            m_acceptedProfiles = mask;
            m_requestPending = true;
            dropContext();
        }

        private function dropContext():void {
            if (m_context != null) {
                var old:Context3D = m_context;
                m_context = null;
                old.disposeFromStage();
            }
        }

        // The stage's frame: a pending request is served.
        internal function serviceContextRequest():void {
            if (m_context != null)
                m_context.pollAsyncUploads();
            if (!m_requestPending)
                return;
            m_requestPending = false;
            var made:Context3D = Context3D.makeForStage3D(this, m_renderMode, m_profile, m_acceptedProfiles);
            if (made == null) {
                dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, Context3D.messageOf(3702), 3702));
                return;
            }
            m_context = made;
            dispatchEvent(new Event(Event.CONTEXT3D_CREATE));
        }

        // The context was disposed by script: with a listener, a new one
        // follows at a later frame.
        public function onContextDisposed(recreate:Boolean):void {
            m_context = null;
            if (recreate && hasEventListener(Event.CONTEXT3D_CREATE))
                m_requestPending = true;
        }

        public function get x():Number { return m_x; }
        public function set x(value:Number):void { m_x = checkedPosition(value); }
        public function get y():Number { return m_y; }
        public function set y(value:Number):void { m_y = checkedPosition(value); }
        public function get visible():Boolean { return m_visible; }
        public function set visible(value:Boolean):void { m_visible = value; }

        private static function checkedPosition(value:Number):Number {
            if (isNaN(value) || value > 8191 || value < -8192)
                Error.throwError(ArgumentError, 2006);
            return value;
        }
    }
}
