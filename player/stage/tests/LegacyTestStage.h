// A stage host for the legacy natives' tests: the played movie's display
// list shown in a 200 x 200 pixel view, and the player's main stage from
// open() to close().
#pragma once

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/StageView.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/stage/StageHost.h"

namespace tuvo::test {

struct LegacyTestStage {
    void open(MoviePlayer& p) {
        player = p.player;
        p.enter([&] {
            list = player->displayList();
            list->setView(SRECT{0, 4000, 0, 4000}, SRECT{0, 200, 0, 200}, 0, kScaleShowAll);
            host = new StageHost(player, list);
            host->resize(200, 200);
        });
        saved = player->mainStageHost();
        setMainStageHost(player, host);
    }
    void close(MoviePlayer& p) {
        if (!host)
            return;
        setMainStageHost(player, saved);
        p.enter([&] { delete host; });
        host = nullptr;
    }

    CorePlayer* player = nullptr;
    DisplayList* list = nullptr;
    StageHost* host = nullptr;
    StageHost* saved = nullptr;
};

}  // namespace tuvo::test
