package source {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.NetStatusEvent;
    import zarvel.net.NetStream;
    CONFIG::video {
        import zarvel.desktop.NativeApplication;
        import zarvel.desktop.SystemIdleMode;
        import zarvel.events.StageVideoAvailabilityEvent;
        import zarvel.geom.Rectangle;
        import zarvel.media.StageVideo;
        import zarvel.media.StageVideoAvailability;
        import zarvel.media.Video;
        import zarvel.net.NetConnection;
    }

    // A video player: one file of the application's, on the stage video
    // plane when there is one and in a Video object otherwise. While it
    // plays the device stays awake; sent to the background it pauses.
    // "StopEvent" (bubbling) tells the end of the video. release() gives
    // the device its idle mode back and stops listening to the application.
    public class MobileVideo extends MovieClip {
        public var stream:NetStream = null;

        public function MobileVideo(file:*, stageX:*, stageY:*, stageWidth:*, stageHeight:*,
                                    videoX:*, videoY:*, videoScaleY:*, videoScaleX:*) {
            super();
            var player:MobileVideo = this;
            var availability:Function = function(event:*):void {
                CONFIG::video {
                    var available:Boolean = event.availability == StageVideoAvailability.AVAILABLE;
                    trace("@stageVideoState" + (available ? "true" : "false"));
                    var connection:NetConnection = new NetConnection();
                    connection.connect(null);
                    stream = new NetStream(connection);
                    stream.client = player;
                    if (available) {
                        var plane:StageVideo = stage.stageVideos[0];
                        plane.viewPort = new Rectangle(stageX, stageY, stageWidth, stageHeight);
                        plane.attachNetStream(stream);
                    } else {
                        var video:Video = new Video(320, 240);
                        video.x = videoX;
                        video.y = videoY;
                        video.scaleY = videoScaleY;
                        video.scaleX = videoScaleX;
                        trace("MobileVideo line 73  " + videoX + " " + videoY);
                        addChild(video);
                        video.attachNetStream(stream);
                        // A stage video plane lies under the whole display
                        // list; the Video in its place keeps that order on
                        // its screen: under the screen's other layers, whose
                        // window shows it and whose title and buttons stay
                        // above it.
                        if (player.parent)
                            player.parent.setChildIndex(player, 0);
                    }
                    stream.play(file);
                    stream.addEventListener(NetStatusEvent.NET_STATUS, netStatusHandler);
                    stage.removeEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, availability);
                }
            };
            var added:Function = function(event:Event):void {
                CONFIG::video {
                    stage.addEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, availability);
                }
            };
            CONFIG::video {
                NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
                NativeApplication.nativeApplication.addEventListener(Event.DEACTIVATE, handleDeactivate);
            }
            addEventListener(Event.ADDED_TO_STAGE, added);
        }

        public function onMetaData(info:Object):void {
        }

        // In the background the clip waits where it is.
        public function handleDeactivate(event:Event):void {
            CONFIG::video {
                if (stream)
                    stream.pause();
            }
        }

        public function release():void {
            CONFIG::video {
                NativeApplication.nativeApplication.removeEventListener(Event.DEACTIVATE, handleDeactivate);
                NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.NORMAL;
            }
        }

        public function netStatusHandler(event:*):void {
            trace("@netStatusHandler code == " + event.info.code);
            if (event.info.code == "NetStream.Play.Stop")
                dispatchEvent(new Event("StopEvent", true, false));
        }
    }
}
