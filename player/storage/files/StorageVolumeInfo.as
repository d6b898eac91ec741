// Volume changes: not reported on this platform.
package zarvel.filesystem {
    import zarvel.events.EventDispatcher;

    public final class StorageVolumeInfo extends EventDispatcher {
        public static function get isSupported():Boolean { return false; }
        public static function get storageVolumeInfo():StorageVolumeInfo { return null; }
        public function getStorageVolumes():Vector.<StorageVolume> { return null; }
    }
}
