// A growing temporary file for a download played while it arrives (or one
// too large for memory): the file service's unnamed file, written at its
// end as chunks arrive and read by the parsers.
#pragma once

#include "player/media/PlatformStreamDataSource.h"

namespace tuvo {

class TempFileDataSource final : public PlatformStreamDataSource {
public:
    explicit TempFileDataSource(PlatformFileSystem* files) : PlatformStreamDataSource(files) {}

    // A new, empty temporary file; false when none can be made.
    bool open() override;
    // With a file open: drops it and opens a new, empty one (false when
    // that fails). True when no file was open.
    bool reopen();
};

}  // namespace tuvo
