// The string constants scripts pass to NetStream and NetGroup: the
// appendBytes actions, play2's transitions, and the group's receive modes,
// send modes and results and replication strategies.
package zarvel.net {
    public final class NetStreamAppendBytesAction {
        public static const RESET_BEGIN:String = "resetBegin";
        public static const RESET_SEEK:String = "resetSeek";
        public static const END_SEQUENCE:String = "endSequence";
    }

    // Not final: the one enumeration of the package a script may extend.
    public class NetStreamPlayTransitions {
        public static const APPEND:String = "append";
        public static const RESET:String = "reset";
        public static const SWITCH:String = "switch";
        public static const SWAP:String = "swap";
        public static const STOP:String = "stop";
        public static const RESUME:String = "resume";
        public static const APPEND_AND_WAIT:String = "appendAndWait";
    }

    public final class NetGroupReceiveMode {
        public static const EXACT:String = "exact";
        public static const NEAREST:String = "nearest";
    }

    public final class NetGroupSendMode {
        public static const NEXT_INCREASING:String = "nextIncreasing";
        public static const NEXT_DECREASING:String = "nextDecreasing";
    }

    public final class NetGroupSendResult {
        public static const ERROR:String = "error";
        public static const NO_ROUTE:String = "no route";
        public static const SENT:String = "sent";
    }

    public final class NetGroupReplicationStrategy {
        public static const RAREST_FIRST:String = "rarestFirst";
        public static const LOWEST_FIRST:String = "lowestFirst";
    }
}
