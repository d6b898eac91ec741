package zl.transitions {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.TimerEvent;
    import zarvel.utils.Timer;
    import zarvel.utils.getTimer;

    // Changes one numeric property of an object from a start to an end
    // value over a duration (seconds or frames) along an easing curve, once
    // per frame (FPS NaN) or on a timer of FPS steps a second, and reports
    // its progress as TweenEvents. Its frame and timer registrations are
    // weak: whoever starts a tween keeps it until it ends.
    public class Tween extends EventDispatcher {
        protected static var _mc:MovieClip = new MovieClip();

        public var isPlaying:Boolean = false;
        public var obj:Object = null;
        public var prop:String = "";
        public var func:Function = function(t:Number, b:Number, c:Number, d:Number):Number {
            return c * t / d + b;
        };
        public var begin:Number = NaN;
        public var change:Number = NaN;
        public var useSeconds:Boolean = false;
        public var prevTime:Number = NaN;
        public var prevPos:Number = NaN;
        public var looping:Boolean = false;
        private var _duration:Number = NaN;
        private var _time:Number = NaN;
        private var _fps:Number = NaN;
        private var _position:Number = NaN;
        private var _startTime:Number = NaN;
        private var _timer:Timer = null;

        public function Tween(obj:Object = null, prop:String = "", func:Function = null, begin:Number = NaN,
                              finish:Number = NaN, duration:Number = NaN, useSeconds:Boolean = false) {
            super();
            if (arguments.length == 0)
                return;
            this.obj = obj;
            this.prop = prop;
            this.begin = begin;
            position = begin;
            this.duration = duration;
            this.useSeconds = useSeconds;
            if (func is Function)
                this.func = func;
            this.finish = finish;
            _timer = new Timer(100);
            start();
        }

        public function get time():Number {
            return _time;
        }

        public function set time(t:Number):void {
            prevTime = _time;
            if (t > duration) {
                if (looping) {
                    rewind(t - _duration);
                    update();
                    dispatchEvent(new TweenEvent(TweenEvent.MOTION_LOOP, _time, _position));
                } else {
                    if (useSeconds) {
                        _time = _duration;
                        update();
                    }
                    stop();
                    dispatchEvent(new TweenEvent(TweenEvent.MOTION_FINISH, _time, _position));
                }
            } else if (t < 0) {
                rewind();
                update();
            } else {
                _time = t;
                update();
            }
        }

        public function get duration():Number {
            return _duration;
        }

        public function set duration(d:Number):void {
            _duration = d <= 0 ? Infinity : d;
        }

        public function get FPS():Number {
            return _fps;
        }

        public function set FPS(fps:Number):void {
            var playing:Boolean = isPlaying;
            stopEnterFrame();
            _fps = fps;
            if (playing)
                startEnterFrame();
        }

        public function get position():Number {
            return getPosition(_time);
        }

        public function set position(p:Number):void {
            setPosition(p);
        }

        public function get finish():Number {
            return begin + change;
        }

        public function set finish(value:Number):void {
            change = value - begin;
        }

        public function getPosition(t:Number = NaN):Number {
            if (isNaN(t))
                t = _time;
            return func(t, begin, change, _duration);
        }

        public function setPosition(p:Number):void {
            prevPos = _position;
            if (prop != "") {
                _position = p;
                obj[prop] = p;
            }
            dispatchEvent(new TweenEvent(TweenEvent.MOTION_CHANGE, _time, _position));
        }

        public function continueTo(finish:Number, duration:Number):void {
            begin = position;
            this.finish = finish;
            if (!isNaN(duration))
                this.duration = duration;
            start();
        }

        public function yoyo():void {
            continueTo(begin, time);
        }

        protected function startEnterFrame():void {
            if (isNaN(_fps)) {
                _mc.addEventListener(Event.ENTER_FRAME, onEnterFrame, false, 0, true);
            } else {
                _timer.delay = 1000 / _fps;
                _timer.addEventListener(TimerEvent.TIMER, timerHandler, false, 0, true);
                _timer.start();
            }
            isPlaying = true;
        }

        protected function stopEnterFrame():void {
            if (isNaN(_fps))
                _mc.removeEventListener(Event.ENTER_FRAME, onEnterFrame);
            else
                _timer.stop();
            isPlaying = false;
        }

        public function start():void {
            rewind();
            startEnterFrame();
            dispatchEvent(new TweenEvent(TweenEvent.MOTION_START, _time, _position));
        }

        public function stop():void {
            stopEnterFrame();
            dispatchEvent(new TweenEvent(TweenEvent.MOTION_STOP, _time, _position));
        }

        public function resume():void {
            fixTime();
            startEnterFrame();
            dispatchEvent(new TweenEvent(TweenEvent.MOTION_RESUME, _time, _position));
        }

        public function rewind(t:Number = 0):void {
            _time = t;
            fixTime();
            update();
        }

        public function fforward():void {
            time = _duration;
            fixTime();
        }

        public function nextFrame():void {
            if (useSeconds)
                time = (getTimer() - _startTime) / 1000;
            else
                time = _time + 1;
        }

        protected function onEnterFrame(event:Event):void {
            nextFrame();
        }

        protected function timerHandler(event:TimerEvent):void {
            nextFrame();
            event.updateAfterEvent();
        }

        public function prevFrame():void {
            if (!useSeconds)
                time = _time - 1;
        }

        private function fixTime():void {
            if (useSeconds)
                _startTime = getTimer() - _time * 1000;
        }

        private function update():void {
            setPosition(getPosition(_time));
        }
    }
}
