// The package-level natives of zarvel.profiler.
package zarvel.profiler {
    // Outlines the regions redrawn in each frame, in the colour given (its
    // alpha is taken as opaque); switching them off redraws the whole stage
    // so that the outlines go.
    public native function showRedrawRegions(on:Boolean, color:uint = 16711680):void;
}
