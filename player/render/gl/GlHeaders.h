// The OpenGL ES declarations, for the .cpp files of the GL layer only:
// headers of the layer name GL objects with plain integers instead, so that
// including them does not pull the GL headers into the rest of the player.
#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
