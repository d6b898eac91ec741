/*
 * Declares Timeline on top of Record; seekFrame's body is in Playback.cpp.
 */
#pragma once
class Timeline : public Record {
public:
    Timeline();
    void setRoot(int movie);
    void seekFrame(int frame);
};
