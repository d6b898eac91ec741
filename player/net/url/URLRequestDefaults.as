// URLRequestDefaults: the transfer switches every new URLRequest starts
// with, and the per-host logins of the player; application content only.
// New requests read the slots below (URLRequestDefaultsClass.cpp).
package zarvel.net {
    import zarvel.system.Security;

    [native(cls="URLRequestDefaultsClass", methods="auto")]
    public final class URLRequestDefaults {
        private static const kApplicationFeatureSecurityError:uint = 3205;
        private static var _followRedirects:Boolean = true;
        private static var _manageCookies:Boolean = true;
        private static var _authenticate:Boolean = true;
        private static var _useCache:Boolean = true;
        private static var _cacheResponse:Boolean = true;
        private static var _idleTimeout:Number = 0;
        private static var _userAgent:String = null;
        private static var _loginCredentials:* = initLoginCredentials();
        private static var _defaultUserAgent:String = initUA();

        private static native function initLoginCredentials():*;
        private static native function initUA():String;

        private static function checkSandbox():void {
            if (Security.sandboxType != Security.APPLICATION)
                Error.throwError(SecurityError, kApplicationFeatureSecurityError);
        }

        public static function get followRedirects():Boolean { checkSandbox(); return _followRedirects; }
        public static function set followRedirects(value:Boolean):void { checkSandbox(); _followRedirects = value; }
        public static function get manageCookies():Boolean { checkSandbox(); return _manageCookies; }
        public static function set manageCookies(value:Boolean):void { checkSandbox(); _manageCookies = value; }
        public static function get authenticate():Boolean { checkSandbox(); return _authenticate; }
        public static function set authenticate(value:Boolean):void { checkSandbox(); _authenticate = value; }
        public static function get useCache():Boolean { checkSandbox(); return _useCache; }
        public static function set useCache(value:Boolean):void { checkSandbox(); _useCache = value; }
        public static function get cacheResponse():Boolean { checkSandbox(); return _cacheResponse; }
        public static function set cacheResponse(value:Boolean):void { checkSandbox(); _cacheResponse = value; }
        public static function get idleTimeout():Number { checkSandbox(); return _idleTimeout; }
        public static function set idleTimeout(value:Number):void {
            checkSandbox();
            if (value < 0)
                Error.throwError(RangeError, 2006);
            _idleTimeout = value;
        }
        public static function get userAgent():String {
            checkSandbox();
            return _userAgent ? _userAgent : _defaultUserAgent;
        }
        public static function set userAgent(value:String):void { checkSandbox(); _userAgent = value; }

        public static function setLoginCredentialsForHost(hostname:String, user:String, password:String):void {
            checkSandbox();
            _loginCredentials[hostname] = {user: user, pw: password};
        }
    }
}
