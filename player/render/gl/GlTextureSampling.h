// The sampling state most textures of this layer take: one filter for
// minifying and magnifying, edges clamped.
#pragma once

#include "player/render/gl/GlHeaders.h"

namespace tuvo {

// On the texture bound to GL_TEXTURE_2D of the active unit.
inline void setClampedSampling(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace tuvo
