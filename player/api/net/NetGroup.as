// NetGroup: a peer-to-peer group joined over an RTMFP NetConnection. The
// native half (NetGroupObject.cpp) joins the group named by a group
// specifier ("G:...", GroupSpecifier) through the connection's endpoint;
// "NetGroup.Connect.Success" or "NetGroup.Connect.Failed" comes on the
// connection, with the group as info.group. Then the group reports on
// itself: neighbors connecting and disconnecting, posts (every member gets
// each once), messages routed to the member nearest a group address, and
// the requests and results of object replication. The operations are
// numbered commands of the native half; messages and objects travel as
// AMF0.
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.events.NetStatusEvent;

    [native(cls="NetGroupClass", instance="NetGroupObject", methods="auto")]
    public class NetGroup extends EventDispatcher {
        private static const kClose:uint = 0;
        private static const kPost:uint = 344;
        private static const kSendToNearest:uint = 345;
        private static const kSendToNeighbor:uint = 346;
        private static const kGetReceiveMode:uint = 347;
        private static const kSetReceiveMode:uint = 348;
        private static const kGetEstimatedMemberCount:uint = 349;
        private static const kGetNeighborCount:uint = 350;
        private static const kGetLocalCoverageFrom:uint = 353;
        private static const kGetLocalCoverageTo:uint = 354;
        private static const kGetReplicationStrategy:uint = 355;
        private static const kSetReplicationStrategy:uint = 356;
        private static const kUpdateHaveBlocks:uint = 357;
        private static const kUpdateWantBlocks:uint = 358;
        private static const kWriteRequestedBlock:uint = 359;
        private static const kDenyRequestedBlock:uint = 360;
        private static const kAddNeighbor:uint = 361;
        private static const kAddMemberHint:uint = 362;

        // Object indices are whole Numbers up to 2^53.
        private static const kMaxIndex:Number = 9007199254740992;

        public function NetGroup(connection:NetConnection, groupspec:String) {
            super(null);
            if (connection == null)
                Error.throwError(TypeError, 2007, "connection");
            if (!connection.connected)
                Error.throwError(ArgumentError, 2126);
            ctor(connection, groupspec);
        }

        private native function ctor(connection:NetConnection, groupspec:String):void;
        private native function invoke(command:uint, ...args):*;

        public native function get info():NetGroupInfo;
        public native function convertPeerIDToGroupAddress(peerID:String):String;
        public native function get localCoverageFrom():String;
        public native function get localCoverageTo():String;

        private function onStatus(info:*):void {
            dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info === undefined ? null : info));
        }

        public function close():void { invoke(kClose); }

        public function post(message:Object):String {
            var id:* = invoke(kPost, message);
            return id == null ? null : String(id);
        }
        public function sendToNearest(message:Object, groupAddress:String):String {
            return invoke(kSendToNearest, message, groupAddress, null, null);
        }
        public function sendToNeighbor(message:Object, sendMode:String):String {
            return invoke(kSendToNeighbor, message, sendMode);
        }
        public function sendToAllNeighbors(message:Object):String {
            return invoke(kSendToNeighbor, message, "allNeighbors");
        }

        public function get receiveMode():String { return invoke(kGetReceiveMode); }
        public function set receiveMode(mode:String):void { invoke(kSetReceiveMode, mode); }
        public function get estimatedMemberCount():Number { return invoke(kGetEstimatedMemberCount); }
        public function get neighborCount():Number { return invoke(kGetNeighborCount); }
        public function get replicationStrategy():String { return invoke(kGetReplicationStrategy); }
        public function set replicationStrategy(s:String):void { invoke(kSetReplicationStrategy, s); }

        private static function checkRange(startIndex:Number, endIndex:Number):void {
            if (endIndex > kMaxIndex || startIndex < 0 || startIndex > kMaxIndex || endIndex < 0)
                Error.throwError(RangeError, 2006);
        }
        public function addHaveObjects(startIndex:Number, endIndex:Number):void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateHaveBlocks, true, startIndex, endIndex);
        }
        public function removeHaveObjects(startIndex:Number, endIndex:Number):void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateHaveBlocks, false, startIndex, endIndex);
        }
        public function addWantObjects(startIndex:Number, endIndex:Number):void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateWantBlocks, true, startIndex, endIndex);
        }
        public function removeWantObjects(startIndex:Number, endIndex:Number):void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateWantBlocks, false, startIndex, endIndex);
        }
        public function writeRequestedObject(requestID:int, object:Object):void {
            invoke(kWriteRequestedBlock, requestID, object);
        }
        public function denyRequestedObject(requestID:int):void { invoke(kDenyRequestedBlock, requestID); }

        public function addNeighbor(peerID:String):Boolean { return invoke(kAddNeighbor, peerID); }
        public function addMemberHint(peerID:String):Boolean { return invoke(kAddMemberHint, peerID); }
    }
}
