// The shader classes: a kernel given as byte code, its description, its
// inputs and parameters, and the job that runs it over an output. Shader
// data reads the byte code and describes it in properties of its own: the
// kernel's name and metadata, a ShaderParameter for each parameter and a
// ShaderInput for each input image (natives in ShaderObjects.cpp, jobs in
// ShaderJobs.cpp).
package zarvel.display {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;

    [native(cls="ShaderClass", instance="ShaderObject", methods="auto")]
    public class Shader {
        private var m_data:ShaderData;
        public function Shader(code:ByteArray = null) {
            if (code)
                byteCode = code;
        }
        public function set byteCode(code:ByteArray):void { m_data = new ShaderData(code); }
        public function get data():ShaderData { return m_data; }
        public function set data(p:ShaderData):void { m_data = p; }
        public native function get precisionHint():String;
        public native function set precisionHint(p:String):void;
    }

    [native(cls="ShaderDataClass", instance="ShaderDataObject", methods="auto")]
    public final dynamic class ShaderData {
        public function ShaderData(byteCode:ByteArray) {
            // Entries: [0, name, value] metadata; [1, name, type, index,
            // value, metadata names, metadata values] a parameter; [2, name,
            // index, channels] an input.
            var entries:Array = _setByteCode(byteCode);
            for (var i:int = 0; i < entries.length; ++i) {
                var e:Array = entries[i];
                if (e[0] == 0) {
                    this[e[1]] = e[2];
                } else if (e[0] == 1) {
                    var p:ShaderParameter = new ShaderParameter();
                    p._describe(e[2], e[3], e[4]);
                    var names:Array = e[5];
                    var values:Array = e[6];
                    for (var k:int = 0; k < names.length; ++k)
                        p[names[k]] = values[k];
                    this[e[1]] = p;
                } else {
                    var s:ShaderInput = new ShaderInput();
                    s._describe(e[2], e[3]);
                    this[e[1]] = s;
                }
            }
        }
        private native function _setByteCode(code:ByteArray):Array;
    }

    [native(cls="ShaderInputClass", instance="ShaderInputObject", methods="auto")]
    public final dynamic class ShaderInput {
        private var m_input:Object;
        public var width:int;
        public var height:int;
        private var m_channels:int;
        private var m_index:int;
        public function ShaderInput() {}
        public function get input():Object { return m_input; }
        public function set input(value:Object):void {
            _checkInput(value);
            m_input = value;
        }
        private native function _checkInput(value:Object):void;
        public function get channels():int { return m_channels; }
        public function get index():int { return m_index; }
        internal function _describe(index:int, channels:int):void {
            m_index = index;
            m_channels = channels;
        }
    }

    public final dynamic class ShaderParameter {
        public var value:Array;
        private var m_type:String;
        private var m_index:int;
        public function ShaderParameter() {}
        public function get type():String { return m_type; }
        public function get index():int { return m_index; }
        internal function _describe(type:String, index:int, value:Array):void {
            m_type = type;
            m_index = index;
            this.value = value;
        }
    }

    [Event(name="complete", type="zarvel.events.ShaderEvent")]
    [native(cls="ShaderJobClass", instance="ShaderJobObject", methods="auto")]
    public class ShaderJob extends EventDispatcher {
        public var shader:Shader;
        public var target:Object;
        public var width:int;
        public var height:int;
        public function ShaderJob(shader:Shader = null, target:Object = null, width:int = 0, height:int = 0) {
            super();
            if (shader)
                this.shader = shader;
            if (target)
                this.target = target;
            this.width = width;
            this.height = height;
        }
        public function get progress():Number { return _progress(); }
        private native function _progress():Number;
        public function start(waitForCompletion:Boolean = false):void {
            _start(shader, target, width, height, waitForCompletion);
        }
        private native function _start(shader:Shader, target:Object, width:int, height:int, wait:Boolean):void;
        public native function cancel():void;
    }
}
