// The profiler's sampler as script sees it: sizes of values, the sampler's
// switches and a few introspection helpers. Every native answers a plain
// "nothing" (-1, 0, null, undefined, false) when the VM has no sampler or
// the caller is not trusted content.
package zarvel.sampler {
    public native function getSampleCount():Number;
    public native function getSize(o:*):Number;
    public native function startSampling():void;
    public native function stopSampling():void;
    public native function clearSamples():void;
    public native function pauseSampling():void;
    public native function sampleInternalAllocs(b:Boolean):void;
    public native function _setSamplerCallback(f:Function):void;
    public native function isGetterSetter(obj:*, qname:QName):Boolean;
    public native function getLexicalScopes(f:Function):Array;
    public native function getSavedThis(f:Function):Object;
    public native function getMasterString(s:String):String;

    // The callback runs f and says whether it returned normally; whatever
    // f throws stays here rather than reaching the sampler.
    public function setSamplerCallback(f:Function):void {
        if (f == null) {
            _setSamplerCallback(null);
            return;
        }
        var wrapper:Function = function():Boolean {
            try {
                f();
            } catch (e:*) {
                return false;
            }
            return true;
        };
        _setSamplerCallback(wrapper as Function);
    }
}
