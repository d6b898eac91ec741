// Listens, from its constructor, to the load events of its own LoaderInfo
// and traces each with the byte counts it reads then, between the frames'
// "enterFrame" and "exitFrame".
package {
    import zarvel.display.LoaderInfo;
    import zarvel.display.Sprite;
    import zarvel.events.Event;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.ProgressEvent;

    public class RootLoadEvents extends Sprite {
        private var frame:int = 1;

        public function RootLoadEvents() {
            var info:LoaderInfo = loaderInfo;
            var child:Sprite = new Sprite();
            addChild(child);
            trace("constructor " + counts() + " same " + (child.loaderInfo == info));
            for each (var type:String in [Event.OPEN, ProgressEvent.PROGRESS, Event.INIT, Event.COMPLETE,
                                          IOErrorEvent.IO_ERROR]) {
                info.addEventListener(type, heard);
            }
            addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("enterFrame " + frame); });
            addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame " + frame); frame++; });
        }

        private function counts():String {
            return loaderInfo.bytesLoaded + "/" + loaderInfo.bytesTotal;
        }

        private function heard(e:Event):void {
            trace(e.type + " " + counts() + " content " + (loaderInfo.content == this) + " target " +
                  (e.target == loaderInfo));
        }
    }
}
