// NetStreamPlayOptions: what NetStream.play2 plays (the stream's name, where
// to start and for how long, in seconds; -2 and -1 mean from the live point
// or the start, and to the end). Dynamic: a script may add what a server
// reads. Its native object (NetStreamPlayOptionsObject.cpp) is a net bridge
// object whose values reach the legacy side as copies.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    [native(cls="NetStreamPlayOptionsClass", instance="NetStreamPlayOptionsObject", methods="auto")]
    public dynamic class NetStreamPlayOptions extends EventDispatcher {
        public var streamName:String = null;
        public var oldStreamName:String = null;
        public var start:Number = -2;
        public var len:Number = -1;
        public var offset:Number = -1;
        public var transition:String = null;

        public function NetStreamPlayOptions() {
            super(null);
        }
    }
}
