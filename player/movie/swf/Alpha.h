// Whether a colour or colour transform in SWF data carries alpha; the reader
// and the writer of those records take it.
#pragma once

namespace tuvo {

enum class Alpha { Without, With };

}  // namespace tuvo
