// The source of the precompiled-header targets (cmake/TuvoTargets.cmake):
// they exist to compile their header, not this file.
