// The module's version, named in the header texts of every file the writers produce: the project's version
// (CMakeLists.txt), which the build hands in.
#pragma once

#ifndef JX_MODULE_VERSION
#error "JX_MODULE_VERSION is defined by the build: the project's version"
#endif

inline constexpr char ModuleVersion[] = JX_MODULE_VERSION;
