// The connect deadlines of a player's legacy XMLSocket objects (native
// class 400, player/net/socket/LegacyXmlSocket.cpp): one record per object
// while its connect is under way, in creation order. A connect that fails
// before its deadline only marks its record; "onConnect(false)" comes when
// the deadline passes, so that content cannot time a policy refusal.
#pragma once

#include <vector>

namespace tuvo {

class CorePlayer;
class Raz1Object;

class LegacyXmlSocketDeadlines {
public:
    struct Record {
        Raz1Object* object;  // cleared from the list when the object is destroyed
        double deadline;     // player clock, milliseconds
        bool failed;
    };
    Record* find(const Raz1Object* object);
    void add(Raz1Object* object, double deadline);
    void remove(const Raz1Object* object);
    // The per-tick step: the records whose deadline passed fail.
    void sweep(CorePlayer* player);

private:
    std::vector<Record> records_;
};

}  // namespace tuvo
