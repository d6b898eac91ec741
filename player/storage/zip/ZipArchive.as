// ZipArchive and ZipEntry: ZIP archives loaded from a file or a ByteArray,
// listed, changed and saved, built from a folder and extracted into one,
// synchronously or on a background thread with progress events. All the
// work is native (ZipArchiveObject.cpp, ZipEntryObject.cpp).
package tuvo.utils {
    import zarvel.events.EventDispatcher;
    import zarvel.filesystem.File;
    import zarvel.utils.ByteArray;

    [native(cls="ZipEntryClass", instance="ZipEntryObject", methods="auto")]
    public class ZipEntry {
        public static const FILE:uint = 0x80000000;
        public static const DIRECTORY:uint = 0x40000000;
        public static const LINK:uint = 0x20000000;
        public static const OWNER_READ:uint = 0x01000000;
        public static const OWNER_WRITE:uint = 0x00800000;
        public static const OWNER_EXECUTE:uint = 0x00400000;
        public static const GROUP_READ:uint = 0x00200000;
        public static const GROUP_WRITE:uint = 0x00100000;
        public static const GROUP_EXECUTE:uint = 0x00080000;
        public static const OTHER_READ:uint = 0x00040000;
        public static const OTHER_WRITE:uint = 0x00020000;
        public static const OTHER_EXECUTE:uint = 0x00010000;

        public function ZipEntry(name:String, compress:Boolean = true) {
            this.name = name;
            this.compress = compress;
            flags = FILE | OWNER_READ | OWNER_WRITE | GROUP_READ | OTHER_READ;
        }

        public native function get name():String;
        public native function set name(value:String):void;
        public native function get compress():Boolean;
        public native function set compress(value:Boolean):void;
        public native function get flags():uint;
        public native function set flags(value:uint):void;
        public native function get modified():Date;
        public native function set modified(value:Date):void;
        // The uncompressed bytes: read from the archive (and kept) on first
        // use, empty for a new entry.
        public native function get data():ByteArray;
        public native function set data(value:ByteArray):void;
        // Always null: entries are not copied.
        public native function clone():ZipEntry;
        // An entry named after the file (its name, not its path) holding the
        // file's bytes and date.
        public static native function createFromFile(file:File, compress:Boolean):ZipEntry;
    }

    [native(cls="ZipArchiveClass", instance="ZipArchiveObject", methods="auto")]
    public class ZipArchive extends EventDispatcher {
        public function ZipArchive() {
            super();
        }

        public static native function load(file:File):ZipArchive;
        public static native function loadFromByteArray(bytes:ByteArray):ZipArchive;
        public static native function createFromFolder(folder:File, descend:Boolean = true, compress:Boolean = true,
                                                       includeFolders:Boolean = false,
                                                       followLinks:Boolean = false):ZipArchive;

        // The live list: changing it changes the archive.
        public native function get entries():Vector.<ZipEntry>;
        public native function save(file:File):uint;
        public native function saveToByteArray(bytes:ByteArray):uint;
        public native function extractFiles(folder:File):uint;
        public native function removeEntry(name:String):Boolean;
        public native function findEntry(name:String):ZipEntry;
        public native function addFilesAsync(folder:File, descend:Boolean = true, compress:Boolean = true,
                                             includeFolders:Boolean = false, followLinks:Boolean = false):void;
        public native function extractFilesAsync(folder:File):void;
    }
}
