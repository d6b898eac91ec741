// A script NetConnection whose every status event is traced, for the
// connection tests that read what a script heard.
#pragma once

#include <string>

namespace tuvo::testing {

// listen(nc): traces each status event of nc as "status CODE LEVEL CONNECTED".
inline const char* const kListenStatus =
    "function listen(nc:NetConnection):void {\n"
    "  nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
    "    trace('status', e.info.code, e.info.level, nc.connected);\n"
    "  });\n"
    "}\n";

// A connection "nc" that listen() traces, kept from the collector, then the
// rest of the script.
inline std::string tracedConnection(const std::string& rest) {
    return std::string(kListenStatus) +
           "var nc:NetConnection = new NetConnection(); listen(nc);\n"
           "URLRequestHeader.prototype.keep = nc;\n" + rest;
}

}  // namespace tuvo::testing
