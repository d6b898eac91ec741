// The popup list an HTML page's select element opens: a small page of
// its options shown in a lightweight window at the element (or over the
// owner's stage where there are no native windows). The page is built as
// XML; what happens once it has loaded needs an HTML engine, which this
// player does not have, so the popup loader never completes and the popup
// never becomes active.
package zarvel.html {
    import zarvel.display.NativeWindow;
    import zarvel.display.NativeWindowInitOptions;
    import zarvel.display.NativeWindowSystemChrome;
    import zarvel.display.NativeWindowType;
    import zarvel.display.Stage;
    import zarvel.events.Event;
    import zarvel.events.NativeWindowBoundsEvent;
    import zarvel.events.StageOrientationEvent;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.system.ApplicationDomain;

    public class HTMLPopupWindow {
        public static const MIN_POPUP_HEIGHT:uint = 20;
        public static const MIN_POPUP_WIDTH:uint = 50;
        public static const MAX_POPUP_HEIGHT:uint = 400;
        public static const POPUP_WIDTH_DELTA:uint = 16;

        private var m_popupWindowWidth:uint = 0;
        private var m_ownerHtmlControl:HTMLLoader;
        private var m_activePopupWindow:NativeWindow;
        private var m_popupContent:XML;
        private var m_popupHtmlControl:HTMLLoader;
        private var m_allowSelectedItemUpdate:Boolean;
        private var m_closePopupWindowIfNeededClosure:Function;
        private var m_setDeactivateClosure:Function;
        private var m_itemsWidth:Number = NaN;
        private var m_itemsHeight:Number = NaN;

        public function HTMLPopupWindow(owner:HTMLLoader, closePopupWindowIfNeededClosure:Function,
                                        setDeactivateClosure:Function, fontSize:Number) {
            m_ownerHtmlControl = owner;
            m_closePopupWindowIfNeededClosure = closePopupWindowIfNeededClosure;
            m_setDeactivateClosure = setDeactivateClosure;
            m_popupWindowWidth = 0;
            beginPopulate(fontSize);
        }

        // A new page without items, its text at the font size in pixels.
        public function beginPopulate(fontSize:Number):void {
            // The page's script and style are wrapped in comments, which
            // must survive the parse.
            XML.ignoreComments = false;
            m_popupContent = new XML(
                "<html>" +
                "<head>" +
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>" +
                "<script type=\"text/javascript\"><!--\n" +
                "var selectedIndex = -1;\n" +
                "function updateSelectedIndexJS(itemIndex) {\n" +
                "    var item = document.getElementById(itemIndex);\n" +
                "    if (item == null || item.className.indexOf('Disabled') == 0 ||\n" +
                "        item.className.indexOf('Selected') == 0)\n" +
                "        return;\n" +
                "    var previous = document.getElementById(selectedIndex);\n" +
                "    if (previous != null && previous.className.indexOf('Selected') == 0)\n" +
                "        previous.className = previous.className.substring(8);\n" +
                "    item.className = 'Selected' + item.className;\n" +
                "    selectedIndex = itemIndex;\n" +
                "}\n" +
                "//--></script>" +
                "<style type=\"text/css\"><!--\n" +
                "div { padding-left: 4px; padding-right: 4px; cursor: default; -webkit-user-select: none; }\n" +
                ".PopupItem { }\n" +
                ".PopupItem:hover { background-color: #b5e7ff; }\n" +
                ".DisabledPopupItem { color: #aaaaaa; }\n" +
                ".SelectedPopupItem { background-color: #84d3ff; }\n" +
                ".SelectedPopupItem:hover { background-color: #5ab2ef; }\n" +
                ".GroupPopupItem { padding-left: 12px; }\n" +
                ".GroupPopupItem:hover { background-color: #b5e7ff; }\n" +
                ".DisabledGroupPopupItem { padding-left: 12px; color: #aaaaaa; }\n" +
                ".SelectedGroupPopupItem { padding-left: 12px; background-color: #84d3ff; }\n" +
                ".SelectedGroupPopupItem:hover { background-color: #5ab2ef; }\n" +
                ".GroupLabel { font-weight: bold; }\n" +
                ".DisabledGroupLabel { font-weight: bold; color: #aaaaaa; }\n" +
                "--></style>" +
                "</head>" +
                "<body onclick=\"onClickPopup( -1 )\">" +
                "<div id=\"popupItemsRoot\" style=\"border: 1px solid #5a5d5a; position: absolute; top: 0px;" +
                " left: 0px; overflow: auto; background-color: #e7e7e7;\"/>" +
                "</body>" +
                "</html>");
            m_popupContent.head.style.appendChild("div { font-size:" + fontSize.toString(10) + "px; }");
        }

        private function get itemsRoot():XML { return m_popupContent.body.div[0]; }

        public function addOption(label:String, index:uint, selected:Boolean, disabled:Boolean,
                                  inGroup:Boolean):void {
            var item:XML = new XML("<div>" + escapeStringIfNeeded(label) + "</div>");
            var cls:String = disabled ? "Disabled" : (selected ? "Selected" : "");
            if (inGroup)
                cls += "Group";
            cls += "PopupItem";
            item.@id = index;
            item.@style = "white-space: nowrap";
            item.@["class"] = cls;
            if (!disabled)
                item.@onclick = "onClickPopup( " + index + " )";
            if (selected)
                m_popupContent.head.script.appendChild("selectedIndex = " + index + ";");
            itemsRoot.appendChild(item);
        }

        // A label of a group of options: clicking it chooses nothing, so
        // its click stops before the page's.
        public function addGroupLabel(label:String, index:uint, disabled:Boolean):void {
            var item:XML = new XML("<div>" + escapeStringIfNeeded(label) + "</div>");
            item.@["class"] = disabled ? "DisabledGroupLabel" : "GroupLabel";
            item.@onclick = "event.stopPropagation()";
            itemsRoot.appendChild(item);
        }

        public function addSeparator(index:uint):void { itemsRoot.appendChild(new XML("<hr/>")); }

        // The ampersand goes first, so that the entities put in for the
        // other characters are not escaped again.
        public function escapeStringIfNeeded(text:String):String {
            return text.replace(/&/g, "&amp;").replace(/>/g, "&gt;").replace(/</g, "&lt;").replace(/"/g, "&quot;");
        }

        public function updateSelectedItem(index:uint):void {
            if (!m_allowSelectedItemUpdate || m_popupHtmlControl == null)
                return;
            var page:Object = m_popupHtmlControl.window;
            if (page != null && page.updateSelectedIndexJS != null)
                page.updateSelectedIndexJS(index);
        }

        public function show(x:Number, y:Number, width:uint):void {
            close();
            if (m_ownerHtmlControl == null || m_ownerHtmlControl.stage == null)
                return;
            m_popupWindowWidth = width;
            var ownerStage:Stage = m_ownerHtmlControl.stage;
            m_popupHtmlControl = new HTMLLoader();
            m_popupHtmlControl.paintsDefaultBackground = false;
            m_popupHtmlControl.runtimeApplicationDomain = ApplicationDomain.currentDomain;
            if (NativeWindow.isSupported) {
                var options:NativeWindowInitOptions = new NativeWindowInitOptions();
                options.systemChrome = NativeWindowSystemChrome.NONE;
                options.type = NativeWindowType.LIGHTWEIGHT;
                options.transparent = false;
                options.minimizable = false;
                options.maximizable = false;
                options.resizable = true;
                m_activePopupWindow = new NativeWindow(options);
                m_activePopupWindow.alwaysInFront = true;
                var at:Point = ownerStage.nativeWindow != null
                    ? ownerStage.nativeWindow.globalToScreen(new Point(x, y)) : new Point(x, y);
                m_activePopupWindow.x = at.x;
                m_activePopupWindow.y = at.y;
                m_activePopupWindow.minSize = new Point(m_activePopupWindow.minSize.x, MIN_POPUP_HEIGHT);
                m_activePopupWindow.stage.align = "TL";
                m_activePopupWindow.stage.scaleMode = "noScale";
                m_activePopupWindow.stage.addChild(m_popupHtmlControl);
            } else {
                ownerStage.addChild(m_popupHtmlControl);
                ownerStage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGE, onOrientationChange);
            }
            m_popupHtmlControl.addEventListener(Event.COMPLETE, popupCompleteHandler);
            m_popupHtmlControl.loadString(m_popupContent.toXMLString());
        }

        private function popupCompleteHandler(event:Event):void {
            var page:Object = m_popupHtmlControl.window;
            page.onClickPopup = popupClickHandler;
            var root:Object = page.document.getElementById("popupItemsRoot");
            m_itemsWidth = root.scrollWidth;
            m_itemsHeight = root.scrollHeight;
            root.style.position = "static";
            root.style.left = "auto";
            root.style.top = "auto";
            if (m_itemsHeight > MAX_POPUP_HEIGHT) {
                m_itemsHeight = MAX_POPUP_HEIGHT;
                if (m_itemsWidth > m_popupWindowWidth)
                    m_itemsWidth += POPUP_WIDTH_DELTA;
            }
            if (m_activePopupWindow != null)
                m_activePopupWindow.addEventListener(NativeWindowBoundsEvent.RESIZE, onResize);
            var borders:Point = popupItemsRootBorderSize();
            if (m_itemsWidth < m_popupWindowWidth)
                m_itemsWidth = m_popupWindowWidth + borders.x;
            m_itemsHeight += borders.y;
            if (m_activePopupWindow != null) {
                var size:Point = clampToActivePopupWindowLimits(m_itemsWidth, m_itemsHeight);
                var bounds:Rectangle = m_activePopupWindow.bounds;
                bounds.width = size.x;
                bounds.height = size.y;
                m_activePopupWindow.bounds = bounds;
                setPopupHtmlControlSize(int(m_activePopupWindow.width), int(m_activePopupWindow.height));
            } else {
                setPopupHtmlControlSize(int(m_itemsWidth), int(m_itemsHeight));
            }
            m_allowSelectedItemUpdate = true;
            if (m_activePopupWindow != null) {
                m_activePopupWindow.visible = true;
                m_activePopupWindow.orderToFront();
            }
            if (m_ownerHtmlControl.stage != null && m_ownerHtmlControl.stage.nativeWindow != null &&
                m_setDeactivateClosure != null)
                m_setDeactivateClosure();
        }

        private function setPopupHtmlControlSize(width:int, height:int):void {
            var root:Object = m_popupHtmlControl.window.document.getElementById("popupItemsRoot");
            var borders:Point = popupItemsRootBorderSize();
            root.style.width = (width - borders.x) + "px";
            root.style.height = (height - borders.y) + "px";
            if (m_activePopupWindow == null && m_ownerHtmlControl.stage != null) {
                m_popupHtmlControl.width = m_ownerHtmlControl.stage.stageWidth;
                m_popupHtmlControl.height = m_ownerHtmlControl.stage.stageHeight;
                root.style.position = "absolute";
                root.style.boxShadow = "0px 0px 10px #000000";
                root.style.border = "1px solid 5a5d5a";
                root.style.backgroundColor = "#e7e7e7";
                m_popupHtmlControl.window.document.body.style.backgroundColor = "rgba(0, 0, 0, 0.30)";
            } else {
                m_popupHtmlControl.width = width;
                m_popupHtmlControl.height = height;
            }
        }

        private function clampToActivePopupWindowLimits(width:Number, height:Number):Point {
            var min:Point = m_activePopupWindow.minSize;
            var max:Point = m_activePopupWindow.maxSize;
            return new Point(Math.max(min.x, Math.min(max.x, width)), Math.max(min.y, Math.min(max.y, height)));
        }

        // The items element's borders: left plus right, top plus bottom.
        private function popupItemsRootBorderSize():Point {
            return new Point(getCSSPropertyAsFloat("border-left-width") + getCSSPropertyAsFloat("border-right-width"),
                             getCSSPropertyAsFloat("border-top-width") + getCSSPropertyAsFloat("border-bottom-width"));
        }

        private function getCSSPropertyAsFloat(name:String):Number {
            var page:Object = m_popupHtmlControl.window;
            var root:Object = page.document.getElementById("popupItemsRoot");
            return page.getComputedStyle(root, null).getPropertyCSSValue(name).getFloatValue(5);
        }

        private function onResize(event:NativeWindowBoundsEvent):void {
            setPopupHtmlControlSize(int(event.afterBounds.width), int(event.afterBounds.height));
        }

        private function onOrientationChange(event:Event):void {
            setPopupHtmlControlSize(int(m_itemsWidth), int(m_itemsHeight));
        }

        private function popupClickHandler(index:int):void {
            if (m_activePopupWindow != null)
                m_activePopupWindow.removeEventListener(Event.DEACTIVATE, onDeactivate);
            m_allowSelectedItemUpdate = false;
            doDismiss();
        }

        private function onDeactivate(event:Event):void { doDismiss(); }

        private function doDismiss():void {
            m_allowSelectedItemUpdate = false;
            if (m_closePopupWindowIfNeededClosure != null)
                m_closePopupWindowIfNeededClosure();
        }

        public function close():void {
            m_allowSelectedItemUpdate = false;
            if (m_popupHtmlControl == null)
                return;
            if (m_activePopupWindow == null) {
                if (m_popupHtmlControl.stage != null)
                    m_popupHtmlControl.stage.removeEventListener(StageOrientationEvent.ORIENTATION_CHANGE,
                                                                 onOrientationChange);
            } else {
                m_activePopupWindow.close();
                m_activePopupWindow = null;
            }
            m_popupHtmlControl = null;
        }

        public function isActive():Boolean { return m_activePopupWindow != null && m_activePopupWindow.active; }
    }
}
