// NativeApplication: the one application object of a VM. Its native half
// (ApplicationObject) holds the identity the launch gave it and asks the
// player for the platform's answers (the idle mode, exit, activity); this
// half keeps every invoke event to replay it to late "invoke" listeners,
// turns the time since the last input into "userIdle" and "userPresent",
// merges bursts of network notifications into one "networkChange" and
// routes key equivalents to menus (of which this platform has none).
package zarvel.desktop {
    import zarvel.display.NativeMenu;
    import zarvel.display.NativeWindow;
    import zarvel.events.BrowserInvokeEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.InvokeEvent;
    import zarvel.events.KeyboardEvent;
    import zarvel.events.TimerEvent;
    import zarvel.system.Security;
    import zarvel.utils.Timer;

    [native(cls="ApplicationClass", instance="ApplicationObject", methods="auto")]
    public class NativeApplication extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;
        private static var _instance:NativeApplication;
        private static const _supportsMenu:Boolean = initSupportsMenu();
        private static const _supportsDockIcon:Boolean = initSupportsDockIcon();
        private static const _supportsSystemTrayIcon:Boolean = initSupportsSystemTrayIcon();
        private static const _thisApplicationPath:String = initThisApplicationPath();

        // The "userIdle" listeners added here, the threshold in seconds and
        // whether "userIdle" was the last presence event sent.
        private var nPresenceListeners:int;
        private var nPresenceIdleThreshold:int;
        private var bPresenceUserIsIdle:Boolean;
        // Set while queued invoke events are delivered again (they are not
        // queued a second time).
        private var inDispatchInvokeEvent:Boolean;
        // Every "invoke" and "browserInvoke" dispatched so far.
        private var queuedEvents:Array;
        // The replay timers, kept from collection until they fired.
        private var timers:Object;
        private var networkChangeTimer:Timer;
        private var presenceChangeTimer:Timer;

        public function NativeApplication() {
            timers = null;
            nPresenceIdleThreshold = 300;
            queuedEvents = new Array();
            timers = new Object();
            super(null);
            registerClosures(onNetworkChange);
            // After every other listener of the application object.
            addEventListener(KeyboardEvent.KEY_DOWN, _onKeyDownCapture, true, int.MIN_VALUE, false);
            addEventListener(KeyboardEvent.KEY_DOWN, _onKeyDownBubble, false, int.MIN_VALUE, false);
        }

        public static function get nativeApplication():NativeApplication {
            var sandbox:String = Security.sandboxType;
            if (sandbox != Security.APPLICATION && sandbox != "runtime")
                throw new Error("Only Application content can access the NativeApplication object.");
            if (_instance == null)
                _instance = _createSingleton();
            return _instance;
        }

        public static function get supportsMenu():Boolean { return _supportsMenu; }
        public static function get supportsDockIcon():Boolean { return _supportsDockIcon; }
        public static function get supportsSystemTrayIcon():Boolean { return _supportsSystemTrayIcon; }
        public static native function get supportsDefaultApplication():Boolean;
        public static native function get supportsStartAtLogin():Boolean;

        public native function get applicationID():String;
        public native function get publisherID():String;
        public native function get applicationDescriptor():XML;
        public native function get runtimeVersion():String;
        public native function get runtimePatchLevel():uint;
        public native function get menu():NativeMenu;
        public native function set menu(value:NativeMenu):void;
        public native function get icon():InteractiveIcon;
        public native function get autoExit():Boolean;
        public native function set autoExit(value:Boolean):void;
        public native function get systemIdleMode():String;
        public native function set systemIdleMode(value:String):void;
        public native function get startAtLogin():Boolean;
        public native function set startAtLogin(value:Boolean):void;
        public native function get activeWindow():NativeWindow;
        public native function get openedWindows():Array;
        public native function get timeSinceLastUserInput():uint;
        public native function get executeInBackground():Boolean;
        public native function set executeInBackground(value:Boolean):void;
        public native function get isCompiledAOT():Boolean;
        public native function get isActive():Boolean;
        public native function exit(errorCode:int = 0):void;
        public native function performKeyEquivalent(event:KeyboardEvent):void;
        // The edit commands: a key press of the command for the focused
        // object of the application's window (natives beside the
        // InteractiveObject edit queries, player/api/display/InteractiveObject.cpp).
        public native function cut():Boolean;
        public native function copy():Boolean;
        public native function paste():Boolean;
        public native function clear():Boolean;
        public native function selectAll():Boolean;

        public function get idleThreshold():int { return nPresenceIdleThreshold; }
        public function set idleThreshold(value:int):void {
            if (!_isRootPlayer())
                return;
            if (uint(value - 5) > 86395)
                Error.throwError(ArgumentError, kInvalidParamError);
            nPresenceIdleThreshold = value;
        }

        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                   priority:int = 0, useWeakReference:Boolean = false):void {
            if (type == InvokeEvent.INVOKE || type == BrowserInvokeEvent.BROWSER_INVOKE)
                replayInvokeEvents(type, listener, useCapture, priority, useWeakReference);
            if (type == Event.USER_IDLE) {
                if (nPresenceListeners == 0) {
                    presenceChangeTimer = new Timer(idleThreshold * 1000, 0);
                    presenceChangeTimer.addEventListener(TimerEvent.TIMER, onCheckForPresenceChange);
                    presenceChangeTimer.start();
                }
                nPresenceListeners++;
            }
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        }

        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            if (type == Event.USER_IDLE) {
                nPresenceListeners--;
                if (nPresenceListeners == 0 && presenceChangeTimer != null) {
                    presenceChangeTimer.stop();
                    presenceChangeTimer = null;
                }
                if (nPresenceListeners < 0)
                    nPresenceListeners = 0;
            }
            super.removeEventListener(type, listener, useCapture);
        }

        override public function dispatchEvent(event:Event):Boolean {
            if (!inDispatchInvokeEvent && event != null &&
                (event.type == InvokeEvent.INVOKE || event.type == BrowserInvokeEvent.BROWSER_INVOKE))
                queuedEvents.push(event);
            return super.dispatchEvent(event);
        }

        // A new invoke listener hears, once and after a timer of 0 ms, every
        // invoke event dispatched before it came, in their order, through a
        // dispatcher of its own whose target is the application object.
        private function replayInvokeEvents(type:String, listener:Function, useCapture:Boolean, priority:int,
                                            useWeakReference:Boolean):void {
            var self:NativeApplication = this;
            var replay:Timer = new Timer(0, 1);
            var queued:Array = queuedEvents.concat();
            timers[replay] = replay;
            replay.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                var dispatcher:EventDispatcher = new EventDispatcher(self);
                dispatcher.addEventListener(type, listener, useCapture, priority, useWeakReference);
                queued.forEach(function(event:*, index:int, all:Array):void {
                    self.inDispatchInvokeEvent = true;
                    try {
                        dispatcher.dispatchEvent(event);
                    } finally {
                        self.inDispatchInvokeEvent = false;
                    }
                });
                dispatcher.removeEventListener(type, listener, useCapture);
                timers[replay] = null;
            });
            replay.start();
        }

        // The presence timer's check: while the user is present it runs once,
        // when the threshold would be reached; while idle every 500 ms.
        public function onCheckForPresenceChange(event:TimerEvent):void {
            var threshold:int = idleThreshold;
            var idle:uint = timeSinceLastUserInput;
            var delay:int = int((threshold - idle) * 1000.0);
            if (bPresenceUserIsIdle) {
                if (idle < threshold) {
                    bPresenceUserIsIdle = false;
                    dispatchEvent(new Event(Event.USER_PRESENT, false, false));
                } else {
                    delay = 500;
                }
            } else if (idle >= threshold) {
                bPresenceUserIsIdle = true;
                dispatchEvent(new Event(Event.USER_IDLE, false, false));
                delay = 500;
            }
            if (presenceChangeTimer != null) {
                if (delay < 0)
                    delay = threshold * 1000;
                presenceChangeTimer.delay = delay;
            }
        }

        // A burst of network notifications gives one "networkChange", 2000 ms
        // after the last of them.
        public function onNetworkChange():void {
            if (networkChangeTimer != null) {
                networkChangeTimer.delay = 2000;
                return;
            }
            networkChangeTimer = new Timer(2000, 1);
            networkChangeTimer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                networkChangeTimer = null;
                dispatchEvent(new Event(Event.NETWORK_CHANGE, false, false));
            });
            networkChangeTimer.start();
        }

        public function _onKeyDownCapture(event:KeyboardEvent):void {
            if (event.isDefaultPrevented())
                return;
            var menu:NativeMenu = null;
            if (NativeApplication.supportsMenu)
                menu = this.menu;
            else if (activeWindow != null && NativeWindow.supportsMenu)
                menu = activeWindow.menu;
            if (menu != null && _menuPerformKeyEquivalent(menu, event)) {
                event.preventDefault();
                event.stopPropagation();
            }
        }

        public function _onKeyDownBubble(event:KeyboardEvent):void {
            if (!event.isDefaultPrevented())
                performKeyEquivalent(event);
        }

        // The menu performs the key equivalent: anything but false counts;
        // an error counts as not performed.
        private function _menuPerformKeyEquivalent(menu:NativeMenu, event:KeyboardEvent):Boolean {
            try {
                return menu.performKeyEquivalent(event, -1) !== false;
            } catch (e:*) {
            }
            return false;
        }

        // Brings the most recently opened visible window to the front, or the
        // one given (root player only).
        public function activate(window:NativeWindow = null):void {
            if (!_isRootPlayer())
                return;
            var shown:Array = openedWindows.filter(function(w:*, index:int, all:Array):Boolean {
                return Boolean(w.visible);
            });
            if (window == null && shown.length > 0)
                window = shown[shown.length - 1] as NativeWindow;
            _activate(window);
        }

        public function getDefaultApplication(extension:String):String {
            if (!supportsDefaultApplication)
                return null;
            var ext:String = verifyKnownExtension(extension);
            return _getDefaultApplication(ext);
        }

        public function isSetAsDefaultApplication(extension:String):Boolean {
            if (!supportsDefaultApplication)
                return false;
            var ext:String = verifyKnownExtension(extension);
            return _isSetAsDefaultApplication(ext);
        }

        public function setAsDefaultApplication(extension:String):void {
            if (!supportsDefaultApplication)
                return;
            var ext:String = verifyKnownExtension(extension);
            _setAsDefaultApplication(ext, getKnownExtensionName(ext), getKnownExtensionContentType(ext),
                                     getKnownExtensionIcons(ext));
        }

        public function removeAsDefaultApplication(extension:String):void {
            if (!supportsDefaultApplication)
                return;
            var ext:String = verifyKnownExtension(extension);
            if (_isSetAsDefaultApplication(ext))
                _removeAsDefaultApplication(ext);
        }

        // The descriptor's file type of an extension (lower-cased); the
        // runtime's own extension and one the descriptor does not declare
        // are refused.
        public function verifyKnownExtension(extension:String):String {
            var ext:String = String(extension).toLowerCase();
            if (ext == "tuvo" || knownFileType(ext) == null)
                Error.throwError(ArgumentError, kInvalidParamError);
            return ext;
        }

        public function getKnownExtensionName(extension:String):String {
            var type:XML = knownFileType(String(extension).toLowerCase());
            return type == null ? null : String(type.child(new QName(type.namespace(), "name")));
        }

        public function getKnownExtensionContentType(extension:String):String {
            var type:XML = knownFileType(String(extension).toLowerCase());
            return type == null ? null : String(type.child(new QName(type.namespace(), "contentType")));
        }

        public function getKnownExtensionIcons(extension:String):XMLList {
            var type:XML = knownFileType(String(extension).toLowerCase());
            return type == null ? null : type.child(new QName(type.namespace(), "icon"));
        }

        private function knownFileType(ext:String):XML {
            var descriptor:XML = applicationDescriptor;
            if (descriptor == null)
                return null;
            var ns:Namespace = descriptor.namespace();
            for each (var type:XML in descriptor.ns::fileTypes.ns::fileType)
                if (String(type.ns::extension) == ext)
                    return type;
            return null;
        }

        public native function registerClosures(networkChange:Function):void;
        public native function _isRootPlayer():Boolean;
        public native function _timeSinceLastMouseOrKeyboardEvent():uint;
        private native function _activate(window:NativeWindow):void;
        private native function _getDefaultApplication(extension:String):String;
        private native function _isSetAsDefaultApplication(extension:String):Boolean;
        private native function _setAsDefaultApplication(extension:String, name:String, contentType:String,
                                                         icons:XMLList):void;
        private native function _removeAsDefaultApplication(extension:String):void;
        private static native function _createSingleton():NativeApplication;
        private static native function initSupportsMenu():Boolean;
        private static native function initSupportsDockIcon():Boolean;
        private static native function initSupportsSystemTrayIcon():Boolean;
        private static native function initThisApplicationPath():String;
        private static native function _hasBundleIdentifier():Boolean;
    }

    // The system idle modes: "keepAwake" keeps the screen from dimming and
    // locking while the application runs.
    public final class SystemIdleMode {
        public static const NORMAL:String = "normal";
        public static const KEEP_AWAKE:String = "keepAwake";
    }

    // Why an application was invoked.
    public final class InvokeEventReason {
        public static const LOGIN:String = "login";
        public static const NOTIFICATION:String = "notification";
        public static const OPEN_URL:String = "openUrl";
        public static const STANDARD:String = "standard";
    }
}
