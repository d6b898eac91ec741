// NetMonitor: lets content see the player's NetStreams. listStreams answers
// the streams that exist now (those of connections whose content the caller
// may reach); "netStreamCreate" tells of every stream made later by content
// the monitor's own content may reach. The registry is native
// (NetMonitorObject.cpp); the stream's constructor asks it whom to tell.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    [Event(name="netStreamCreate", type="zarvel.events.NetMonitorEvent")]
    [native(cls="NetMonitorClass", instance="NetMonitorObject", methods="auto")]
    public class NetMonitor extends EventDispatcher {
        public function NetMonitor() {
            super(null);
        }

        public function listStreams():Vector.<NetStream> {
            return Vector.<NetStream>(internalListStreams());
        }

        private native function internalListStreams():Array;
    }
}
