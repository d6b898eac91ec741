package source.Troubleshoot {
    import zarvel.text.TextFormat;

    // The format of the result number, one for every result screen: each new
    // Generic replaces it, and its onstage reads it.
    public var Tformat2:TextFormat;
}
