// StageText: a text-input control of the platform over the stage, driven
// through the platform's StageText object; its hidden sprite StageTextImpl
// stands for the control in the stage's focus; and the options and the
// constant classes of its enumerated properties. Natives in
// StageTextObject.cpp.
package zarvel.text {
    import zarvel.display.BitmapData;
    import zarvel.display.Sprite;
    import zarvel.display.Stage;
    import zarvel.events.EventDispatcher;
    import zarvel.events.FocusEvent;
    import zarvel.events.FullScreenEvent;
    import zarvel.events.Event;
    import zarvel.events.KeyboardEvent;
    import zarvel.events.MouseEvent;
    import zarvel.events.SoftKeyboardEvent;
    import zarvel.geom.Rectangle;

    [native(cls="StageTextClass", instance="StageTextObject", methods="auto")]
    public class StageText extends EventDispatcher {
        // The hidden sprite that stands for the control on the stage.
        private var m_impl:StageTextImpl;

        public function StageText(initOptions:StageTextInitOptions = null) {
            if (initOptions == null)
                initOptions = new StageTextInitOptions();
            super();
            init(initOptions);
            m_impl = new StageTextImpl();
            m_impl.m_owner = this;
            bindImpl(m_impl);
            m_impl.needsSoftKeyboard = true;
        }

        private native function init(initOptions:StageTextInitOptions):void;
        private native function bindImpl(impl:StageTextImpl):void;
        private native function setImplOnStage(on:Boolean):void;
        private native function attachPlatform():void;
        private native function detachPlatform(stage:Stage):void;
        private native function storeEditable(value:Boolean):void;
        private native function disposeNative():void;

        public native function get editable():Boolean;
        public function set editable(value:Boolean):void {
            storeEditable(value);
            m_impl.needsSoftKeyboard = value;
        }
        public native function get text():String;
        public native function set text(value:String):void;
        public native function set clearButtonMode(value:String):void;
        public native function get fontFamily():String;
        public native function set fontFamily(value:String):void;
        public native function get fontSize():int;
        public native function set fontSize(value:int):void;
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get fontWeight():String;
        public native function set fontWeight(value:String):void;
        public native function get fontPosture():String;
        public native function set fontPosture(value:String):void;
        public native function get displayAsPassword():Boolean;
        public native function set displayAsPassword(value:Boolean):void;
        public native function get maxChars():int;
        public native function set maxChars(value:int):void;
        public native function get multiline():Boolean;
        public native function get restrict():String;
        public native function set restrict(value:String):void;
        public native function get returnKeyLabel():String;
        public native function set returnKeyLabel(value:String):void;
        public native function get textAlign():String;
        public native function set textAlign(value:String):void;
        public native function get softKeyboardType():String;
        public native function set softKeyboardType(value:String):void;
        public native function get autoCapitalize():String;
        public native function set autoCapitalize(value:String):void;
        public native function get autoCorrect():Boolean;
        public native function set autoCorrect(value:Boolean):void;
        public native function get locale():String;
        public native function set locale(value:String):void;
        public native function get visible():Boolean;
        public native function set visible(value:Boolean):void;
        public native function get contentType():String;
        public native function set contentType(value:String):void;
        public native function assignFocus():void;
        public native function selectRange(anchorIndex:int, activeIndex:int):void;
        public native function get selectionAnchorIndex():int;
        public native function get selectionActiveIndex():int;
        public function get stage():Stage { return m_impl != null ? m_impl.stage : null; }
        public function set stage(value:Stage):void {
            requireLive();
            var old:Stage = m_impl.stage;
            if (old === value)
                return;
            if (old != null) {
                try { m_impl.removeFullScreenListeners(); } catch (e:Error) {}
                detachPlatform(old);
                old.removeChild(m_impl);
                if (value == null) {
                    setImplOnStage(false);
                    return;
                }
            }
            if (value == null)
                return;
            setImplOnStage(true);
            value.addChild(m_impl);
            attachPlatform();
            try { m_impl.addFullScreenListeners(); } catch (e:Error) {}
        }
        public function get viewPort():Rectangle {
            if (!viewPortSet())
                return new Rectangle(0, 0, 0, 0);
            return new Rectangle(viewPortX, viewPortY, viewPortRight - viewPortX, viewPortBottom - viewPortY);
        }
        public function set viewPort(rect:Rectangle):void {
            requireLive();
            if (rect == null)
                Error.throwError(TypeError, 2007, "rect");
            storeViewPort(rect.x, rect.y, rect.width, rect.height);
        }
        public function drawViewPortToBitmapData(bitmap:BitmapData):void {
            if (bitmap == null)
                Error.throwError(TypeError, 2007, "bitmap");
            requireLive();
            var s:Stage = stage;
            drawViewPort(bitmap, bitmap.width, bitmap.height, s != null ? s.contentsScaleFactor : 0);
        }
        public function dispose():void {
            requireLive();
            stage = null;
            disposeNative();
            m_impl.m_owner = null;
            m_impl = null;
        }

        // What the IME composes and the text does not hold yet.
        internal native function get composition():String;
        private native function requireLive():void;
        private native function viewPortSet():Boolean;
        private native function get viewPortX():Number;
        private native function get viewPortY():Number;
        private native function get viewPortRight():Number;
        private native function get viewPortBottom():Number;
        private native function storeViewPort(x:Number, y:Number, width:Number, height:Number):void;
        private native function drawViewPort(bitmap:BitmapData, width:Number, height:Number, scale:Number):void;
    }

    [native(cls="StageTextInitOptionsClass", instance="StageTextInitOptionsObject", methods="auto")]
    public class StageTextInitOptions {
        public function StageTextInitOptions(multiline:Boolean = false) {
            super();
            this.multiline = multiline;
        }
        public native function get multiline():Boolean;
        public native function set multiline(value:Boolean):void;
    }

    // The sprite of a StageText on a stage: it holds the stage's focus while
    // the StageText edits, turns the focus-out and soft-keyboard events
    // dispatched on it into the StageText's, and lets the device's back,
    // menu and search keys reach the stage. It also shows the control: a
    // text field laid out from the StageText at every frame (its text, the
    // IME's composition after it, its font and its viewport), and a press on
    // it gives the StageText the focus.
    [native(cls="StageTextImplClass", instance="StageTextImplObject", methods="auto")]
    public class StageTextImpl extends Sprite {
        private static const BACK:uint = 16777238;
        private static const MENU:uint = 16777234;
        private static const SEARCH:uint = 16777247;

        internal var m_owner:StageText;
        private var m_field:TextField;

        public function StageTextImpl() {
            super();
            focusRect = false;
            tabIndex = -1;
            tabEnabled = true;
            addEventListener(Event.ENTER_FRAME, showControl);
            addEventListener(MouseEvent.MOUSE_DOWN, onPress);
            addEventListener(FocusEvent.KEY_FOCUS_CHANGE, onKeyFocusChange);
            addEventListener(KeyboardEvent.KEY_DOWN, onKeyDown, false, int.MAX_VALUE);
            addEventListener(KeyboardEvent.KEY_UP, onKeyUp, false, int.MAX_VALUE);
            addMyListeners();
        }

        private function onPress(e:MouseEvent):void {
            if (m_owner != null && m_owner.stage != null)
                m_owner.assignFocus();
        }

        private static function alignOf(code:String):String {
            if (code == "right" || code == "end")
                return TextFormatAlign.RIGHT;
            if (code == "center")
                return TextFormatAlign.CENTER;
            if (code == "justify")
                return TextFormatAlign.JUSTIFY;
            return TextFormatAlign.LEFT;
        }

        private function showControl(e:Event):void {
            var st:StageText = m_owner;
            if (st == null || stage == null)
                return;
            if (m_field == null) {
                m_field = new TextField();
                m_field.selectable = false;
                m_field.mouseEnabled = false;
                addChild(m_field);
            }
            var view:Rectangle = st.viewPort;
            m_field.x = view.x;
            m_field.y = view.y;
            m_field.width = view.width;
            m_field.height = view.height;
            m_field.visible = st.visible;
            m_field.multiline = st.multiline;
            m_field.wordWrap = st.multiline;
            var shown:String = st.text;
            if (st.displayAsPassword)
                shown = new Array(shown.length + 1).join("*");
            shown += st.composition;
            var format:TextFormat = new TextFormat(st.fontFamily, st.fontSize, st.color, st.fontWeight == "bold",
                                                   st.fontPosture == "italic");
            format.align = alignOf(st.textAlign);
            m_field.defaultTextFormat = format;
            if (m_field.text != shown)
                m_field.text = shown;
            m_field.setTextFormat(format);
        }

        // Keyboard navigation never moves the focus off a StageText.
        public function onKeyFocusChange(e:FocusEvent):void { e.preventDefault(); }

        private static function deviceKey(code:uint):Boolean { return code == BACK || code == MENU || code == SEARCH; }

        public function onKeyDown(e:KeyboardEvent):void {
            if (!deviceKey(e.keyCode))
                return;
            if (stage != null) {
                var handled:Boolean = stage.dispatchEvent(e);
                e.stopImmediatePropagation();
                if (handled)
                    return;
                e.preventDefault();
            } else {
                e.stopImmediatePropagation();
                e.preventDefault();
            }
        }

        public function onKeyUp(e:KeyboardEvent):void {
            if (!deviceKey(e.keyCode))
                return;
            if (stage != null)
                stage.dispatchEvent(e);
            e.stopImmediatePropagation();
        }

        public function addFullScreenListeners():void {
            stage.addEventListener(FullScreenEvent.FULL_SCREEN, onFullScreenEvent);
        }
        public function removeFullScreenListeners():void {
            stage.removeEventListener(FullScreenEvent.FULL_SCREEN, onFullScreenEvent);
        }
        public function onFullScreenEvent(e:FullScreenEvent):void { onNativeDisplayStateChangeForStage(); }

        public function focusOutHandler(e:FocusEvent):void {
            e.stopImmediatePropagation();
            onNativeFocusOut();
        }

        public function addMyListeners():void {
            addEventListener(FocusEvent.FOCUS_OUT, focusOutHandler);
            addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, function(e:SoftKeyboardEvent):void {
                e.stopImmediatePropagation();
                onNativeSoftKeyboardActivate();
            });
            addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, function(e:SoftKeyboardEvent):void {
                e.stopImmediatePropagation();
                if (onNativeSoftKeyboardActivating())
                    e.preventDefault();
            });
            addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE, function(e:SoftKeyboardEvent):void {
                e.stopImmediatePropagation();
                onNativeSoftKeyboardDeactivate(e.triggerType);
            });
        }

        public native function onNativeFocusOut():void;
        public native function onNativeSoftKeyboardActivate():void;
        public native function onNativeSoftKeyboardActivating():Boolean;
        public native function onNativeSoftKeyboardDeactivate(triggerType:String):void;
        public native function onNativeDisplayStateChangeForStage():void;
    }

    public class AutoCapitalize {
        public static const NONE:String = "none";
        public static const WORD:String = "word";
        public static const SENTENCE:String = "sentence";
        public static const ALL:String = "all";
        public function AutoCapitalize() {}
    }

    public class ReturnKeyLabel {
        public static const DEFAULT:String = "default";
        public static const DONE:String = "done";
        public static const GO:String = "go";
        public static const NEXT:String = "next";
        public static const SEARCH:String = "search";
        public function ReturnKeyLabel() {}
    }

    public class SoftKeyboardType {
        public static const DEFAULT:String = "default";
        public static const PUNCTUATION:String = "punctuation";
        public static const URL:String = "url";
        public static const NUMBER:String = "number";
        public static const CONTACT:String = "contact";
        public static const EMAIL:String = "email";
        public static const PHONE:String = "phone";
        public static const DECIMAL:String = "decimalpad";
        public function SoftKeyboardType() {}
    }

    public class StageTextContentType {
        public static const NAME:String = "name";
        public static const PASSWORD:String = "password";
        public static const EMAIL_ADDRESS:String = "email_address";
        public static const PHONE_NUMBER:String = "phone_number";
        public static const ADDRESS:String = "address";
        public static const DOB:String = "date_of_birth";
        public static const OTP_SMS:String = "otp_sms";
        public function StageTextContentType() {}
    }

    public class StageTextClearButtonMode {
        public static const NEVER:String = "never";
        public static const WHILE_EDITING:String = "whileEditing";
        public static const UNLESS_EDITING:String = "unlessEditing";
        public static const ALWAYS:String = "always";
        public function StageTextClearButtonMode() {}
    }
}
