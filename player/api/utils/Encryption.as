// Encryption: AES in CBC mode over whole 16-byte blocks without padding,
// with the caller's key and initialisation vector, and random bytes. The
// cipher carries no authentication: a changed ciphertext decrypts to other
// bytes without an error, so callers that need integrity add their own.
package tuvo.security {
    import zarvel.utils.ByteArray;

    [native(cls="EncryptionClass", methods="auto")]
    public final class Encryption {
        public static native function encrypt(data:ByteArray, key:ByteArray, iv:ByteArray):ByteArray;
        public static native function decrypt(data:ByteArray, key:ByteArray, iv:ByteArray):ByteArray;
        public static native function getRandomBytes(length:uint):ByteArray;
    }
}
