// SecureSocket: the TLS form of Socket, with the certificate status of
// the last connection and the choice of accepting a self-signed server
// certificate (a cancelable "certificateError"). Natives in
// SecureSocketObject.cpp.
package zarvel.net {
    import zarvel.security.CertificateStatus;
    import zarvel.security.X509Certificate;
    import zarvel.utils.ByteArray;

    [native(cls="SecureSocketClass", instance="SecureSocketObject", methods="auto")]
    public class SecureSocket extends Socket {
        public static const SSL_OK:int = 0;
        public static const SSL_NOT_AVAILABLE:int = 1;
        public static const SSL_NO_CONNECTION:int = 2;
        public static const SSL_HANDSHAKE_FAILED:int = 3;
        public static const SSL_API_FAILURE:int = 4;
        public static const SSL_CERT_EXPIRED:int = 5;
        public static const SSL_CERT_PRINCIPAL_MISMATCH:int = 6;
        public static const SSL_CERT_UNTRUSTED_SIGNERS:int = 7;
        public static const SSL_CERT_REVOKED:int = 8;
        public static const SSL_CERT_INVALID:int = 9;
        public static const SSL_CERT_INVALID_CHAIN:int = 10;
        public static const SSL_CERT_NOT_YET_VALID:int = 11;
        public static const SSL_CERT_API_ERROR:int = 12;

        public function SecureSocket() {
            checkSupported();
            super(null, 0);
        }

        public static native function get isSupported():Boolean;

        override public function connect(host:String, port:int):void {
            super.connect(host, port);
        }

        public function get serverCertificateStatus():String {
            return getConnectionResultSet() ? connectionResultToCertStatus(getConnectionResult())
                                            : CertificateStatus.UNKNOWN;
        }

        private function connectionResultToCertStatus(code:int):String {
            switch (code) {
            case SSL_OK: return CertificateStatus.TRUSTED;
            case SSL_CERT_EXPIRED: return CertificateStatus.EXPIRED;
            case SSL_CERT_PRINCIPAL_MISMATCH: return CertificateStatus.PRINCIPAL_MISMATCH;
            case SSL_CERT_UNTRUSTED_SIGNERS: return CertificateStatus.UNTRUSTED_SIGNERS;
            case SSL_CERT_REVOKED: return CertificateStatus.REVOKED;
            case SSL_CERT_INVALID_CHAIN: return CertificateStatus.INVALID_CHAIN;
            case SSL_CERT_NOT_YET_VALID: return CertificateStatus.NOT_YET_VALID;
            }
            return CertificateStatus.INVALID;
        }

        public native function get serverCertificate():X509Certificate;
        public native function addBinaryChainBuildingCertificate(certificate:ByteArray, trusted:Boolean):void;

        private native function checkSupported():void;
        private native function getConnectionResultSet():Boolean;
        private native function getConnectionResult():int;
    }
}
