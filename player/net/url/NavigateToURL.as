// The two package functions that send a URLRequest without a loader of the
// script's: navigateToURL opens the URL in a window of the system (through
// the player's URL request queue), sendToURL sends the request and ignores
// the answer. Their checks are the natives' (NavigateToURL.cpp).
package zarvel.net {
    public native function navigateToURL(request:URLRequest, window:String = null):void;
    public native function sendToURL(request:URLRequest):void;
}
