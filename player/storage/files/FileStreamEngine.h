// The engines of a FileStream: the byte source and sink its IDataInput and
// IDataOutput methods run on (the VM's DataReader and DataWriter, sharing
// the stream's byte order and object encoding). FileStreamBuffer is the
// synchronous engine of open(); AsyncFileStream (AsyncFileStream.h) that of
// openAsync(). Engines are asynchronous platform objects: a deferred flush
// or an update of the stream's thread comes back as a message by their id.
#pragma once

#include <cstdint>

#include "player/core/NetworkASyncObject.h"
#include "vm/builtins/DataReader.h"

namespace tuvo {

class FileStreamObject;
struct FileLocation;

// The mode bits of a stream.
enum FileStreamMode : uint32_t {
    kStreamRead = 0x01,
    kStreamWrite = 0x02,
    kStreamCreate = 0x10,
    kStreamTruncate = 0x20,
    kStreamAppend = 0x40,
};

// "All ones": no limit to reading ahead.
constexpr uint64_t kUnlimitedReadAhead = ~uint64_t(0);

class FileStreamEngine : public NetworkASyncObject, public DataReader, public DataWriter {
public:
    FileStreamEngine(CorePlayer* player, Toplevel* toplevel, uint32_t mode)
        : NetworkASyncObject(player), toplevel_(toplevel), mode_(mode) {}
    ~FileStreamEngine() override = default;

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t mode() const { return mode_; }
    bool closed() const { return closed_; }
    bool readable() const { return !closed_ && (mode_ & kStreamRead); }
    bool writable() const { return !closed_ && (mode_ & kStreamWrite); }

    // The stream's position; setting it in append mode raises
    // IllegalOperationError 2037.
    virtual uint64_t getPosition() = 0;
    virtual void setPosition(uint64_t position) = 0;
    // Cuts the file at the position.
    virtual void truncate() = 0;
    // Closes the stream (the asynchronous one after its queued writes).
    virtual void closeStream() = 0;
    virtual void setReadAhead(uint64_t bytes) { (void)bytes; }
    // The FileStream's listeners changed (the asynchronous engine decides
    // what to keep alive from them).
    virtual void listenersChanged() {}
    // The FileStream lets go: nothing reaches it any more.
    virtual void detachOwner() = 0;
    // Whether the FileStream deletes the engine (the synchronous one);
    // otherwise the registry does once its thread ended.
    virtual bool ownedByStream() const { return false; }

protected:
    Toplevel* toplevel_;
    uint32_t mode_;
    bool closed_ = false;
};

// Opens the platform file of a location in a mode: the parent directories
// first for writing, the file created or emptied by the mode's bits; -1
// with the player's error id in *error (3006 for a directory, 3003 for a
// missing file read, 3001 for one that cannot be opened).
int openStreamFile(const FileLocation& location, uint32_t mode, int32_t* error);

}  // namespace tuvo
