// The tuvo.media graph: elements that declare the formats they take and
// make, a pipeline that connects its first element (a source) to the rest
// format by format, and the buffers that pass between them. Each element
// placed in a pipeline has a worker thread (TuvoMediaElementObject.cpp) that
// notices connection changes and arriving input; what it finds is
// dispatched here on the player's tick, one pass over every pipeline a
// frame. Connections, queues and events live on the main thread; the
// worker sees only the native summary the notes below keep up to date.
package tuvo.media {
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.StatusEvent;
    import zarvel.filesystem.File;
    import zarvel.media.StageVideo;
    import zarvel.display.BitmapData;
    import zarvel.utils.ByteArray;
    import zarvel.utils.Dictionary;
    import zarvel.utils.IDataInput;

    public final class States {
        public static const INVALID:int = 0;
        public static const READY:int = 1;
        public static const PROCESSING:int = 2;
        public static const PAUSED:int = 16;
        public static const PLAYING:int = 32;
        public static const SEEKING:int = 48;
    }

    // The unit that flows between elements: a format name, a text payload
    // (a URL for "raw/url") and the data a factory wrapped: a byte array
    // (not copied), a bitmap with its width and height among the
    // properties, or the raw bytes of a symbol of the movie (natives in
    // MediaBufferNatives.cpp).
    [native(cls="TuvoMediaBufferClass", instance="TuvoMediaBufferObject", methods="auto")]
    public class MediaBuffer {
        private var _format:String;
        private var _stringFormat:String;
        public var timestamp:uint;

        public function MediaBuffer(format:String = null, stringData:String = null) {
            _format = format;
            _stringFormat = stringData;
        }

        public static native function createFromByteArray(bytes:ByteArray):MediaBuffer;
        public static native function createFromBitmapData(bitmap:BitmapData):MediaBuffer;
        // Null for a class that no symbol of the movie is bound to.
        public static native function createFromResource(cls:Class):MediaBuffer;

        public function get format():String { return _format; }
        public function get stringData():String { return _stringFormat; }
        // The byte array; a buffer without one answers an empty array of
        // its own, the same one every time.
        public native function get data():IDataInput;
        public native function get properties():Dictionary;
        // The buffer's data is the collector's: nothing to let go of.
        public native function dispose():void;
        // The bytes the elements' queues count: the byte array's or the
        // symbol's.
        internal native function get dataLength():uint;
    }

    [native(cls="TuvoMediaElementClass", instance="TuvoMediaElementObject", methods="auto")]
    public class MediaElement extends EventDispatcher {
        public static const SOURCE:int = 1;
        public static const SINK:int = 2;
        public static const DEMUX:int = 3;
        public static const DECODE:int = 4;
        public static const MIXER:int = 5;
        public static const TRANSFORM:int = 6;

        public static const STATE_CHANGE:String = "stateChange";
        public static const CONNECTION_CHANGE:String = "connectionChange";
        public static const INPUT_AVAILABLE:String = "inputAvailable";
        public static const BUFFERS_FULL:String = "buffersFull";
        public static const BUFFERS_EMPTY:String = "buffersEmpty";
        public static const BUFFERS_AVAILABLE:String = "buffersAvailable";

        // Worker bits: what the worker is told when it wakes.
        internal static const INPUTS_CHANGED:uint = 2;
        internal static const OUTPUTS_CHANGED:uint = 4;
        // Event bits the worker raises, taken on the tick.
        private static const STATE_CHANGED:uint = 1;
        private static const CONNECTIONS_CHANGED:uint = 2;
        private static const INPUT_ARRIVED:uint = 4;
        private static const PROCESS_DUE:uint = 8;

        public var maxBufferCount:uint = 0;
        public var maxBufferSize:uint = 0;

        private var m_category:uint;
        private var m_inputTypes:Vector.<String> = new Vector.<String>();
        private var m_outputTypes:Vector.<String> = new Vector.<String>();
        // Parallel to the types: the elements connected for each format.
        private var m_inputConnections:Vector.<Vector.<MediaElement>> = new Vector.<Vector.<MediaElement>>();
        private var m_outputConnections:Vector.<Vector.<MediaElement>> = new Vector.<Vector.<MediaElement>>();
        // Buffers delivered here, oldest first; buffers made here that
        // could not be handed on.
        private var m_inputQueue:Vector.<MediaBuffer> = new Vector.<MediaBuffer>();
        private var m_pendingOutput:Vector.<MediaBuffer> = new Vector.<MediaBuffer>();
        private var m_pipeline:Pipeline = null;

        public function MediaElement(category:uint = 0) {
            super();
            m_category = category;
        }

        public function get category():uint { return m_category; }
        public function get pipeline():Pipeline { return m_pipeline; }
        public native function get state():uint;
        public native function set state(value:uint):void;
        public function get inputTypes():Vector.<String> { return m_inputTypes; }
        public function get outputTypes():Vector.<String> { return m_outputTypes; }

        public function addInputType(format:String):void { _addInputType(format); }
        public function addOutputType(format:String):void { _addOutputType(format); }

        public function canAcceptInput(format:String):Boolean {
            if (format == null)
                throw new ArgumentError("canAcceptInput: format argument must not be null");
            return m_inputTypes.indexOf(format) >= 0;
        }

        public function canProduceOutput(format:String):Boolean {
            if (format == null)
                throw new ArgumentError("canProduceOutput: format argument must not be null");
            return m_outputTypes.indexOf(format) >= 0;
        }

        public function getInputBuffer():MediaBuffer { return _getInputBuffer(); }
        public function setOutputBuffer(buffer:MediaBuffer):Boolean { return _setOutputBuffer(buffer); }
        public function get bufferCount():uint { return getBufferCount(); }
        public function get bufferSize():uint { return getBufferSize(); }

        // Whether some output of the format (any format for null) has a
        // connected element.
        public function hasOutputConnection(format:String = null):Boolean {
            return anyConnected(m_outputTypes, m_outputConnections, format);
        }

        private function _addInputType(format:String):void {
            if (format == null)
                Error.throwError(ArgumentError, 1507, "format");
            m_inputTypes.push(format);
            m_inputConnections.push(new Vector.<MediaElement>());
        }

        private function _addOutputType(format:String):void {
            if (format == null)
                Error.throwError(ArgumentError, 1507, "format");
            m_outputTypes.push(format);
            m_outputConnections.push(new Vector.<MediaElement>());
        }

        private function _getInputBuffer():MediaBuffer {
            if (m_inputQueue.length == 0)
                return null;
            var oldest:MediaBuffer = m_inputQueue.shift();
            noteQueued(m_inputQueue.length, false);
            return oldest;
        }

        private function _setOutputBuffer(buffer:MediaBuffer):Boolean {
            if (buffer == null)
                return false;
            // Once one waits, every later buffer waits behind it.
            if (m_pendingOutput.length > 0) {
                m_pendingOutput.push(buffer);
                return true;
            }
            var consumers:Vector.<MediaElement> = consumersOf(buffer.format);
            // The pipeline attaches no consumers of its own, so looking
            // again finds what the first look found.
            if (consumers != null && consumers.length > 0) {
                var length:uint = buffer.dataLength;
                for (var i:int = 0; i < consumers.length; ++i) {
                    if (!consumers[i].acceptsBufferOfLength(length)) {
                        m_pendingOutput.push(buffer);
                        return true;
                    }
                }
                var taking:Vector.<MediaElement> = consumers.slice();
                for (var j:int = 0; j < taking.length; ++j)
                    taking[j].deliverInput(buffer, this);
                return true;
            }
            // An output without consumers drops it; a format no output
            // names keeps it.
            if (m_outputTypes.indexOf(buffer.format) < 0)
                m_pendingOutput.push(buffer);
            return true;
        }

        private function getBufferCount():uint { return 0; }
        private function getBufferSize():uint { return 0; }

        private function consumersOf(format:String):Vector.<MediaElement> {
            var at:int = m_outputTypes.lastIndexOf(format);
            return at >= 0 ? m_outputConnections[at] : null;
        }

        private static function anyConnected(types:Vector.<String>, connections:Vector.<Vector.<MediaElement>>,
                                              format:String):Boolean {
            for (var i:int = 0; i < types.length; ++i)
                if ((format == null || types[i] == format) && connections[i].length > 0)
                    return true;
            return false;
        }

        // ---- the graph's operations (package only) ----

        internal function acceptsBufferOfLength(length:uint):Boolean { return true; }

        internal function deliverInput(buffer:MediaBuffer, producer:MediaElement):Boolean {
            m_inputQueue.push(buffer);
            noteQueued(m_inputQueue.length, true);
            return true;
        }

        // The oldest delivered buffer, left in the queue.
        internal function peekInputBuffer():MediaBuffer {
            return m_inputQueue.length > 0 ? m_inputQueue[0] : null;
        }

        // Runs on the tick after the worker saw input waiting.
        internal function process():void {}

        // Adds or removes `element` in the connections of one format (by
        // its index among the input or output types) and tells the worker.
        internal function changeConnection(input:Boolean, index:int, element:MediaElement, add:Boolean):void {
            var list:Vector.<MediaElement> = input ? m_inputConnections[index] : m_outputConnections[index];
            if (add) {
                if (list.lastIndexOf(element) >= 0)
                    return;
                list.push(element);
            } else {
                for (var i:int = list.length - 1; i >= 0; --i)
                    if (list[i] == element)
                        list.splice(i, 1);
            }
            noteConnections(input ? INPUTS_CHANGED : OUTPUTS_CHANGED);
        }

        private function noteConnections(bit:uint):void {
            noteWorker(bit, anyConnected(m_inputTypes, m_inputConnections, null), hasOutputConnection("raw/url"));
        }

        // Placed in a pipeline: the worker starts, named after the class.
        internal function place(owner:Pipeline):void {
            m_pipeline = owner;
            var name:String = String(this).replace(/^\[object (.*)\]$/, "$1");
            startWorker(name);
        }

        internal function disconnectAll():void {
            stopWorker();
            var i:int, j:int, other:MediaElement;
            for (i = 0; i < m_inputTypes.length; ++i)
                for each (other in m_inputConnections[i].slice())
                    other.forget(this, false);
            for (i = 0; i < m_outputTypes.length; ++i)
                for each (other in m_outputConnections[i].slice())
                    other.forget(this, true);
            m_inputTypes.length = 0;
            m_outputTypes.length = 0;
            m_inputConnections.length = 0;
            m_outputConnections.length = 0;
            m_inputQueue.length = 0;
            m_pendingOutput.length = 0;
            noteQueued(0, false);
            m_pipeline = null;
        }

        // `element` went: it leaves every list of this side.
        private function forget(element:MediaElement, input:Boolean):void {
            var types:Vector.<String> = input ? m_inputTypes : m_outputTypes;
            for (var i:int = 0; i < types.length; ++i)
                changeConnection(input, i, element, false);
        }

        // On the pipeline's tick: what the worker raised since the last.
        internal function dispatchPendingEvents():void {
            var bits:uint = takeEventBits();
            if (bits & CONNECTIONS_CHANGED)
                dispatchEvent(new Event(CONNECTION_CHANGE));
            if (bits & STATE_CHANGED)
                dispatchEvent(new Event(STATE_CHANGE));
            if (bits & INPUT_ARRIVED) {
                var made:Array = takeProduced();
                for (var i:int = 0; i + 1 < made.length; i += 2)
                    _setOutputBuffer(new MediaBuffer(made[i], made[i + 1]));
                dispatchEvent(new Event(INPUT_AVAILABLE));
            }
            if (bits & PROCESS_DUE)
                process();
        }

        // What the platform side reported for the pipeline's status events.
        internal native function takePlatformBits():uint;
        internal native function stopWorker():void;
        private native function startWorker(name:String):void;
        private native function noteWorker(bit:uint, hasInput:Boolean, urlConsumer:Boolean):void;
        private native function noteQueued(count:uint, arrived:Boolean):void;
        private native function takeEventBits():uint;
        // The state the events dispatched so far tell of.
        internal native function reportedState():uint;
        private native function takeProduced():Array;
    }

    public class Pipeline extends EventDispatcher {
        public static const TICK:String = "tick";

        private static var s_pipelines:Vector.<Pipeline> = null;
        // What the player calls every frame (held here as long as it does).
        private static var s_tick:Function = null;

        private var m_elements:Vector.<MediaElement> = new Vector.<MediaElement>();
        private var m_readyState:int = States.INVALID;
        private var m_readyTarget:int = States.INVALID;
        private var m_playState:int = States.INVALID;
        private var m_playTarget:int = States.INVALID;

        // The platform's pipeline is made and initialised with the object;
        // here it always is.
        public function Pipeline() { super(); }

        public static function createPipeline(... elements):Pipeline {
            if (s_pipelines == null) {
                s_pipelines = new Vector.<Pipeline>();
                s_tick = tickAll;
                startTicking(s_tick);
            }
            var made:Pipeline = new Pipeline();
            s_pipelines.push(made);
            made.m_elements.length = elements.length;
            for (var i:int = 0; i < elements.length; ++i) {
                var element:MediaElement = elements[i] as MediaElement;
                if (element == null)
                    Error.throwError(ArgumentError, 2005, i, "MediaElement");
                made.m_elements[i] = element;
                element.place(made);
            }
            made.connect();
            return made;
        }

        public function get elementCount():uint { return m_elements.length; }
        public function elementAt(index:uint):MediaElement { return index < m_elements.length ? m_elements[index] : null; }
        public function get readyState():int { return m_readyState; }
        public function get playState():int { return m_playState; }

        public function insertElement(element:MediaElement):void {}

        public function removeElement(element:MediaElement):void {
            var at:int = m_elements.indexOf(element);
            if (at >= 0)
                m_elements.splice(at, 1);
            if (element != null)
                element.disconnectAll();
        }

        // The platform prepares at once: ready from the next tick on, once
        // every element is.
        public function prepare():void { m_readyTarget = States.READY; }

        // This platform's pipeline neither plays nor pauses.
        public function play():void {
            if (m_readyState != States.READY && m_readyState != States.PROCESSING)
                throw new Error("Cannot call 'play' on an pipeline that's not in a 'ready' or 'processing' state", 5000);
        }

        public function pause():void {
            if (m_readyState != States.PROCESSING)
                throw new Error("Cannot call 'pause' on an pipeline that's not in a 'processing' state", 5000);
        }

        public function seek(position:uint):Boolean { return false; }
        public function flush():Boolean { return false; }

        public function dispose():void {
            var element:MediaElement;
            for each (element in m_elements)
                element.stopWorker();
            for each (element in m_elements.slice())
                element.disconnectAll();
            m_elements.length = 0;
        }

        private function connect():void {
            if (m_elements.length == 0)
                return;
            var first:MediaElement = m_elements[0];
            if (first.category != MediaElement.SOURCE)
                throw new Error("First element in a pipeline must be a SOURC category", 5000);
            var pairs:int = 0;
            var all:Boolean = true;
            var types:Vector.<String> = first.outputTypes;
            for (var i:int = 1; i < m_elements.length; ++i) {
                var element:MediaElement = m_elements[i];
                var joined:Boolean = false;
                for (var k:int = 0; k < types.length; ++k) {
                    var format:String = types[k];
                    if (!element.canAcceptInput(format))
                        continue;
                    first.changeConnection(false, k, element, true);
                    var at:int = element.inputTypes.lastIndexOf(format);
                    if (at >= 0)
                        element.changeConnection(true, at, first, true);
                    joined = true;
                }
                if (joined)
                    ++pairs;
                else
                    all = false;
            }
            if (pairs > 0 && all)
                prepare();
            else
                m_readyTarget = States.INVALID;
        }

        private static function tickAll():void {
            for each (var p:Pipeline in s_pipelines.slice())
                p.tick();
        }

        private function tick():void {
            dispatchEvent(new Event(TICK));
            var element:MediaElement;
            for each (element in m_elements.slice())
                element.dispatchPendingEvents();
            var changed:Boolean = false;
            if (m_readyState != m_readyTarget) {
                var ready:Boolean = true;
                for each (element in m_elements)
                    if (element.reportedState() == 0)
                        ready = false;
                if (ready) {
                    m_readyState = m_readyTarget;
                    changed = true;
                }
            }
            if (m_playState != m_playTarget) {
                m_playState = m_playTarget;
                changed = true;
            }
            if (changed)
                dispatchEvent(new Event(MediaElement.STATE_CHANGE));
            var bits:uint = 0;
            for each (element in m_elements)
                bits |= element.takePlatformBits();
            if (bits & 2)
                dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "tuvo.media.no_audio", "error"));
            if (bits & 4)
                dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "tuvo.media.no_video", "error"));
            if (bits & 8)
                dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "tuvo.media.complete", "info"));
        }

        // The player calls `tick` once a frame from now on.
        private static native function startTicking(tick:Function):void;
    }

    // Hands the path of a file to the graph as a "raw/url" buffer, once its
    // output has a consumer; READY while the file exists.
    public class FileSource extends MediaElement {
        private var m_file:File = null;
        private var m_path:String = null;

        public function FileSource(format:String = "raw/unknown") {
            super(MediaElement.SOURCE);
            addOutputType("raw/url");
            addOutputType(format);
        }

        public function get file():File { return m_file; }
        // The worker looks at the file when it next wakes.
        public function set file(value:File):void {
            m_file = value;
            m_path = value != null ? value.nativePath : null;
            setSourcePath(m_path);
        }

        private native function setSourcePath(path:String):void;
    }

    // Plays what reaches it: a "raw/url" buffer's file through the mixer.
    public class AudioOutput extends MediaElement {
        private var m_descriptor:String;

        public function AudioOutput(audioDescriptor:String = null) {
            super(MediaElement.SINK);
            addInputType("raw/url");
            m_descriptor = audioDescriptor;
            audioOutputCtor(audioDescriptor);
        }

        // The names of the current audio route's outputs; this platform
        // has no routes to name.
        public static function getAudioDescriptors():Vector.<String> { return new Vector.<String>(); }

        public function get audioDescriptor():String { return m_descriptor; }
        public native function get volume():int;
        public function set volume(value:int):void {
            if (value < -1 || value > 100)
                Error.throwError(ArgumentError, 1508, "volume");
            setVolume(value);
        }

        override internal function process():void {
            for (var b:MediaBuffer = peekInputBuffer(); b != null; b = peekInputBuffer()) {
                if (!offer(b.format, b.stringData))
                    return;
                getInputBuffer();
            }
        }

        override internal function disconnectAll():void {
            stopPlaying();
            super.disconnectAll();
        }

        // Makes the platform's output: Error 5000 when it cannot.
        private native function audioOutputCtor(audioDescriptor:String):void;
        private native function setVolume(value:int):void;
        private native function offer(format:String, text:String):Boolean;
        private native function stopPlaying():void;
    }

    // The video counterpart of AudioOutput, which this platform cannot
    // make: construction always fails.
    public class VideoOutput extends MediaElement {
        private var m_target:Object = null;

        public function VideoOutput(targetObject:Object) {
            super(MediaElement.SINK);
            m_target = targetObject;
            addInputType("raw/url");
            initVideo();
        }

        public function get targetObject():Object { return m_target; }
        public function get isStageVideo():Boolean { return m_target is StageVideo; }

        // Error 5000: there is no platform video output.
        private native function initVideo():void;
    }

    // Connects to every output of a source and discards what arrives.
    public class NullSink extends MediaElement {
        public function NullSink() {
            super(MediaElement.SINK);
            addInputType("any/any");
            addEventListener(MediaElement.INPUT_AVAILABLE, onDataAvailable);
        }

        override public function canAcceptInput(format:String):Boolean {
            trace("NullSink accepting input type " + format);
            addInputType(format);
            return true;
        }

        public function onDataAvailable(event:Event):void {
            trace("NullSink received data");
            for (var b:MediaBuffer = getInputBuffer(); b != null; b = getInputBuffer())
                b.dispose();
        }
    }
}
