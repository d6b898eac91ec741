// The scenes and frame labels of an ActionScript 3 main timeline, from its
// DefineSceneAndFrameLabelData record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/gc/GC.h"

namespace tuvo {

class SceneTable : public GCFinalizedObject {
public:
    // The most entries a record may give (larger counts cannot be held).
    static constexpr uint32_t kMaxScenes = 178956971;
    static constexpr uint32_t kMaxLabels = 0x10000000;

    struct Scene {
        uint32_t frameOffset;
        std::string name;
        uint32_t frameCount;
    };
    struct Label {
        uint32_t frame;
        std::string name;
    };
    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

}  // namespace tuvo
