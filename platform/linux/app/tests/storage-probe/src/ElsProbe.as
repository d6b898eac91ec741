// The encrypted local store across two runs: "w" stores two items (the
// first under a name of 16 bytes with 40 bytes of data, the second under a
// short one with 20), "e" reads them back and stores a third, tracing the
// values (as text) or the error each step threw.
package {
    import zarvel.data.EncryptedLocalStore;
    import zarvel.utils.ByteArray;

    public class ElsProbe {
        public static const kFirst:String = 'first-item-name!';
        public static const kSecond:String = 'second';

        private static function bytes(text:String):ByteArray {
            var b:ByteArray = new ByteArray();
            b.writeUTFBytes(text);
            return b;
        }

        public static function write():void {
            EncryptedLocalStore.setItem(kFirst, bytes('forty bytes of the first item, 40 bytes'));
            EncryptedLocalStore.setItem(kSecond, bytes('the second item: 20 '));
            trace('written');
        }

        public static function read():void {
            for each (var name:String in [kFirst, kSecond]) {
                try {
                    var b:ByteArray = EncryptedLocalStore.getItem(name);
                    trace(name + ' ' + (b ? b.toString() : 'null'));
                } catch (e:Error) {
                    trace(name + ' ' + e.errorID + ' ' + e.message);
                }
            }
            try {
                EncryptedLocalStore.setItem('third', bytes('3'));
                trace('third stored');
            } catch (e:Error) {
                trace('third ' + e.errorID + ' ' + e.message);
            }
        }
    }
}
