// The certificate classes of the secure socket. The platform's TLS layer
// reports no certificate data, so a certificate object is never made for
// a connection and every field reads as nothing.
package zarvel.security {
    import zarvel.utils.ByteArray;

    public final class CertificateStatus {
        public static const TRUSTED:String = "trusted";
        public static const UNKNOWN:String = "unknown";
        public static const INVALID:String = "invalid";
        public static const EXPIRED:String = "expired";
        public static const NOT_YET_VALID:String = "notYetValid";
        public static const PRINCIPAL_MISMATCH:String = "principalMismatch";
        public static const UNTRUSTED_SIGNERS:String = "untrustedSigners";
        public static const REVOKED:String = "revoked";
        public static const INVALID_CHAIN:String = "invalidChain";
    }

    public class X500DistinguishedName {
        public function get commonName():String { return null; }
        public function get organizationName():String { return null; }
        public function get organizationalUnitName():String { return null; }
        public function get localityName():String { return null; }
        public function get stateOrProvinceName():String { return null; }
        public function get countryName():String { return null; }
        public function toString():String { return null; }
    }

    public class X509Certificate {
        public function get version():uint { return 0; }
        public function get serialNumber():String { return null; }
        public function get signatureAlgorithmOID():String { return null; }
        public function get signatureAlgorithmParams():ByteArray { return null; }
        public function get issuer():X500DistinguishedName { return null; }
        public function get validNotBefore():Date { return null; }
        public function get validNotAfter():Date { return null; }
        public function get subject():X500DistinguishedName { return null; }
        public function get subjectPublicKeyAlgorithmOID():String { return null; }
        public function get subjectPublicKey():String { return null; }
        public function get issuerUniqueID():String { return null; }
        public function get subjectUniqueID():String { return null; }
        public function get encoded():ByteArray { return null; }
    }
}
