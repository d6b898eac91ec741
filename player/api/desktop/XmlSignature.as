// XML signature validation, which this platform does not offer: the
// validator says it is unsupported, keeps its settings in a plain object
// and answers fixed values. Its constant classes are here; the
// certificate classes and their status names are the secure socket's.
package zarvel.security {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;
    import zarvel.utils.IDataInput;

    public interface IURIDereferencer {
        function dereference(uri:String):IDataInput;
    }

    public final class XMLSignatureValidator extends EventDispatcher {
        private var stubProperties:Object = null;

        public function XMLSignatureValidator() {
            super();
            initStubProperties();
            setStubProperty("uriDereferencer", null);
            setStubProperty("useSystemTrustStore", false);
            setStubProperty("revocationCheckSetting", null);
            setStubProperty("referencesValidationSetting", null);
        }

        public static function get isSupported():Boolean { return false; }

        public function verify(signature:XML):void {}
        public function addCertificate(cert:ByteArray, trusted:Boolean):* {}

        public function get validityStatus():String { return SignatureStatus.UNKNOWN; }
        public function get identityStatus():String { return SignatureStatus.UNKNOWN; }
        public function get digestStatus():String { return SignatureStatus.UNKNOWN; }
        public function get referencesStatus():String { return SignatureStatus.UNKNOWN; }
        public function get signerCN():String { return null; }
        public function get signerDN():String { return null; }
        public function get signerTrustSettings():Array { return null; }
        public function get signerExtendedKeyUsages():Array { return null; }

        public function get uriDereferencer():IURIDereferencer {
            return getStubProperty("uriDereferencer") as IURIDereferencer;
        }
        public function set uriDereferencer(value:IURIDereferencer):void { setStubProperty("uriDereferencer", value); }
        public function get useSystemTrustStore():Boolean { return Boolean(getStubProperty("useSystemTrustStore")); }
        public function set useSystemTrustStore(value:Boolean):void { setStubProperty("useSystemTrustStore", value); }
        public function get revocationCheckSetting():String { return getStubProperty("revocationCheckSetting"); }
        public function set revocationCheckSetting(value:String):void {
            setStubProperty("revocationCheckSetting", value);
        }
        public function get referencesValidationSetting():String {
            return getStubProperty("referencesValidationSetting");
        }
        public function set referencesValidationSetting(value:String):void {
            setStubProperty("referencesValidationSetting", value);
        }

        private function initStubProperties():void { stubProperties = new Object(); }
        private function setStubProperty(name:String, value:*):* { stubProperties[name] = value; }
        private function getStubProperty(name:String):* { return stubProperties[name]; }
    }

    public final class ReferencesValidationSetting {
        public static const VALID_IDENTITY:String = "validIdentity";
        public static const VALID_OR_UNKNOWN_IDENTITY:String = "validOrUnknownIdentity";
        public static const NEVER:String = "never";
        public function ReferencesValidationSetting() {}
    }

    public final class RevocationCheckSettings {
        public static const NEVER:String = "never";
        public static const BEST_EFFORT:String = "bestEffort";
        public static const REQUIRED_IF_AVAILABLE:String = "requiredIfInfoAvailable";
        public static const ALWAYS_REQUIRED:String = "alwaysRequired";
        public function RevocationCheckSettings() {}
    }

    public final class SignerTrustSettings {
        public static const SIGNING:String = "signing";
        public static const CODE_SIGNING:String = "codeSigning";
        public static const PLAYLIST_SIGNING:String = "playlistSigning";
        public function SignerTrustSettings() {}
    }

    public final class SignatureStatus {
        public static const VALID:String = "valid";
        public static const INVALID:String = "invalid";
        public static const UNKNOWN:String = "unknown";
        public function SignatureStatus() {}
    }
}
