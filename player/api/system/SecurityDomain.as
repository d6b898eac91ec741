// SecurityDomain: the script's name for the security realm of the calling
// code. The player makes one per realm, on the first read of currentDomain
// there; scripts cannot construct it (SecurityDomainObject.cpp).
package zarvel.system {
    [native(cls="SecurityDomainClass", instance="SecurityDomainObject", methods="auto")]
    public class SecurityDomain {
        public function SecurityDomain() {
            ctor_impl();
        }
        private native function ctor_impl():void;
        // The realm of the calling code (null for code without a security
        // context).
        public static native function get currentDomain():SecurityDomain;
        // Always null: this platform gives domains no identifier.
        public native function get domainID():String;
    }
}
