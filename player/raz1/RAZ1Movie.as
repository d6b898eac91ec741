// RAZ1Movie: the display object of a legacy movie loaded into ActionScript 3
// content (natives in RAZ1MovieObject.cpp). No legacy script runs here, so
// the bridge's natives find nothing on the other side.
package zarvel.display {
    import zarvel.utils.ByteArray;

    [native(cls="RAZ1MovieClass", instance="RAZ1MovieObject", methods="auto")]
    public class RAZ1Movie extends DisplayObject {
        public function RAZ1Movie() { super(); }
        private native function get _interopAvailable():Boolean;
        private native function _callAS2(name:String, args:ByteArray):void;
        private native function _setCallAS3(closure:Function):void;
    }
}
