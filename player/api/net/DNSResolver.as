// DNSResolver: asks the system resolver, off the frame loop, for a host's
// IPv4 (ARecord) or IPv6 (AAAARecord) addresses or for the name of an
// address (PTRRecord); the answer is a "lookup" event, a failure an
// "error" event. Mail and service records are not asked of the system
// resolver: "error" 2014. Natives in DNSResolverObject.cpp.
package zarvel.net.dns {
    import zarvel.events.EventDispatcher;

    [native(cls="DNSResolverClass", instance="DNSResolverObject", methods="auto")]
    public class DNSResolver extends EventDispatcher {
        public function DNSResolver() {
            super();
        }

        public static function get isSupported():Boolean { return true; }

        public function lookup(host:String, recordType:Class):void {
            var kind:int = recordType == ARecord ? 1 : recordType == AAAARecord ? 2 : recordType == PTRRecord ? 3
                         : recordType == MXRecord || recordType == SRVRecord ? 0 : -1;
            internalLookup(host, kind);
        }

        private native function internalLookup(host:String, kind:int):void;
    }
}
