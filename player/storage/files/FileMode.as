// The modes of FileStream.open and openAsync.
package zarvel.filesystem {
    public final class FileMode {
        public static const READ:String = "read";
        public static const WRITE:String = "write";
        public static const UPDATE:String = "update";
        public static const APPEND:String = "append";
    }
}
