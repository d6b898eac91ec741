// The shader classes: a kernel given as byte code, its description, its
// inputs and parameters, and the job that runs it over an output. This
// system runs no shader kernels: shader data keeps no program, so a job
// never starts (natives in ShaderObjects.cpp).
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
        public function ShaderData(byteCode:ByteArray) { _setByteCode(byteCode); }
        private native function _setByteCode(code:ByteArray):void;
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
    }

    public final dynamic class ShaderParameter {
        public var value:Array;
        private var m_type:String;
        private var m_index:int;
        public function ShaderParameter() {}
        public function get type():String { return m_type; }
        public function get index():int { return m_index; }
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
