// The package-level natives of zarvel.crypto.
package zarvel.crypto {
    import zarvel.utils.ByteArray;

    // count bytes from the system's secure random source (null for 0; at
    // most 1024).
    public native function generateRandomBytes(count:uint):ByteArray;
}
