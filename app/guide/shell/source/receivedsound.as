package source {
    import zarvel.net.URLRequest;

    // The narration request received last (TWMAIN.soundEventHandler).
    public var receivedsound:URLRequest;
}
