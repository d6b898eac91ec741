// Debug mode: what a run of a shell with --debug, or of an application
// whose descriptor asks for it, adds to errors. Error messages carry the
// texts of the message table ("Error #1009: Cannot access a property or
// method of a null object reference.") and every error keeps a stack trace
// naming the source file and line that code compiled with source lines
// (as3c -g) last reported, as with a debugger attached, but without a
// debugger's call-stack entry for every running method.
#pragma once

namespace tuvo {

enum class DebugMode { Off, On };

}  // namespace tuvo
