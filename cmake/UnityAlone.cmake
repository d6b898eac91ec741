# Library sources that compile alone instead of in their library's batches
# (tuvo_library): each declares a name that a neighbour in its batch
# declares too in one scope, in its own anonymous namespace or through a
# header of another folder (libjpeg's headers define macros such as LOCAL,
# GLOBAL and TRUE that would reach the files after it; the X11 headers of
# SDL's window-manager record define DisableScreenSaver and the like).
# Paths are relative to the tree.
set(TUVO_UNITY_ALONE
  platform/linux/app/SdlNativeWindow.cpp
  player/api/bitmap/BitmapDataOperations.cpp
  player/api/bitmap/BitmapObject.cpp
  player/api/display/DisplayGeometry.cpp
  player/api/display/DisplayGeometry3D.cpp
  player/api/display/DisplayObject.cpp
  player/api/display/InteractiveObject.cpp
  player/api/display/SimpleButton.cpp
  player/api/display/TabFocus.cpp
  player/api/display/TransformObject.cpp
  player/api/geom/PerspectiveProjectionObject.cpp
  player/api/loading/LoaderInfoObject.cpp
  player/api/loading/LoaderObject.cpp
  player/api/text/TextFormatObject.cpp
  player/api/text/engine/TextEngineNatives.cpp
  player/display/Placement.cpp
  player/display/StaticTextPaint.cpp
  player/fontengine/layout/TextShaper.cpp
  player/image/JpegDecoder.cpp
  player/image/JpegEncoder.cpp
  player/image/jpegxr/JxrEncoder.cpp
  player/image/jpegxr/JxrEncoderEntropy.cpp
  player/legacy/LegacyStringTable.cpp
  player/render/gl/TexturePixelSurface.cpp
  player/render/gpu/GpuDisplacementMapFilter.cpp
  player/render/gpu/GpuFilter.cpp
  player/stage/StagePicture.cpp
  player/text/RichEditHtml.cpp
  player/text/RichEditWrap.cpp
  player/text/StemSnapper.cpp
  player/text/TextFieldContent.cpp
  player/text/TextFieldPainter.cpp
  player/text/field/LegacyTextField.cpp
  player/text/field/LegacyTextFormat.cpp
  vm/builtins/ArrayObject.cpp
  vm/builtins/DateMath.cpp
  vm/builtins/DateParser.cpp
  vm/builtins/StringClass.cpp
  vm/builtins/VectorNatives.cpp
  vm/builtins/XMLListMethods.cpp
  vm/builtins/XMLObject.cpp
  vm/builtins/XmlPrinter.cpp
  vm/gc/GCAlloc.cpp
  vm/gc/MemProtect.cpp
)
