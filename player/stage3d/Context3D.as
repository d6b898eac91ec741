// Context3D: the device a Stage3D made, with its back buffer, render state,
// draws and resources. The script half maps the names scripts pass to the
// codes the device takes and packs numbers into little-endian floats; the
// natives (Context3DObject.cpp) run the device and raise its errors.
package zarvel.display3D {
    import zarvel.display.BitmapData;
    import zarvel.display.Stage3D;
    import zarvel.display3D.textures.CubeTexture;
    import zarvel.display3D.textures.RectangleTexture;
    import zarvel.display3D.textures.Texture;
    import zarvel.display3D.textures.TextureBase;
    import zarvel.display3D.textures.VideoTexture;
    import zarvel.events.ErrorEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.geom.Matrix3D;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.utils.ByteArray;

    [native(cls="Context3DClass", instance="Context3DObject", methods="auto")]
    public final class Context3D extends EventDispatcher {
        private static var s_making:Boolean = false;

        internal static const kVertexFormats:Object = {float1: 16, float2: 32, float3: 48, float4: 64, bytes4: 65,
                                                       rgba: 65};
        internal static const kProgramTypes:Object = {vertex: 0, fragment: 1};
        internal static const kFaces:Object = {none: 0, front: 1, back: 2, frontAndBack: 3};
        internal static const kCompareModes:Object = {always: 0, never: 1, less: 2, lessEqual: 3, equal: 4,
                                                      greaterEqual: 5, greater: 6, notEqual: 7};
        internal static const kStencilActions:Object = {keep: 0, zero: 1, incrementSaturate: 2,
                                                        decrementSaturate: 3, invert: 4, incrementWrap: 5,
                                                        decrementWrap: 6, set: 7};
        internal static const kWrapModes:Object = {clamp: 0, repeat: 1, clamp_u_repeat_v: 2, repeat_u_clamp_v: 3};
        internal static const kFilters:Object = {nearest: 0, linear: 1, anisotropic2x: 2, anisotropic4x: 3,
                                                 anisotropic8x: 4, anisotropic16x: 5};
        internal static const kMipFilters:Object = {mipnone: 0, mipnearest: 1, miplinear: 2};
        internal static const kBlendFactors:Object = {zero: 0, one: 1, sourceColor: 2, sourceAlpha: 3,
                                                      oneMinusSourceAlpha: 4, oneMinusSourceColor: 5,
                                                      destinationColor: 6, destinationAlpha: 7,
                                                      oneMinusDestinationAlpha: 8, oneMinusDestinationColor: 9};
        internal static const kFillModes:Object = {solid: 1, wireframe: 2};
        internal static const kTextureFormats:Object = {bgra: 1, rgbaHalfFloat: 2, rgFloat: 3, rgbaFloat: 4,
                                                        rFloat: 5, compressed: 6, rgHalfFloat: 7,
                                                        compressedAlpha: 8, bgrPacked565: 9, bgraPacked4444: 10,
                                                        bgraSRGB: 11, compressedSRGB: 12, compressedAlphaSRGB: 13,
                                                        compressedYCoCgAlpha: 14, compressedYCoCgAlphaSRGB: 15};
        internal static const kProfileNames:Array = ["baselineConstrained", "baseline", "baselineExtended",
                                                     "standardConstrained", "standard", "standardExtended",
                                                     "enhanced"];

        private var m_stage3D:Stage3D = null;
        // The textures with asynchronous uploads not told yet, by id, and
        // how many each has.
        private var m_uploading:Object = {};
        private var m_uploadCounts:Object = {};
        // The video textures by id: they hear of their source's frames
        // until they or this context are disposed.
        private var m_videoTextures:Object = {};
        private var m_errorChecking:Boolean = false;

        public function Context3D() {
            if (!s_making)
                Error.throwError(ArgumentError, 2012, "Context3D");
            super(null);
        }

        // A context on a new device for the Stage3D; null when none can be
        // made (the render mode, the stage's, or no GPU context).
        public static function makeForStage3D(owner:Stage3D, renderMode:int, profile:int,
                                              acceptedProfiles:uint):Context3D {
            s_making = true;
            var made:Context3D = new Context3D();
            s_making = false;
            if (!made.attachDevice(renderMode, profile, acceptedProfiles))
                return null;
            made.m_stage3D = owner;
            return made;
        }

        // Every context takes video textures.
        public static function get supportsVideoTexture():Boolean { return true; }

        // The formatted player message of an error id.
        public static native function messageOf(id:int):String;
        // A profiler capturing Stage3D calls hears of a context request.
        public static native function captureRequest(mode:uint, profile:uint):void;

        internal static function codeOf(table:Object, name:String, parameter:String):int {
            if (name == null)
                Error.throwError(TypeError, 2007, parameter);
            if (!table.hasOwnProperty(name))
                Error.throwError(ArgumentError, 2008, parameter);
            return table[name];
        }

        private native function attachDevice(renderMode:int, profile:int, acceptedProfiles:uint):Boolean;
        private native function get profileCode():int;
        internal native function get disposed():Boolean;

        private native function get deviceInfo():String;
        private static const kProfileSuffixes:Array = [" (Baseline Constrained)", "", " (Baseline Extended)",
                                                       " (Standard Constrained)", " (Standard)",
                                                       " (Standard Extended)", " (Enhanced)"];
        public function get driverInfo():String {
            if (disposed)
                return "Disposed";
            var code:int = profileCode;
            return deviceInfo + (code >= 0 && code < kProfileSuffixes.length ? kProfileSuffixes[code] : "");
        }
        public function get profile():String {
            var code:int = profileCode;
            return code >= 0 && code < kProfileNames.length ? kProfileNames[code] : null;
        }
        public function get enableErrorChecking():Boolean { return m_errorChecking; }
        public function set enableErrorChecking(value:Boolean):void { m_errorChecking = value; }
        public native function get ignoreResourceLimits():Boolean;
        public native function set ignoreResourceLimits(value:Boolean):void;
        public native function get backBufferWidth():int;
        public native function get backBufferHeight():int;
        public native function get maxBackBufferWidth():int;
        public native function set maxBackBufferWidth(width:int):void;
        public native function get maxBackBufferHeight():int;
        public native function set maxBackBufferHeight(height:int):void;
        public native function get totalGPUMemory():Number;

        public native function configureBackBuffer(width:int, height:int, antiAlias:int,
                                                   enableDepthAndStencil:Boolean = true,
                                                   wantsBestResolution:Boolean = false,
                                                   wantsBestResolutionOnBrowserZoom:Boolean = false):void;
        public function clear(red:Number = 0.0, green:Number = 0.0, blue:Number = 0.0, alpha:Number = 1.0,
                              depth:Number = 1.0, stencil:uint = 0, mask:uint = 0xffffffff):void {
            clearNative(red, green, blue, alpha, depth, stencil, mask, m_errorChecking);
        }
        private native function clearNative(red:Number, green:Number, blue:Number, alpha:Number, depth:Number,
                                            stencil:uint, mask:uint, errorChecking:Boolean):void;
        // The presented frame is shown on the stage at the Stage3D's place.
        // A context whose GPU context went away is disposed, and its
        // Stage3D makes a new one.
        public function present():void {
            var owner:Stage3D = m_stage3D;
            presentNative(m_errorChecking, owner != null, owner != null ? owner.x : 0, owner != null ? owner.y : 0,
                          owner != null && owner.visible);
            if (owner != null && contextLost)
                dispose(true);
        }
        private native function get contextLost():Boolean;
        private native function presentNative(errorChecking:Boolean, shown:Boolean, x:Number, y:Number,
                                              visible:Boolean):void;

        public function dispose(recreate:Boolean = true):void {
            disposeDevice();
            m_videoTextures = {};
            m_uploading = {};
            m_uploadCounts = {};
            if (m_stage3D != null) {
                var owner:Stage3D = m_stage3D;
                m_stage3D = null;
                owner.onContextDisposed(recreate);
            }
        }
        // A new request of the Stage3D replaces this context.
        public function disposeFromStage():void {
            m_stage3D = null;
            disposeDevice();
            m_videoTextures = {};
            m_uploading = {};
            m_uploadCounts = {};
        }
        private native function disposeDevice():void;

        // ---- resources ----
        internal native function createResource(kind:int, a:int, b:int, c:int, format:int, flag:Boolean):uint;
        internal native function disposeResource(id:uint):void;
        internal native function uploadVertexBytes(id:uint, data:ByteArray, offset:uint, start:int, count:int):void;
        internal native function uploadVertexDoubles(id:uint, data:ByteArray, start:int, count:int):void;
        internal native function uploadIndexBytes(id:uint, data:ByteArray, offset:uint, start:int, count:int):void;
        internal native function uploadProgramBytes(id:uint, vertex:ByteArray, fragment:ByteArray):void;
        internal native function uploadTextureBitmap(id:uint, side:int, level:int, source:BitmapData):void;
        internal native function uploadTextureBytes(id:uint, side:int, level:int, data:ByteArray, offset:uint):void;
        internal native function uploadTextureCompressed(id:uint, data:ByteArray, offset:uint, async:Boolean):void;
        internal native function uploadTextureAsync(id:uint, source:Object, offset:uint, bytes:Boolean):void;
        private native function takeFinishedUploads():Array;

        // What the texture classes (another package) call.
        public function uploadTextureFromBitmap(id:uint, side:int, level:int, source:BitmapData):void {
            uploadTextureBitmap(id, side, level, source);
        }
        public function uploadTextureFromBytes(id:uint, side:int, level:int, data:ByteArray, offset:uint):void {
            uploadTextureBytes(id, side, level, data, offset);
        }
        // An asynchronous upload tells its outcome by an event of the
        // texture at a frame after it finished.
        public function uploadTextureFromKtf(texture:TextureBase, data:ByteArray, offset:uint, async:Boolean):void {
            uploadTextureCompressed(texture.id, data, offset, async);
            if (async)
                uploading(texture);
        }
        // Level 0 from a BitmapData, or from a ByteArray (`bytes`) at an
        // offset, on the loader thread.
        public function uploadTextureLater(texture:TextureBase, source:Object, offset:uint, bytes:Boolean):void {
            uploadTextureAsync(texture.id, source, offset, bytes);
            uploading(texture);
        }
        private function uploading(texture:TextureBase):void {
            m_uploading[texture.id] = texture;
            m_uploadCounts[texture.id] = (m_uploadCounts[texture.id] | 0) + 1;
        }
        public function disposeTexture(id:uint):void {
            delete m_videoTextures[id];
            disposeResource(id);
        }

        // ---- video textures ----
        private native function bindVideoTexture(id:uint, texture:VideoTexture):void;
        private native function attachVideoSource(id:uint, source:Object, camera:Boolean):void;
        private native function videoTextureSize(id:uint, height:Boolean):int;
        public function createVideoTexture():VideoTexture {
            var id:uint = createResource(8, 0, 0, 0, 1, false);
            var made:VideoTexture = new VideoTexture(this, id);
            bindVideoTexture(id, made);
            m_videoTextures[id] = made;
            return made;
        }
        // What VideoTexture (another package) calls.
        public function attachVideoTextureSource(id:uint, source:Object, camera:Boolean):void {
            attachVideoSource(id, source, camera);
        }
        public function videoTextureWidth(id:uint):int { return videoTextureSize(id, false); }
        public function videoTextureHeight(id:uint):int { return videoTextureSize(id, true); }
        // The stage's frame: "textureReady" for each asynchronous upload
        // that finished, "error" for each that failed: those of the 2D
        // textures first, then the cube textures', then the rectangle
        // textures', each in the order of the calls.
        public function pollAsyncUploads():void {
            var done:Array = takeFinishedUploads();
            var told:Array = [];
            for (var i:int = 0; i + 1 < done.length; i += 2) {
                var id:uint = done[i];
                told.push(m_uploading[id]);
                if (--m_uploadCounts[id] <= 0) {
                    delete m_uploading[id];
                    delete m_uploadCounts[id];
                }
            }
            for (var kind:int = 0; kind < 3; kind++) {
                for (var j:int = 0; j < told.length; j++) {
                    var texture:TextureBase = told[j];
                    var of:int = texture is Texture ? 0 : texture is CubeTexture ? 1 : 2;
                    if (texture == null || of != kind)
                        continue;
                    var error:int = done[2 * j + 1];
                    texture.dispatchEvent(error == 0 ? new Event(Event.TEXTURE_READY)
                                                     : new ErrorEvent(ErrorEvent.ERROR, false, false,
                                                                      messageOf(error), error));
                }
            }
        }

        public function createVertexBuffer(numVertices:int, data32PerVertex:int,
                                           bufferUsage:String = "staticDraw"):VertexBuffer3D {
            codeOf({staticDraw: 0, dynamicDraw: 1}, bufferUsage, "bufferUsage");
            return new VertexBuffer3D(this, createResource(6, numVertices, data32PerVertex, 0, 0, false),
                                      numVertices, data32PerVertex);
        }
        // Instanced drawing comes with the standard extended profile: a
        // weaker context (a disposed one has none) refuses before anything
        // else is looked at.
        public function createVertexBufferForInstances(numVertices:int, data32PerVertex:int,
                                                       instancesPerElement:int,
                                                       bufferUsage:String = "staticDraw"):VertexBuffer3D {
            if (profileCode <= 4)
                Error.throwError(Error, 3787);
            codeOf({staticDraw: 0, dynamicDraw: 1}, bufferUsage, "bufferUsage");
            return new VertexBuffer3D(this, createResource(6, numVertices, data32PerVertex, instancesPerElement, 0,
                                                           true), numVertices, data32PerVertex);
        }
        public function createIndexBuffer(numIndices:int, bufferUsage:String = "staticDraw"):IndexBuffer3D {
            codeOf({staticDraw: 0, dynamicDraw: 1}, bufferUsage, "bufferUsage");
            return new IndexBuffer3D(this, createResource(5, numIndices, 0, 0, 0, false), numIndices);
        }
        public function createProgram():Program3D { return new Program3D(this, createResource(4, 0, 0, 0, 0, false)); }
        public function createTexture(width:int, height:int, format:String, optimizeForRenderToTexture:Boolean,
                                      streamingLevels:int = 0):Texture {
            var code:int = codeOf(kTextureFormats, format, "textureFormat");
            return new Texture(this, createResource(1, width, height, streamingLevels, code,
                                                    optimizeForRenderToTexture), width, height);
        }
        public function createRectangleTexture(width:int, height:int, format:String,
                                               optimizeForRenderToTexture:Boolean):RectangleTexture {
            var code:int = codeOf(kTextureFormats, format, "textureFormat");
            return new RectangleTexture(this, createResource(7, width, height, 0, code, optimizeForRenderToTexture),
                                        width, height);
        }
        public function createCubeTexture(size:int, format:String, optimizeForRenderToTexture:Boolean,
                                          streamingLevels:int = 0):CubeTexture {
            var code:int = codeOf(kTextureFormats, format, "textureFormat");
            return new CubeTexture(this, createResource(2, size, size, streamingLevels, code,
                                                        optimizeForRenderToTexture), size);
        }

        // ---- render state ----
        private native function setProgramId(id:uint):void;
        private native function setConstantsBytes(programType:int, firstRegister:int, data:ByteArray, offset:uint,
                                                  numRegisters:int):void;
        private native function setConstantsDoubles(programType:int, firstRegister:int, data:ByteArray,
                                                    numRegisters:int):void;
        private native function setStream(index:int, id:uint, offset:int, format:int):void;
        private native function setTextureId(sampler:int, id:uint):void;
        private native function setSamplerCodes(sampler:int, wrap:int, filter:int, mipfilter:int):void;
        private native function setBlendCodes(source:int, destination:int):void;
        private native function setColorMaskFlags(red:Boolean, green:Boolean, blue:Boolean, alpha:Boolean):void;
        private native function setCullingCode(face:int):void;
        private native function setDepthCodes(depthMask:Boolean, compare:int):void;
        private native function setStencilCodes(face:int, compare:int, bothPass:int, depthFail:int,
                                                depthPassStencilFail:int):void;
        private native function setStencilValues(reference:uint, readMask:uint, writeMask:uint):void;
        private native function setScissor(on:Boolean, x:Number, y:Number, width:Number, height:Number):void;
        private native function setFillModeCode(mode:int):void;
        private native function setTarget(id:uint, depthAndStencil:Boolean, surface:int, antiAlias:int,
                                          slot:int):void;
        private native function drawNative(id:uint, firstIndex:int, numTriangles:int, errorChecking:Boolean,
                                           instances:int):void;
        private native function readBackNative(destination:BitmapData, hasRect:Boolean, x:Number, y:Number,
                                               width:Number, height:Number, hasPoint:Boolean, px:Number,
                                               py:Number):void;

        public function setProgram(program:Program3D):void {
            setProgramId(program == null || program.owner != this ? 0 : program.id);
        }

        // The vector's numbers as they are (their record keeps the doubles).
        private static function doubleBytes(values:Vector.<Number>, count:int):ByteArray {
            var bytes:ByteArray = new ByteArray();
            bytes.endian = "littleEndian";
            for (var i:int = 0; i < count; i++)
                bytes.writeDouble(values[i]);
            return bytes;
        }

        private static function floatBytes(values:Vector.<Number>, count:int):ByteArray {
            var bytes:ByteArray = new ByteArray();
            bytes.endian = "littleEndian";
            for (var i:int = 0; i < count; i++)
                bytes.writeFloat(values[i]);
            return bytes;
        }

        public function setProgramConstantsFromVector(programType:String, firstRegister:int, data:Vector.<Number>,
                                                      numRegisters:int = -1):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            var n:int = data.length / 4;
            if (numRegisters >= 0) {
                if (n < numRegisters)
                    Error.throwError(RangeError, 3669);
                n = numRegisters;
            }
            var type:int = codeOf(kProgramTypes, programType, "programType");
            setConstantsDoubles(type, firstRegister, doubleBytes(data, n * 4), n);
        }

        public function setProgramConstantsFromMatrix(programType:String, firstRegister:int, matrix:Matrix3D,
                                                      transposedMatrix:Boolean = false):void {
            if (matrix == null)
                Error.throwError(TypeError, 2007, "matrix");
            var type:int = codeOf(kProgramTypes, programType, "programType");
            var m:Vector.<Number> = matrix.rawData;
            var values:Vector.<Number> = new Vector.<Number>(16);
            for (var r:int = 0; r < 4; r++)
                for (var c:int = 0; c < 4; c++)
                    values[4 * r + c] = transposedMatrix ? m[4 * c + r] : m[4 * r + c];
            setConstantsBytes(type, firstRegister, floatBytes(values, 16), 0, 4);
        }

        public function setProgramConstantsFromByteArray(programType:String, firstRegister:int, numRegisters:int,
                                                         data:ByteArray, byteArrayOffset:uint):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            var type:int = codeOf(kProgramTypes, programType, "programType");
            if (byteArrayOffset >= data.length || numRegisters < 0 ||
                data.length - byteArrayOffset < uint(numRegisters) * 16)
                Error.throwError(RangeError, 3669);
            setConstantsBytes(type, firstRegister, data, byteArrayOffset, numRegisters);
        }

        public function setVertexBufferAt(index:int, buffer:VertexBuffer3D, bufferOffset:int = 0,
                                          format:String = "float4"):void {
            if (buffer == null || buffer.owner != this || buffer.disposed) {
                setStream(index, 0, 0, 0);
                return;
            }
            setStream(index, buffer.id, bufferOffset, codeOf(kVertexFormats, format, "vertexStreamFormat"));
        }

        public function setTextureAt(sampler:int, texture:TextureBase):void {
            setTextureId(sampler, texture == null || texture.owner != this ? 0 : texture.id);
        }

        public function setSamplerStateAt(sampler:int, wrap:String, filter:String, mipfilter:String):void {
            var w:int = codeOf(kWrapModes, wrap, "wrap");
            var f:int = codeOf(kFilters, filter, "filter");
            var m:int = codeOf(kMipFilters, mipfilter, "mipfilter");
            setSamplerCodes(sampler, w, f, m);
        }

        public function setBlendFactors(blendSource:String, blendDestination:String):void {
            var s:int = codeOf(kBlendFactors, blendSource, "blendSource");
            setBlendCodes(s, codeOf(kBlendFactors, blendDestination, "blendDestination"));
        }

        public function setColorMask(red:Boolean, green:Boolean, blue:Boolean, alpha:Boolean):void {
            setColorMaskFlags(red, green, blue, alpha);
        }

        public function setCulling(triangleFaceToCull:String):void {
            setCullingCode(codeOf(kFaces, triangleFaceToCull, "triangleFaceToCull"));
        }

        public function setDepthTest(depthMask:Boolean, passCompareMode:String):void {
            setDepthCodes(depthMask, codeOf(kCompareModes, passCompareMode, "passCompareMode"));
        }

        public function setStencilActions(triangleFace:String = "frontAndBack", compareMode:String = "always",
                                          actionOnBothPass:String = "keep", actionOnDepthFail:String = "keep",
                                          actionOnDepthPassStencilFail:String = "keep"):void {
            var face:int = codeOf(kFaces, triangleFace, "triangleFace");
            var compare:int = codeOf(kCompareModes, compareMode, "compareMode");
            var both:int = codeOf(kStencilActions, actionOnBothPass, "actionOnBothPass");
            var depthFail:int = codeOf(kStencilActions, actionOnDepthFail, "actionOnDepthFail");
            var stencilFail:int = codeOf(kStencilActions, actionOnDepthPassStencilFail,
                                         "actionOnDepthPassStencilFail");
            setStencilCodes(face, compare, both, depthFail, stencilFail);
        }

        public function setStencilReferenceValue(referenceValue:uint, readMask:uint = 255,
                                                 writeMask:uint = 255):void {
            setStencilValues(referenceValue, readMask, writeMask);
        }

        public function setScissorRectangle(rectangle:Rectangle):void {
            if (rectangle == null)
                setScissor(false, 0, 0, 0, 0);
            else
                setScissor(true, rectangle.x, rectangle.y, rectangle.width, rectangle.height);
        }

        public function setFillMode(fillMode:String):void { setFillModeCode(codeOf(kFillModes, fillMode, "fillmode")); }

        public function setRenderToBackBuffer():void {
            for (var slot:int = 0; slot < 4; slot++)
                setTarget(0, false, 0, 0, slot);
        }

        public function setRenderToTexture(texture:TextureBase, enableDepthAndStencil:Boolean = false,
                                           antiAlias:int = 0, surfaceSelector:int = 0,
                                           colorOutputIndex:int = 0):void {
            var limit:int = texture is CubeTexture ? 5 : 0;
            if (texture != null && !(texture is Texture || texture is CubeTexture || texture is RectangleTexture))
                throw new ArgumentError("texture argument not derived from TextureBase (can be Texture, " +
                                        "CubeTexture, or if supported, RectangleTexture)");
            if (texture != null && (surfaceSelector < 0 || surfaceSelector > limit))
                Error.throwError(ArgumentError, texture is CubeTexture ? 3772 :
                                                texture is RectangleTexture ? 3773 : 3771);
            if (uint(colorOutputIndex) > 3)
                Error.throwError(ArgumentError, 3770);
            if (colorOutputIndex > 0 && profileCode <= 3)
                Error.throwError(ArgumentError, 3779);
            if (antiAlias < 0)
                antiAlias = 0;
            if (antiAlias > 8)
                antiAlias = 8;
            setTarget(texture == null || texture.owner != this ? 0 : texture.id, enableDepthAndStencil,
                      surfaceSelector, antiAlias, colorOutputIndex);
        }

        public function drawTriangles(indexBuffer:IndexBuffer3D, firstIndex:int = 0, numTriangles:int = -1):void {
            if (indexBuffer == null)
                Error.throwError(TypeError, 2007, "indexBuffer");
            drawNative(indexBuffer.owner == this ? indexBuffer.id : 0, firstIndex, numTriangles, m_errorChecking, 0);
        }

        public function drawTrianglesInstanced(indexBuffer:IndexBuffer3D, numInstances:int, firstIndex:int = 0,
                                               numTriangles:int = -1):void {
            if (numInstances < 0)
                Error.throwError(RangeError, 2027, "numInstances", numInstances);
            if (profileCode <= 4)
                Error.throwError(Error, 3787);
            if (indexBuffer == null)
                Error.throwError(TypeError, 2007, "indexBuffer");
            drawNative(indexBuffer.owner == this ? indexBuffer.id : 0, firstIndex, numTriangles, m_errorChecking,
                       numInstances);
        }

        public function drawToBitmapData(destination:BitmapData, srcRect:Rectangle = null,
                                         destPoint:Point = null):void {
            if (disposed)
                Error.throwError(Error, 3694);
            if (destination == null)
                Error.throwError(TypeError, 2007, "destination");
            readBackNative(destination, srcRect != null, srcRect ? srcRect.x : 0, srcRect ? srcRect.y : 0,
                           srcRect ? srcRect.width : 0, srcRect ? srcRect.height : 0, destPoint != null,
                           destPoint ? destPoint.x : 0, destPoint ? destPoint.y : 0);
        }
    }
}
