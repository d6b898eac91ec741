// EncryptedLocalStore: named byte arrays of the application, kept
// encrypted in its data directory. The natives (EncryptedLocalStoreNatives
// .cpp) answer a status; this half checks names and turns a status into
// its error.
package zarvel.data {
    import zarvel.errors.IOError;
    import zarvel.errors.IllegalOperationError;
    import zarvel.errors.MemoryError;
    import zarvel.utils.ByteArray;

    [native(cls="EncryptedLocalStoreClass", methods="auto")]
    public class EncryptedLocalStore {
        private static const ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR:* = 1;
        private static const ENCRYPTEDLOCALSTORE_INTERNAL_ERROR:* = 2;
        private static const ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR:* = 3;
        private static const ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID:* = 4;
        private static const ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID:* = 5;
        private static const ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR:* = 6;
        private static const ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR:* = 7;
        private static const ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR:* = 8;
        private static const ENCRYPTEDLOCALSTORE_VERSION_MISMATCH:* = 9;
        // A write the file system refused for want of space: the file
        // error of that name, by its own number.
        private static const ENCRYPTEDLOCALSTORE_INSUFFICIENT_SPACE:* = 3004;

        public static native function get isSupported():Boolean;
        private static native function setItemNative(name:String, data:ByteArray, stronglyBound:Boolean):uint;
        private static native function getItemNative(name:String, data:ByteArray):uint;
        private static native function removeItemNative(name:String):uint;
        private static native function resetNative():uint;

        public static function setItem(name:String, data:ByteArray, stronglyBound:Boolean = false):void {
            checkName(name);
            if (data == null)
                Error.throwError(ArgumentError, 2007, "data");
            processErrorCode(setItemNative(name, data, stronglyBound));
        }

        public static function getItem(name:String):ByteArray {
            checkName(name);
            var data:ByteArray = new ByteArray();
            processErrorCode(getItemNative(name, data));
            return data.length != 0 ? data : null;
        }

        public static function removeItem(name:String):void {
            checkName(name);
            processErrorCode(removeItemNative(name));
        }

        public static function reset():void {
            processErrorCode(resetNative());
        }

        private static function checkName(name:String):void {
            if (name == null)
                Error.throwError(ArgumentError, 2007, "name");
            if (name == "")
                Error.throwError(ArgumentError, 2085, "name");
        }

        private static function processErrorCode(status:uint):void {
            switch (status) {
            case 0:
                return;
            case ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR:
                throw new IOError("EncryptedLocalStore database access error", 0);
            case ENCRYPTEDLOCALSTORE_INTERNAL_ERROR:
                throw new IOError("EncryptedLocalStore internal error", 0);
            case ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR:
                throw new MemoryError("EncryptedLocalStore is out of memory", 0);
            case ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID:
                throw new IllegalOperationError("", 0);
            case ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID:
                throw new Error("EncryptedLocalStore may not use publisher IDs passed in from VSK", 0);
            case ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR:
                throw new IllegalOperationError("An error was encountered while computing the application's digest.", 0);
            case ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR:
                throw new IllegalOperationError("The EncryptedLocalStore item belongs to an app with a different digest.", 0);
            case ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR:
                throw new IOError("EncryptedLocalStore is not supported on the current platform", 0);
            case ENCRYPTEDLOCALSTORE_VERSION_MISMATCH:
                throw new IOError("EncryptedLocalStore version mismatch", 0);
            case ENCRYPTEDLOCALSTORE_INSUFFICIENT_SPACE:
                Error.throwError(IOError, 3004);
            default:
                throw new Error("general internal error", 0);
            }
        }
    }
}
